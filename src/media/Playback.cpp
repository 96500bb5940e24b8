/*
 * Opens a media file, runs its threads and takes the control calls. open() chooses at most one
 * video and one audio stream, gives each a decoder and fills in the facts for the window; start()
 * relies on those choices when it launches the threads, so it must come second. The control calls
 * change state under mutex_ and then signal the reader or the presenter, which does the actual
 * work on its own thread. shutdown(), run by the destructor, stops the threads before it releases
 * the sound device they share.
 */
#include "media/Playback.h"

#include "media/LocalFile.h"
#include "media/MediaError.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <initializer_list>
#include <new>

// Opening a file, starting and joining its threads, and the control calls.

namespace media::playback {

namespace {

// Null stands for every kind of failure here, from an unknown codec to a refused open; open() then
// carries on without the stream.
CodecContextPtr openDecoder(const AVStream* stream, bool threaded) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    // Packets carry timestamps in the stream's units, and the decoder cannot know these unless
    // told.
    context->pkt_timebase = stream->time_base;
    // One thread a core: FFmpeg's own choice of one more costs tens of milliseconds in the open, which the
    // first picture waits for, and the pane needs no more.
    context->thread_count = threaded ? std::clamp(av_cpu_count(), 1, 4) : 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// The video stream to show: a cover picture of a sound file is not one.
int chooseVideoStream(AVFormatContext* ic) {
    const int best = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // A negative index, FFmpeg's error when there is no video stream, is turned down before it can
    // index the array.
    auto usable = [ic](int i) {
        return i >= 0 && !(ic->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    if (usable(best))
        return best;
    // Reached when the best stream is a cover picture: with a cover at 0 and a film at 1, this
    // returns 1.
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && usable(int(i)))
            return int(i);
    return -1;
}

// Stream facts missing from the container's header that only reading some of the file gives.
bool needsStreamInfo(const AVFormatContext* ic) {
    // An unknown duration is reason enough on its own: open() would otherwise leave duration_ at
    // 0, and seeks would have no upper limit.
    if (ic->nb_streams == 0 || (ic->ctx_flags & AVFMTCTX_NOHEADER) || ic->duration == AV_NOPTS_VALUE)
        return true;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVCodecParameters* p = ic->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_NONE)
            return true;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && (p->width <= 0 || p->height <= 0))
            return true;
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && (p->sample_rate <= 0 || p->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

// Where the file's time starts, when the header says; without the stream-info pass only the streams may.
std::int64_t statedStart(const AVFormatContext* ic, std::initializer_list<const AVStream*> streams) {
    if (ic->start_time != AV_NOPTS_VALUE)
        return ic->start_time;
    // INT64_MAX means that no stream has stated a start yet. Starts are compared in microseconds
    // because time bases differ: 3600 at 1/90000 becomes 40000, so sound starting at 0 wins.
    std::int64_t start = INT64_MAX;
    for (const AVStream* s : streams)
        if (s && s->start_time != AV_NOPTS_VALUE)
            start = std::min(start, av_rescale_q(s->start_time, s->time_base, AV_TIME_BASE_Q));
    return start == INT64_MAX ? kNoTime : start;
}

} // namespace

void Playback::open(const std::string& path, int audioStream) {
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        throw std::bad_alloc();
    // FFmpeg polls this during blocking input, and a nonzero answer makes it give up. That is how
    // abort_ frees a reader stuck in a read, which shutdown() must join.
    raw->interrupt_callback.callback = [](void* self) -> int {
        return static_cast<Playback*>(self)->abort_.load();
    };
    raw->interrupt_callback.opaque = this;
    std::string refusal;
    int ret = openLocalInput(&raw, path, nullptr, &refusal);
    // A refusal carries its own message, so it goes before the general error for a negative
    // result.
    if (!refusal.empty())
        throw MediaError(refusal);
    if (ret < 0)
        throw MediaError("Could not open \"" + path + "\"", ret);
    ic_.reset(raw);
    // Selecting a job shows its picture at once: a container that states every stream is not read ahead.
    if (needsStreamInfo(ic_.get())) {
        ret = avformat_find_stream_info(ic_.get(), nullptr);
        if (ret < 0)
            throw MediaError("Could not analyse \"" + path + "\"", ret);
    }

    // A stream whose decoder will not open is left out, and the window is told, so a missing picture or
    // missing sound is not taken for a fault of the player.
    auto undecodable = [this](int index, const char* what) {
        const char* codec = avcodec_get_name(ic_->streams[index]->codecpar->codec_id);
        // Both streams may fail, and the texts are then joined: "the picture (hevc) cannot be
        // decoded; the sound (aac) cannot be decoded".
        info_.unplayable += std::string(info_.unplayable.empty() ? "" : "; ") + "the " + what + " (" + codec +
                            ") cannot be decoded";
    };
    videoIndex_ = chooseVideoStream(ic_.get());
    if (videoIndex_ >= 0) {
        videoCodec_ = openDecoder(ic_->streams[videoIndex_], true);
        if (!videoCodec_) {
            undecodable(videoIndex_, "picture");
            // From here on -1 means no picture at all: no thread is started for it, and the choice
            // of sound is not tied to it.
            videoIndex_ = -1;
        }
    }
    const bool chosen = audioStream >= 0 && unsigned(audioStream) < ic_->nb_streams &&
                        ic_->streams[audioStream]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    // Naming the video stream makes FFmpeg prefer sound from the same programme. Its negative
    // error codes are all brought to -1.
    audioIndex_ =
        chosen
            ? audioStream
            : std::max(av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0), -1);
    if (audioIndex_ >= 0) {
        audioCodec_ = openDecoder(ic_->streams[audioIndex_], false);
        if (!audioCodec_) {
            undecodable(audioIndex_, "sound");
            audioIndex_ = -1;
        }
    }
    if (videoIndex_ < 0 && audioIndex_ < 0)
        throw MediaError("\"" + path + "\" has no video or audio stream that can be played" +
                         (info_.unplayable.empty() ? "" : ": " + info_.unplayable));
    // The demuxer drops packets of discarded streams itself, so the reader is not handed tracks
    // nobody decodes.
    for (unsigned i = 0; i < ic_->nb_streams; ++i)
        if (int(i) != videoIndex_ && int(i) != audioIndex_)
            ic_->streams[i]->discard = AVDISCARD_ALL;
    video_ = videoIndex_ >= 0 ? ic_->streams[videoIndex_] : nullptr;
    audio_ = audioIndex_ >= 0 ? ic_->streams[audioIndex_] : nullptr;

