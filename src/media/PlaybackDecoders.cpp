#include "media/Playback.h"

#include <utility>

// The decoder threads: packets into pictures and sound, from a seek's target on.

namespace media::playback {

template <class ShowAtOnce, class OnFrame, class OnFlush, class OnEnd>
void Playback::decode(AVCodecContext* codec, PacketQueue& packets, ShowAtOnce showAtOnce, OnFrame onFrame,
                      OnFlush onFlush, OnEnd onEnd) {
    FramePtr frame = makeFrame();
    auto receiveAll = [&] {
        while (avcodec_receive_frame(codec, frame.get()) >= 0) {
            const bool more = onFrame(frame.get());
            av_frame_unref(frame.get());
            if (!more)
                return false;
        }
        return true;
    };
    QueuedPacket item;
    while (packets.get(item)) {
        if (item.kind == QueuedPacket::Kind::Flush) {
            avcodec_flush_buffers(codec);
            onFlush(item.serial, item.target);
            continue;
        }
        const bool end = item.kind == QueuedPacket::Kind::End;
        if (!end && showAtOnce(*item.packet)) {
            // Drained at once, a key picture comes out without waiting for the pictures that follow it in
            // decoding order; then the decoder starts over at the same packet.
            avcodec_send_packet(codec, item.packet.get());
            avcodec_send_packet(codec, nullptr);
            const bool more = receiveAll();
            avcodec_flush_buffers(codec);
            if (!more)
                return;
        }
        // A damaged packet is refused and skipped; the decoder picks up again at a later one.
        avcodec_send_packet(codec, end ? nullptr : item.packet.get());
        item.packet.reset();
        if (!receiveAll())
            return;
        if (end) {
            if (!onEnd())
                return;
            // Drained decoders take packets again only after a flush.
            avcodec_flush_buffers(codec);
        }
    }
}

std::int64_t Playback::framePts(const AVFrame* frame, const AVStream* stream, DecodeState& state) const {
    const std::int64_t ts = frame->best_effort_timestamp;
    return ts == AV_NOPTS_VALUE ? state.nextPts
                                : av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q) - startTime_;
}

void Playback::videoLoop() {
    DecodeState state;
    // After a seek: the last picture before the target, shown when the next one lies past it.
    std::optional<VideoFrame> held;
    const AVRational rate = av_guess_frame_rate(ic_.get(), video_, nullptr);
    const std::int64_t defaultDuration =
        rate.num > 0 && rate.den > 0 ? av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q) : 40000;
    auto onFrame = [&](AVFrame* decoded) {
        VideoFrame f;
        f.serial = state.serial;
        f.pts = framePts(decoded, video_, state);
        f.duration = decoded->pkt_duration > 0
                         ? av_rescale_q(decoded->pkt_duration, video_->time_base, AV_TIME_BASE_Q)
                         : defaultDuration;
        f.sar = av_guess_sample_aspect_ratio(ic_.get(), video_, decoded);
        f.frame = makeFrame();
        av_frame_move_ref(f.frame.get(), decoded);
        state.nextPts = f.pts + f.duration;
        if (std::exchange(state.early, false)) {
            state.shownEarly = f.pts;
        } else if (state.shownEarly != kNoTime) {
            if (f.pts <= state.shownEarly)
                return true;
            state.shownEarly = kNoTime;
        }
        if (state.target != kNoTime) {
            if (f.pts < state.target) {
                held = std::move(f);
                return true;
            }
            if (f.pts > state.target && held && !videoFrames_.push(std::move(*held)))
                return false;
            held.reset();
            state.target = kNoTime;
        }
        return videoFrames_.push(std::move(f));
    };
    // The first picture of a file, or after a seek to a key picture, without waiting for its successors:
    // with B-pictures these cost as much again as the key picture itself.
    // Not for fields coded apart: one field alone would come out line-doubled.
    const bool wholePictures = video_->codecpar->field_order == AV_FIELD_UNKNOWN ||
                               video_->codecpar->field_order == AV_FIELD_PROGRESSIVE;
    auto showAtOnce = [&](const AVPacket& packet) {
        if (!std::exchange(state.firstPacket, false) || !wholePictures || !(packet.flags & AV_PKT_FLAG_KEY) ||
            packet.pts == AV_NOPTS_VALUE)
            return false;
        const std::int64_t pts = av_rescale_q(packet.pts, video_->time_base, AV_TIME_BASE_Q) - startTime_;
        state.early = state.target == kNoTime || pts >= state.target;
        return state.early;
    };
    auto onFlush = [&](int serial, std::int64_t target) {
        state = DecodeState{};
        state.serial = serial;
        state.target = target;
        held.reset();
    };
    auto onEnd = [&] {
        // A seek past the last picture shows the last picture.
        if (held && !videoFrames_.push(std::move(*held)))
            return false;
        held.reset();
        state.target = kNoTime;
        VideoFrame end;
        end.serial = state.serial;
        end.end = true;
        return videoFrames_.push(std::move(end));
    };
    decode(videoCodec_.get(), videoPackets_, showAtOnce, onFrame, onFlush, onEnd);
}

void Playback::audioLoop() {
    const bool device = openAudioDevice(audioCodec_.get());
    audioMode_ = device ? AudioMode::Device : AudioMode::Silent;
    presenterSignal_.notify();
    DecodeState state;
    auto onFlush = [&](int serial, std::int64_t target) {
        state.serial = serial;
        state.target = target;
        state.reached = false;
        // What the resampler still holds belongs before the seek.
        resampler_.reset();
    };
    auto onEnd = [&] {
        AudioChunk end;
        end.serial = state.serial;
        end.end = true;
        const bool ok = audioChunks_.push(std::move(end));
        markAudioReached(state);
        return ok;
    };
    decode(
        audioCodec_.get(), audioPackets_, [](const AVPacket&) { return false; },
        [&](AVFrame* frame) { return deliverAudio(frame, state); }, onFlush, onEnd);
}

void Playback::markAudioReached(DecodeState& state) {
    if (state.reached)
        return;
    state.reached = true;
    audioReachedSerial_ = state.serial;
    presenterSignal_.notify();
}

bool Playback::deliverAudio(AVFrame* frame, DecodeState& state) {
    if (frame->sample_rate <= 0 || frame->nb_samples <= 0)
        return true;
    AudioChunk chunk;
    chunk.serial = state.serial;
    chunk.pts = framePts(frame, audio_, state);
    chunk.duration = av_rescale(frame->nb_samples, kSecond, frame->sample_rate);
    state.nextPts = chunk.pts + chunk.duration;
    std::int64_t skip = 0;
    if (state.target != kNoTime) {
        if (chunk.pts + chunk.duration <= state.target)
            return true;
        skip = std::max<std::int64_t>(state.target - chunk.pts, 0);
        state.target = kNoTime;
    }
    if (audioMode_ == AudioMode::Device) {
        if (!convertAudio(frame, chunk.samples))
            return true;
        const std::size_t skipBytes =
            std::size_t(av_rescale(skip, spec_.freq, kSecond)) * std::size_t(bytesPerSample_);
        chunk.samples.erase(chunk.samples.begin(),
                            chunk.samples.begin() + std::min(skipBytes, chunk.samples.size()));
    }
    chunk.pts += skip;
    chunk.duration -= skip;
    const bool ok = audioChunks_.push(std::move(chunk));
    markAudioReached(state);
    return ok;
}

} // namespace media::playback
