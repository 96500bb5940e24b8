/*
 * Turns queued pictures and clock time into sink calls and player events. presentLoop works in
 * passes: it takes a snapshot of the control state, lets presentVideo act on it, then reports the
 * position, checks for the end and sleeps on presenterSignal_. After an open or a seek the new
 * serial must first be settled, which gives clock and position their start; until then no position
 * tick is sent and no end is looked for. Presenter p is local to the loop and needs no lock, while
 * ended_ and steps_ change under mutex_.
 */
#include "media/Playback.h"

// The presenter thread: shows each picture when the clock reaches it, reports positions and the end.

namespace media::playback {

void Playback::presentLoop() {
    Presenter p;
    while (!abort_) {
        // Noted before control() and the queues are read, so a change during this pass ends the
        // wait at the bottom at once.
        const std::uint64_t seen = presenterSignal_.count();
        const Control c = control();
        std::int64_t wait = c.paused || c.ended ? kSecond : kPositionInterval;
        if (video_) {
            const std::int64_t w = presentVideo(p, c);
            if (w == 0)
                continue;
            wait = std::min(wait, w);
        } else if (audio_ && audioReachedSerial_ == c.serial && p.settledSerial != c.serial) {
            // Without video no first picture can settle the serial, so sound reaching it does.
            settle(p, c);
            continue;
        }
        // No device drains the chunks in this mode, so the presenter uses them up at clock speed.
        if (audio_ && audioMode_ == AudioMode::Silent)
            wait = std::min(wait, consumeSilentAudio(c));
        if (!c.paused && !c.ended && p.settledSerial == c.serial) {
            const std::int64_t t = now();
            if (t - p.lastTick >= kPositionInterval) {
                p.lastTick = t;
                p.position = std::max(p.position, clampPosition(clock_.get()));
                emitPosition(c.serial, p.position, true);
            }
            // Bounds the sleep by the next tick, so the end is also looked for at least that often
            // while playing.
            wait = std::min(wait, p.lastTick + kPositionInterval - t);
            checkEnd(p, c);
        }
        // The floor of one millisecond keeps the loop from spinning when a wait comes out as zero.
        presenterSignal_.wait(seen, std::max<std::int64_t>(wait, 1000));
    }
}

// Shows what is due; returns how long to wait before looking again, 0 to look again at once.
std::int64_t Playback::presentVideo(Presenter& p, const Control& c) {
    if (p.next && p.next->serial != c.serial)
        p.next.reset();
    if (!p.next)
        p.next = videoFrames_.pop();
    // A stale item came off the queue; returning 0 makes the loop take fresh control state before
    // it pops the next one.
    if (p.next && p.next->serial != c.serial) {
        p.next.reset();
        return 0;
    }
    if (!p.next)
        return kSecond;
    VideoFrame& f = *p.next;
    if (p.settledSerial != c.serial) {
        // The first picture after opening or a seek shows at once, paused or not.
        if (f.end)
            p.videoEndSerial = c.serial;
        else
            show(f, p);
        // A seek starts the clock at the target, not at the picture's own time, which may differ a
        // little. The clock must be set before settle(), which leaves it alone when there is
        // video.
        clock_.set(c.target != kNoTime ? c.target : f.end ? 0 : f.pts);
        p.next.reset();
        settle(p, c);
        return 0;
    }
    if (f.end) {
        p.videoEndSerial = c.serial;
        p.next.reset();
        // No picture is left to step to, so the waiting steps are dropped.
        if (c.paused && c.steps > 0) {
            std::lock_guard lock(mutex_);
            steps_ = 0;
        }
        return kSecond;
    }
    if (c.paused) {
        if (c.steps == 0)
            return kSecond;
        show(f, p);
        clock_.set(f.pts);
        audioSkipTo_ = f.pts;
        p.next.reset();
        std::lock_guard lock(mutex_);
        // The count may have been reset since the snapshot, so it is kept from going below zero.
        steps_ = std::max(steps_ - 1, 0);
        return 0;
    }
    const std::int64_t clock = clock_.get();
    if (f.pts > clock)
        return f.pts - clock;
    // Late: a picture whose successor is due as well is dropped before it costs a conversion.
    const bool successorDue = videoFrames_.peek(
        [&](const VideoFrame* n) { return n && n->serial == c.serial && !n->end && n->pts <= clock; });
    // f is already off the queue, so the peek saw its successor. With the clock at 1000000, f at
    // 960000 and the next at 1000000, f is skipped; with the next at 1040000 it is shown late.
    if (!successorDue)
        show(f, p);
    p.next.reset();
    return 0;
}

std::int64_t Playback::consumeSilentAudio(const Control& c) {
    if (c.paused || c.ended)
        return kSecond;
    const std::int64_t clock = clock_.get();
    // Drops chunks that are stale, mark the end or have been played through. A chunk at 2000000
    // lasting 20000 stays while the clock reads 2015000, and the wait returned below is 5000.
    while (auto chunk = audioChunks_.popIf([&](const AudioChunk& a) {
        return a.serial != c.serial || a.end || a.pts + a.duration <= clock;
    })) {
        if (chunk->serial == c.serial && chunk->end)
            audioEndSerial_ = c.serial;
    }
    return audioChunks_.peek([&](const AudioChunk* a) {
        return a ? std::max<std::int64_t>(a->pts + a->duration - clock, 0) : kSecond;
    });
}

void Playback::settle(Presenter& p, const Control& c) {
    p.settledSerial = c.serial;
    p.lastTick = now();
    // Later ticks only raise this value, so it has to start again here or a seek backwards would
    // keep reporting the old position.
    p.position = c.target != kNoTime ? c.target : 0;
    {
        std::lock_guard lock(mutex_);
        ended_ = false;
        updateClockLocked();
    }
    // Sent while paused too, since a seek has to be answered in either state.
    if (c.target != kNoTime)
        emitPosition(c.serial, c.target, false);
    if (!video_)
        clock_.set(c.target != kNoTime ? c.target : 0);
}

void Playback::checkEnd(Presenter& p, const Control& c) {
    // The last picture stays up for its full duration: shown at 9960000 for 40000, it lets the end
    // come at 10000000.
    const bool videoDone = !video_ || (p.videoEndSerial == c.serial && !p.next && clock_.get() >= p.shownEnd);
    const bool audioDone = !audio_ || audioEndSerial_ == c.serial;
    if (!videoDone || !audioDone)
        return;
    // eventMutex_ is taken before mutex_, as in emitPosition; the opposite order could deadlock.
    // It is held over the callbacks so that the last position and psEnd go out together.
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        // c may be out of date by now, so a pause or seek that came in since then cancels the end.
        if (paused_ || ended_ || serial_ != c.serial || pendingSeek_ != kNoTime)
            return;
        ended_ = true;
        updateClockLocked();
    }
    p.position = std::max(p.position, clampPosition(clock_.get()));
    if (player_.OnPosition)
        player_.OnPosition(id_, p.position);
    if (player_.OnState)
        player_.OnState(id_, PlayState::psEnd);
}