    startTime_ = statedStart(ic_.get(), {video_, audio_});
    // Zero stands for an unknown duration, which clampPosition() takes as no upper limit.
    duration_ = ic_->duration == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(ic_->duration, 0);
    info_.duration = duration_;
    if (video_) {
        orientation_ = streamOrientation(video_);
        const Size shown = upright(displaySize(video_->codecpar->width, video_->codecpar->height,
                                               av_guess_sample_aspect_ratio(ic_.get(), video_, nullptr)),
                                   orientation_);
        // A given screen size comes first, then the sink's size; with neither, the picture is
        // fitted into its own size.
        const Size area = screen_.width > 0 && screen_.height > 0 ? screen_
                          : sink_ ? Size{sink_->sinkWidth(), sink_->sinkHeight()}
                                  : shown;
        const Size drawn = fitInto(shown, area);
        info_.frameWidth = shown.width;
        info_.frameHeight = shown.height;
        info_.screenWidth = drawn.width;
        info_.screenHeight = drawn.height;
    }
}

// Needs a successful open(). The clock is set before any thread runs, so a file opened paused does
// not start counting.
void Playback::start() {
    clock_.setRunning(!paused_);
    reader_ = std::thread(&Playback::readLoop, this);
    if (video_)
        videoDecoder_ = std::thread(&Playback::videoLoop, this);
    if (audio_)
        audioDecoder_ = std::thread(&Playback::audioLoop, this);
    presenter_ = std::thread(&Playback::presentLoop, this);
}

void Playback::shutdown() {
    // abort_ is set before the wake-ups, so that a thread roused from a wait finds it true and
    // leaves rather than waiting again.
    abort_ = true;
    videoPackets_.wake();
    audioPackets_.wake();
    videoFrames_.wake();
    audioChunks_.wake();
    readerSignal_.notify();
    presenterSignal_.notify();
    // Threads that never ran are not joinable: a file without sound has no audio decoder, and
    // after a failed open() there are none.
    for (std::thread* t : {&reader_, &videoDecoder_, &audioDecoder_, &presenter_})
        if (t->joinable())
            t->join();
    // Closed only after the joins, since the audio decoder's thread is the one that opens the
    // device. Closing also ends the callbacks, which use this object's members.
    if (device_)
        SDL_CloseAudioDevice(device_);
    if (sdlAudio_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    av_channel_layout_uninit(&deviceLayout_);
}

// Copies the fields under one lock, so the presenter never pairs, say, a new ended_ with an old
// paused_.
Playback::Control Playback::control() const {
    std::lock_guard lock(mutex_);
    return {paused_, ended_, steps_, serial_, target_};
}

// eventMutex_ is taken first and held through the event, while mutex_ is let go before it. mutex_
// is not recursive, so a handler asking paused() would otherwise lock up. A second pause reports
// nothing.
void Playback::pause() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (paused_)
            return;
        paused_ = audioPaused_ = true;
        updateClockLocked();
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psPause);
}

void Playback::resume() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!paused_)
            return;
        paused_ = audioPaused_ = false;
        // Resuming at the end plays nothing and reports the end again.
        ended_ = false;
        // Steps asked for during the pause are not carried over into playing.
        steps_ = 0;
        updateClockLocked();
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psResume);
}

// Requests are counted rather than flagged, so two quick calls ask for two pictures. The event
// reports the request and does not wait for the picture.
void Playback::step() {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        if (!paused_ || !video_)
            return;
        ++steps_;
    }
    presenterSignal_.notify();
    if (player_.OnState)
        player_.OnState(id_, PlayState::psStep);
}

// Only records the wish; the reader carries it out. In a file of 10 s, a request for 12 s becomes
// 10000000 and a negative one becomes 0.
void Playback::seek(std::int64_t microseconds) {
    {
        std::lock_guard lock(mutex_);
        // A newer request replaces one the reader has not taken yet.
        pendingSeek_ = clampPosition(microseconds);
    }
    readerSignal_.notify();
}

// The lock is held while scaling, so the presenter cannot replace the picture halfway. The picture
// is scaled first and turned after, and `out` is left alone on failure.
bool Playback::currentFrame(RgbImage& out) const {
    std::lock_guard lock(shownMutex_);
    if (!shown_)
        return false;
    Scaler scaler;
    RgbImage stored;
    if (!scaler.scale(shown_.get(), displaySize(shown_->width, shown_->height, shownSar_),
                      SWS_BICUBIC | SWS_ACCURATE_RND, stored))
        return false;
    out = turnUpright(stored, orientation_);
    return true;
}

} // namespace media::playback
