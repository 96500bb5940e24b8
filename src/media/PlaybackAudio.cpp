/*
 * Opens the SDL device and feeds it sound on two threads. The audio decoder's thread opens the
 * device once, then converts each decoded frame to the device's format for the chunk queue. SDL's
 * own thread takes chunks from that queue, drops those of another serial, applies skips and
 * volume, and sets the clock by what it wrote. The format fields are written before the device is
 * unpaused and only read afterwards.
 */
#include "media/Playback.h"

#include <cstring>

// Sound output: the SDL device, and the sound converted to its format.

namespace media::playback {

// The resampler is made from the first frame it meets and kept, until audioLoop() drops it at a
// seek and the next frame makes a new one.
bool Playback::convertAudio(const AVFrame* frame, std::vector<std::uint8_t>& out) {
    if (!resampler_) {
        AVChannelLayout in{};
        // The resampler needs a definite layout, so an unspecified or invalid one is replaced by
        // the usual one for its channel count, such as stereo for 2.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&in, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &frame->ch_layout);
        SwrContext* raw = nullptr;
        const int ret = swr_alloc_set_opts2(&raw, &deviceLayout_, AV_SAMPLE_FMT_S16, spec_.freq, &in,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        resampler_.reset(raw);
        if (ret < 0 || swr_init(resampler_.get()) < 0) {
            // Dropped so that the next frame tries afresh instead of using a context that was
            // never initialised.
            resampler_.reset();
            return false;
        }
    }
    // An upper bound that includes samples held back earlier; the buffer is cut to the real count
    // after converting.
    const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    if (room <= 0)
        return false;
    out.resize(std::size_t(room) * std::size_t(bytesPerSample_));
    std::uint8_t* planes[1] = {out.data()};
    const int got = swr_convert(resampler_.get(), planes, room,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (got < 0)
        return false;
    out.resize(std::size_t(got) * std::size_t(bytesPerSample_));
    return true;
}

bool Playback::openAudioDevice(const AVCodecContext* codec) {
    // SDL would otherwise take over SIGINT and SIGTERM, and the program would no longer end on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    // Noted before the device is opened, so shutdown() balances the init even when that fails.
    sdlAudio_ = true;
    SDL_AudioSpec wanted{};
    // The rate also sets the buffer: 48000 / 30 is 1600, whose whole log2 is 10, giving 2 << 10 =
    // 2048 samples, about 43 ms.
    wanted.freq = codec->sample_rate > 0 ? codec->sample_rate : 48000;
    wanted.format = AUDIO_S16SYS;
    // The pane needs no surround: more channels are mixed down to stereo.
    wanted.channels = Uint8(std::clamp(codec->ch_layout.nb_channels, 1, 2));
    // Some 30 callbacks a second keep the clock fine without waking often.
    wanted.samples = Uint16(std::max(512, 2 << av_log2(unsigned(wanted.freq / 30))));
    wanted.callback = &Playback::audioCallback;
    wanted.userdata = this;
    // SDL may change rate and channels but not the format, so later sums use spec_ and can count
    // on 2 bytes a channel.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &spec_,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0)
        return false;
    bytesPerSample_ = spec_.channels * 2;
    bytesPerSecond_ = spec_.freq * bytesPerSample_;
    av_channel_layout_default(&deviceLayout_, spec_.channels);
    // SDL opens devices paused. Unpausing last keeps the callback from dividing by a
    // bytesPerSecond_ still at 0.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SDLCALL Playback::audioCallback(void* self, Uint8* stream, int length) {
    static_cast<Playback*>(self)->fillAudio(stream, length);
}

void Playback::fillAudio(Uint8* out, int length) {
    // Taken first, so the time spent copying does not shift the clock.
    const std::int64_t calledAt = now();
    const int serial = serial_;
    std::int64_t startPts = kNoTime;
    int written = 0;
    while (!audioPaused_ && written < length) {
        if (playing_ && (playing_->serial != serial || playingOffset_ >= playing_->samples.size()))
            playing_.reset();
        if (!playing_) {
            playing_ = audioChunks_.pop();
            playingOffset_ = 0;
            if (!playing_)
                break;
            if (playing_->serial != serial)
                continue;
            if (playing_->end) {
                playing_.reset();
                audioEndSerial_ = serial;
                presenterSignal_.notify();
                break;
            }
        }
        // The exchange takes the request, so it is acted on once. A target already passed is
        // ignored, as the sound is not rewound.
        const std::int64_t skipTo = audioSkipTo_.exchange(kNoTime);
        if (skipTo != kNoTime) {
            const std::int64_t at =
                playing_->pts + av_rescale(std::int64_t(playingOffset_), kSecond, bytesPerSecond_);
            if (skipTo > at) {
                // Counted in whole samples before bytes, so channels stay aligned: 10 ms at 48000
                // Hz stereo is 480 samples, or 1920 bytes.
                playingOffset_ +=
                    std::size_t(av_rescale(skipTo - at, spec_.freq, kSecond)) * std::size_t(bytesPerSample_);
                if (playingOffset_ >= playing_->samples.size()) {
                    // The skip goes on into the next chunks, unless a newer one has come meanwhile.
                    std::int64_t none = kNoTime;
                    audioSkipTo_.compare_exchange_strong(none, skipTo);
                    continue;
                }
            }
        }
        // Only the first sound written sets this, after any skip. With 2048 samples at 48000 Hz
        // the clock is then set 42667 microseconds earlier.
        if (startPts == kNoTime)
            startPts = playing_->pts + av_rescale(std::int64_t(playingOffset_), kSecond, bytesPerSecond_);
        const int n = int(
            std::min<std::size_t>(std::size_t(length - written), playing_->samples.size() - playingOffset_));
        const std::uint8_t* from = playing_->samples.data() + playingOffset_;
        const int volume = mute_ ? 0 : std::clamp(volume_.load(), 0, SDL_MIX_MAXVOLUME);
        if (volume == SDL_MIX_MAXVOLUME) {
            std::memcpy(out + written, from, std::size_t(n));
        } else {
            // Mixing adds to what the buffer holds, so it is silenced first. Muted sound is still
            // used up, which keeps the clock going.
            std::memset(out + written, spec_.silence, std::size_t(n));
            if (volume > 0)
                SDL_MixAudioFormat(out + written, from, spec_.format, Uint32(n), volume);
        }
        written += n;
        playingOffset_ += std::size_t(n);
    }
    // SDL plays the whole buffer, so a pause or an empty queue must leave silence, not leftovers.
    if (written < length)
        std::memset(out + written, spec_.silence, std::size_t(length - written));
    // What is written now is heard after the buffer the device already holds.
    if (startPts != kNoTime)
        clock_.set(startPts - av_rescale(spec_.samples, kSecond, spec_.freq), calledAt);
}

} // namespace media::playback
