/*
 * Feeds the decoders and is where a seek takes effect. readLoop first fixes startTime_, which
 * seeking needs, then on each pass handles a pending seek before it reads another packet. A seek
 * raises serial_, and the flush and purge calls that follow clear out what belongs to the old one.
 */
#include "media/Playback.h"

#include <climits>

// The reader thread: demuxes into the packet queues and carries out seeks.

namespace media::playback {

void Playback::readLoop() {
    if (startTime_ == kNoTime)
        readStart();
    PacketPtr packet = makePacket();
    bool atEnd = false;
    while (!abort_) {
        const std::uint64_t seen = readerSignal_.count();
        if (performSeek()) {
            // Reading resumes after a seek, even from the end of the file.
            atEnd = false;
            continue;
        }
        // At the end the thread stays alive, since a later seek may need it.
        if (atEnd || queuesFull()) {
            readerSignal_.wait(seen, kSecond);
            continue;
        }
        const int ret = av_read_frame(ic_.get(), packet.get());
        if (ret == AVERROR(EAGAIN)) {
            readerSignal_.wait(seen, 10000);
            continue;
        }
        if (ret < 0) {
            // The end, or a read error: either way everything read so far is played out.
            atEnd = true;
            if (video_)
                videoPackets_.putEnd();
            if (audio_)
                audioPackets_.putEnd();
            continue;
        }
        PacketPtr queued = makePacket();
        // Leaves packet blank, ready for the next read.
        av_packet_move_ref(queued.get(), packet.get());
        queue(std::move(queued));
    }
}

// The first timestamps of the streams give the start; nothing is decoded before it is known.
void Playback::readStart() {
    std::vector<PacketPtr> early;
    std::int64_t start = INT64_MAX;
    bool videoSeen = !video_;
    bool audioSeen = !audio_;
    // Stops after 500 packets so that a stream without timestamps cannot hold up the start for
    // good.
    while (!abort_ && !(videoSeen && audioSeen) && early.size() < 500) {
        PacketPtr packet = makePacket();
        if (av_read_frame(ic_.get(), packet.get()) < 0)
            break;
        const int index = packet->stream_index;
        if (index != videoIndex_ && index != audioIndex_)
            continue;
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            // The earliest stream wins: with video from 1400000 and sound from 1380000 the start
            // is 1380000.
            start = std::min(start, av_rescale_q(ts, ic_->streams[index]->time_base, AV_TIME_BASE_Q));
            (index == videoIndex_ ? videoSeen : audioSeen) = true;
        }
        early.push_back(std::move(packet));
    }
    startTime_ = start == INT64_MAX ? 0 : start;
    // The packets read while looking are queued in file order, so none of the beginning is lost.
    for (PacketPtr& packet : early)
        queue(std::move(packet));
}

void Playback::queue(PacketPtr packet) {
    if (packet->stream_index == videoIndex_)
        videoPackets_.put(std::move(packet));
    else if (packet->stream_index == audioIndex_)
        audioPackets_.put(std::move(packet));
}

bool Playback::performSeek() {
    std::int64_t target;
    {
        std::lock_guard lock(mutex_);
        if (pendingSeek_ == kNoTime)
            return false;
        target = pendingSeek_;
        // Cleared in the same locked step that reads it, so a seek arriving later is found on the
        // next pass.
        pendingSeek_ = kNoTime;
    }
    // The key frame at or before the target; the decoders skip what lies before the target itself.
    const std::int64_t ts = target + startTime_;
    // The target is also the upper limit, so the reader is not asked to land behind it. With a
    // start of 1400000, a seek to 5000000 asks for 6400000.
    avformat_seek_file(ic_.get(), -1, INT64_MIN, ts, ts, 0);
    int serial;
    {
        std::lock_guard lock(mutex_);
        serial = serial_ + 1;
        // Raised before the purge: from here on push() refuses items of the old serial, which
        // could otherwise refill the emptied queues.
        serial_ = serial;
        target_ = target;
    }
    videoPackets_.flush(serial, target);
    audioPackets_.flush(serial, target);
    // This also wakes a decoder waiting in push() for space; it then sees the new serial and drops
    // its item.
    videoFrames_.purge(serial);
    audioChunks_.purge(serial);
    audioSkipTo_ = kNoTime;
    presenterSignal_.notify();
    return true;
}

// A stream that is absent counts as full. One that runs short keeps the reader going even when the
// other has plenty, up to the byte limit.
bool Playback::queuesFull() const {
    if (videoPackets_.bytes() + audioPackets_.bytes() > kMaxQueuedBytes)
        return true;
    return (!video_ || videoPackets_.enough(video_->time_base)) &&
           (!audio_ || audioPackets_.enough(audio_->time_base));
}

} // namespace media::playback