void Playback::show(VideoFrame& f, Presenter& p) {
    p.shownEnd = f.pts + f.duration;
    std::shared_ptr<RgbImage> picture;
    if (sink_) {
        const Size stored = displaySize(f.frame->width, f.frame->height, f.sar);
        const Size area =
            screen_.width > 0 && screen_.height > 0 ? screen_ : Size{sink_->sinkWidth(), sink_->sinkHeight()};
        // Fitting is done on the upright size, then the result is turned back because the scaler
        // works in stored orientation. A 1920x1080 picture with swapped sides in a 540x960 area is
        // drawn as 540x960, so the scaler is asked for 960x540.
        const Size drawn = fitInto(upright(stored, orientation_), area);
        picture = std::make_shared<RgbImage>();
        // Bilinear over the whole source keeps a small pane cheap without the aliasing of point sampling.
        if (!previewScaler_.scale(f.frame.get(), upright(drawn, orientation_), SWS_BILINEAR, *picture))
            picture.reset();
        else if (!orientation_.upright())
            *picture = turnUpright(*picture, orientation_);
    }
    {
        // Taken before the sink gets it, so a snapshot made on seeing the picture finds it.
        std::lock_guard lock(shownMutex_);
        // Moves the frame away, so scaling has to come first; callers read only the times from f
        // afterwards.
        shown_ = std::move(f.frame);
        shownSar_ = f.sar;
    }
    if (picture)
        sink_->present(std::move(picture));
}

void Playback::emitPosition(int serial, std::int64_t pts, bool whilePlaying) {
    std::lock_guard events(eventMutex_);
    {
        std::lock_guard lock(mutex_);
        // Checked with eventMutex_ already held, so a position of an older serial is dropped here.
        if (serial_ != serial || (whilePlaying && (paused_ || ended_)))
            return;
    }
    if (player_.OnPosition)
        player_.OnPosition(id_, pts);
}

} // namespace media::playback
