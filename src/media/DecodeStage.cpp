/*
 * Reads one input at a time and turns its packets into work for the later stages. Copied streams,
 * and subtitles that are encoded anew, go straight to the encode queue; decoded pictures, sound
 * and subtitles to be drawn go to the filter queue. An input is opened first, then attached, which
 * ties its streams to the output slots and sets up the time line; only then can decoders be opened
 * and packets read. Finishing drains the decoders and marks the end of the piece, and closing
 * releases it. The output streams in the task context are shared, and their done flags stop the
 * reading early.
 */
#include "media/TaskStages.h"

#include "media/MediaError.h"
#include "media/Probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

namespace media::stages {

void DecodeStage::open(std::size_t k) {
    ic_ = openInputFile(t_.inputs[k].Path, t_.inputs[k].Options.InputFormat);
}

// The task's own flags are the starting point, and an input's lines can only add to them. Sound
// has no such flag, so its last "an" line decides. Only the value "0" means off: "vn=" or
// "vn=false" leaves the video out too.
DecodeStage::Left DecodeStage::leftOut(std::size_t k) const {
    Left left;
    left.video = t_.opt.NoVideo;
    left.subtitles = t_.opt.NoSubtitles;
    for (const auto& [name, value] : parseOptionLines(t_.inputs[k].Options.ExtraOptionsText)) {
        const bool on = value != "0";
        if (name == "vn")
            left.video = left.video || on;
        else if (name == "an")
            left.audio = on;
        else if (name == "sn")
            left.subtitles = left.subtitles || on;
        else
            t_.ctl.log("  ignored input option " + name + "=" + value);
    }
    return left;
}

// Needs the input from open. chosen holds, for each output slot, the index of the input stream
// that feeds it, or a negative number for none.
void DecodeStage::attach(std::size_t k, const std::vector<int>& chosen, std::int64_t pieceStart) {
    const TaskInput& input = t_.inputs[k];
    // Indexed by input stream; -1 makes work drop the packets of that stream.
    slotOf_.assign(ic_->nb_streams, -1);
    // Cleared before resizing so that no slot keeps a decoder, a started flag or a predicted time
    // from the previous piece.
    pieces_.clear();
    pieces_.resize(t_.streams.size());
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        OutputStream& s = t_.streams[slot];
        PieceInput& p = pieces_[slot];
        // The stream's end as it stood before this piece; sendFrame measures overlapping sound
        // against it.
        p.joinFloor = s.endTime;
        if (s.active && chosen[slot] >= 0) {
            p.in = ic_->streams[chosen[slot]];
            p.sourceRate = av_guess_frame_rate(ic_.get(), p.in, nullptr);
            // The cover is written from the stream's own picture; its packets are not read again.
            if (!s.cover)
                slotOf_[chosen[slot]] = slot;
        }
    }

    // Containers need not start at zero, and positions are counted from their first time: with a
    // start of 1.4 s, a SeekStart of 10 s aims at 11.4 s.
    const std::int64_t start = ic_->start_time == AV_NOPTS_VALUE ? 0 : ic_->start_time;
    line_.pieceStart = pieceStart;
    // The exact cut applies to the first input only; joined pieces after it are taken from their
    // beginning.
    line_.dropBefore = k == 0 ? t_.plan.seek : 0;
    held_.clear();
    if (input.Options.SeekStart > 0) {
        // Fast seek: start at the key frame before the position, and measure time from there.
        const std::int64_t target = start + input.Options.SeekStart;
        // The target is also the upper limit, so the seek cannot land behind the wanted position.
        check(avformat_seek_file(ic_.get(), -1, INT64_MIN, target, target, 0),
              [&] { return "Could not seek in \"" + input.Path + "\""; });
        // Where the seek landed shows only in the packets, so work settles the base from the
        // primary stream: the video, or without one the first sound slot. Until then the target
        // stands in, and it remains the base if the deciding packet has no time.
        line_.baseKnown = false;
        line_.base = target;
        primary_ = VideoSlot;
        if (!pieces_[VideoSlot].in)
            for (int slot = 1; slot < t_.slotCount(); ++slot)
                if (pieces_[slot].in && t_.streams[slot].type == AVMEDIA_TYPE_AUDIO) {
                    primary_ = slot;
                    break;
                }
    } else {
        line_.base = start;
        line_.baseKnown = true;
        // Exact seek: jump near the position, then decode and drop what lies before it.
        const std::int64_t target = start + line_.dropBefore;
        // A failure here costs only time, as the unwanted part is dropped after decoding anyway;
        // the fast seek above has no such fallback and fails.
        if (line_.dropBefore > 0 && avformat_seek_file(ic_.get(), -1, INT64_MIN, target, target, 0) < 0)
            t_.ctl.log("  could not seek, decoding from the start");
    }
}

// The slot must have an input stream attached. The returned decoder stays owned by the piece and
// is gone after closePiece or the next attach.
const AVCodecContext* DecodeStage::openDecoder(int slot) {
    PieceInput& p = pieces_[slot];
    const AVCodec* codec = avcodec_find_decoder(p.in->codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("No decoder for ") + avcodec_get_name(p.in->codecpar->codec_id));
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(dec.get(), p.in->codecpar), "Could not set up the decoder");
    // Lets the decoder read packet times, which it needs to give subtitles a time in microseconds.
    dec->pkt_timebase = p.in->time_base;
    // Every core: frame and slice threads as the codec offers them.
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // sendFrame derives the length of one picture from this rate.
    if (t_.streams[slot].type == AVMEDIA_TYPE_VIDEO)
        dec->framerate = p.sourceRate;
    check(avcodec_open2(dec.get(), codec, nullptr),
          [&] { return std::string("Could not open the decoder ") + codec->name; });
    p.dec = std::move(dec);
    return p.dec.get();
}

// Returns false when the task control says to stop, true when the input has ended or every timed
// stream has reached its limit. A read error counts as the end of the input, so what was read
// before it is kept.
bool DecodeStage::work() {
    for (;;) {
        if (!t_.ctl.proceed())
            return false;
        if (allDone())
            return true;
        const int ret = av_read_frame(ic_.get(), packet_.get());
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0) {
            if (ret != AVERROR_EOF)
                t_.ctl.log("  reading ended early: " + errorText(ret));
            return true;
        }
        // Some demuxers find new streams while reading; their indices lie beyond the table made in
        // attach and are ignored.
        const int slot = packet_->stream_index < int(slotOf_.size()) ? slotOf_[packet_->stream_index] : -1;
        if (slot < 0 || t_.streams[slot].done) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (!line_.baseKnown) {
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet_.get());
            const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            // Packets of other streams wait until the primary one shows where time starts. If it
            // stays silent, the packet after the thousandth held one sets the base instead, which
            // bounds the memory.
            if (slot != primary_ && held_.size() < 1000) {
                held_.push_back(std::move(p));
                continue;
            }
            if (ts != AV_NOPTS_VALUE)
                line_.base = av_rescale_q(ts, ic_->streams[p->stream_index]->time_base, kMicroseconds);
            line_.baseKnown = true;
            held_.push_back(std::move(p));
            // Replayed in reading order, with the packet that set the base last. If the key frame
            // lies at 9.6 s, that becomes the zero point, and held sound from 9.5 s falls before
            // the piece and is dropped.
            for (auto& h : held_)
                handlePacket(slotOf_[h->stream_index], h.get());
            held_.clear();
        } else {
            handlePacket(slot, packet_.get());
        }
        t_.ctl.progress(t_.currentTime(), t_.total);
    }
}

void DecodeStage::handlePacket(int slot, AVPacket* pkt) {
    const OutputStream& s = t_.streams[slot];
    // Copying is tested first, so a copied subtitle never reaches a decoder.
    if (s.copy)
        copyPacket(slot, pkt);
    else if (s.type == AVMEDIA_TYPE_SUBTITLE)
        decodeSubtitle(slot, pkt);
    else
        decodePacket(slot, pkt);
    // Releases the packet for every early return of the three handlers; after a copy it is already
    // empty, which does no harm.
    av_packet_unref(pkt);
}

namespace {

// Frees what the decoder allocated inside the structure, not the structure itself, so it can guard
// a local variable.
struct SubtitleFree {
    void operator()(AVSubtitle* sub) const { avsubtitle_free(sub); }
};

// A subtitle's picture as straight-alpha RGBA; the palette holds 0xAARRGGBB words.
BurnPicture::Rect rgbaRect(const AVSubtitleRect& r) {
    BurnPicture::Rect out;
    out.x = r.x;
    out.y = r.y;
    out.width = r.w;
    out.height = r.h;
    // The output rows are packed without gaps, while the source rows lie linesize apart.
    out.rgba.resize(std::size_t(r.w) * r.h * 4);
    const auto* palette = reinterpret_cast<const std::uint32_t*>(r.data[1]);
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            // Each source byte is an index into the palette.
            const std::uint32_t c = palette[r.data[0][std::size_t(y) * r.linesize[0] + x]];
            std::uint8_t* d = &out.rgba[(std::size_t(y) * r.w + x) * 4];
            // For example, 0x80FF2010 becomes red 255, green 32, blue 16, alpha 128.
            d[0] = std::uint8_t(c >> 16);
            d[1] = std::uint8_t(c >> 8);
            d[2] = std::uint8_t(c);
            d[3] = std::uint8_t(c >> 24);
        }
    return out;
}

} // namespace

// Subtitles are decoded and, unless drawn into the picture, encoded again at once: they are few and small.
void DecodeStage::decodeSubtitle(int slot, AVPacket* pkt) {
    OutputStream& s = t_.streams[slot];
    PieceInput& p = pieces_[slot];
    AVSubtitle sub{};
    int got = 0;
    const int ret = avcodec_decode_subtitle2(p.dec.get(), &sub, &got, pkt);
    if (ret < 0) {
        reportDamage(slot, ret);
        return;
    }
    if (!got)
        return;
    // Set up only once there is a subtitle; from here every return and exception frees it.
    std::unique_ptr<AVSubtitle, SubtitleFree> owner(&sub);
    const AVRational tb = p.in->time_base;
    std::int64_t at = sub.pts;
    if (at == AV_NOPTS_VALUE)
        at = pkt->pts != AV_NOPTS_VALUE ? av_rescale_q(pkt->pts, tb, kMicroseconds) : 0;
    // Display times are milliseconds relative to the subtitle's own time. At 60 s with 200 and
    // 2200, the length is 2000 and the start 60.2 s.
    std::int64_t length = std::int64_t(sub.end_display_time) - sub.start_display_time;
    // A subtitle without an end shows until the next one: a few seconds, as players do.
    if (sub.end_display_time == 0 || sub.end_display_time == UINT32_MAX || length <= 0)
        length = pkt->duration > 0 ? av_rescale_q(pkt->duration, tb, AVRational{1, 1000}) : 5000;
    const std::int64_t sourceStart = at + std::int64_t(sub.start_display_time) * 1000;
    std::int64_t start = line_.toOutput(sourceStart);
    std::int64_t end = start + length * 1000;
    // A subtitle that reaches across the start of the piece is shortened, not lost: one from -1 s
    // to 2 s around a start of 0 shows from 0 to 2 s. After both limits the end still lies behind
    // the start.
    if (end <= line_.pieceStart)
        return;
    start = std::max(start, line_.pieceStart);
    if (t_.plan.maxDuration >= 0) {
        if (start >= t_.plan.maxDuration)
            return;
        end = std::min(end, t_.plan.maxDuration);
    }
    if (s.burn) {
        auto picture = std::make_shared<BurnPicture>();
        picture->start = start;
        picture->end = end;
        // The rectangles are placed on the subtitle's own canvas, which may differ in size from
        // the picture.
        picture->canvasWidth = p.dec->width;
        picture->canvasHeight = p.dec->height;
        for (unsigned i = 0; i < sub.num_rects; ++i)
            if (sub.rects[i]->type == SUBTITLE_BITMAP && sub.rects[i]->w > 0 && sub.rects[i]->h > 0)
                picture->rects.push_back(rgbaRect(*sub.rects[i]));
        // Sent even when it holds no rectangles, as with the events that clear the screen in
        // bitmap formats.
        FilterItem item;
        item.kind = FilterItem::Kind::Subtitle;
        item.slot = slot;
        item.burn = std::move(picture);
        if (!t_.filterQueue.push(std::move(item)))
            throw StageCancelled();
        return;
    }
    if (sub.num_rects == 0)
        return;
    // The start offset is already part of the new time, so it is set to zero lest it count twice.
    sub.pts = start;
    sub.start_display_time = 0;
    sub.end_display_time = std::uint32_t((end - start) / 1000);
    std::vector<std::uint8_t> buffer(1 << 16);
    const int size = avcodec_encode_subtitle(s.enc.get(), buffer.data(), int(buffer.size()), &sub);
    if (size <= 0) {
        if (size < 0)
            reportDamage(slot, size);
        return;
    }
    EncodeItem item;
    item.slot = slot;
    item.packet = makePacket();
    check(av_new_packet(item.packet.get(), size), "Could not store a subtitle");
    std::copy(buffer.begin(), buffer.begin() + size, item.packet->data);
    // Subtitles are not reordered, so both times are the same.
    item.packet->pts = item.packet->dts = av_rescale_q(start, kMicroseconds, s.out->time_base);
    item.packet->duration = av_rescale_q(end - start, kMicroseconds, s.out->time_base);
    item.packet->stream_index = s.out->index;
    if (!t_.encodeQueue.push(std::move(item)))
        throw StageCancelled();
}

void DecodeStage::copyPacket(int slot, AVPacket* pkt) {
    OutputStream& s = t_.streams[slot];
    PieceInput& p = pieces_[slot];
    const AVRational tb = p.in->time_base;
    std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    // A packet without any time is put at the end of what the stream has so far, converted back to
    // source time so that the steps below treat it like the others.
    if (ts == AV_NOPTS_VALUE)
        ts = av_rescale_q(line_.fromOutput(s.endTime), kMicroseconds, tb);
    const std::int64_t out = line_.toOutput(av_rescale_q(ts, tb, kMicroseconds));
    if (out < line_.pieceStart)
        return;
    // Pictures that follow refer back to a key frame, so a copy can only begin with one, in each
    // piece anew.
    if (s.type == AVMEDIA_TYPE_VIDEO && !p.started && !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    p.started = true;
    // Marking the stream done makes work drop its later packets and lets allDone end the reading.
    if (t_.plan.maxDuration >= 0 && out >= t_.plan.maxDuration) {
        s.done = true;
        return;
    }
    // The shift is in the input's time base, so it has to be taken off before the rescaling. Both
    // times move by the same amount, which keeps their distance.
    const std::int64_t shift = line_.shift(tb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= shift;
    else
        pkt->pts = ts - shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= shift;
    av_packet_rescale_ts(pkt, tb, s.out->time_base);
    // Joined pieces may overlap by their reordering delay; the muxer needs rising decode times. A piece's
    // first packets may have none at all (Matroska stores none): the muxer's guess would start from the
    // previous piece's presentation times, so they follow the last one given.
    if (s.lastDts != AV_NOPTS_VALUE && (pkt->dts == AV_NOPTS_VALUE || pkt->dts <= s.lastDts)) {
        // With a last decode time of 1000, a packet with decode time 998 and presentation time
        // 1000 gets 1001 for both, since presentation may not come before decoding.
        pkt->dts = s.lastDts + 1;
        if (pkt->pts < pkt->dts)
            pkt->pts = pkt->dts;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        s.lastDts = pkt->dts;
    s.endTime = std::max(s.endTime.load(), out + av_rescale_q(pkt->duration, tb, kMicroseconds));
    pkt->stream_index = s.out->index;
    // The byte position in the source means nothing in the output.
    pkt->pos = -1;
    EncodeItem item;
    item.slot = slot;
    item.packet = makePacket();
    av_packet_move_ref(item.packet.get(), pkt);
    if (!t_.encodeQueue.push(std::move(item)))
        throw StageCancelled();
}

void DecodeStage::reportDamage(int slot, int code) {
    // The count covers all streams together; beyond the limit damage is still skipped, but
    // silently.
    if (++damaged_ <= kDamageReports)
        t_.ctl.log(std::string("  skipped a damaged ") + av_get_media_type_string(t_.streams[slot].type) +
                   " packet: " + errorText(code));
}

// A null packet starts the draining of the decoder, as finishPiece does.
void DecodeStage::decodePacket(int slot, AVPacket* pkt) {
    AVCodecContext* dec = pieces_[slot].dec.get();
    int ret = avcodec_send_packet(dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF) {
        // A damaged packet is skipped; the decoder recovers at the next one.
        reportDamage(slot, ret);
        return;
    }
    // One packet may yield no frame or several. Taking frames until the decoder asks for more
    // input also makes room for the next packet.
    for (;;) {
        ret = avcodec_receive_frame(dec, frame_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        if (ret < 0) {
            reportDamage(slot, ret);
            return;
        }
        sendFrame(slot, frame_.get());
        av_frame_unref(frame_.get());
        if (t_.streams[slot].done)
            return;
    }
}

void DecodeStage::sendFrame(int slot, AVFrame* frame) {
    OutputStream& s = t_.streams[slot];
    PieceInput& p = pieces_[slot];
    const AVRational tb = p.in->time_base;
    std::int64_t pts = frame->best_effort_timestamp;
    // Without a time of its own, a frame follows directly on the one before it.
    if (pts == AV_NOPTS_VALUE)
        pts = p.nextPts != AV_NOPTS_VALUE ? p.nextPts : 0;
    // Predicted before any frame is dropped, so the prediction stays in step. In a time base of
    // 1/90000, 1024 samples at 48000 Hz advance it by 1920 and a picture at 25 fps by 3600; the
    // minimum of 1 keeps it moving in coarse time bases.
    if (s.type == AVMEDIA_TYPE_AUDIO)
        p.nextPts = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
    else
        p.nextPts = pts + std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(p.dec->framerate), tb));
    const std::int64_t out = line_.toOutput(av_rescale_q(pts, tb, kMicroseconds));
    if (out < line_.pieceStart)
        return;
    if (t_.plan.maxDuration >= 0 && out >= t_.plan.maxDuration) {
        s.done = true;
        return;
    }
    // Sound that overlaps the end of the previous piece's sound is left out rather than sent backwards.
    if (s.type == AVMEDIA_TYPE_AUDIO && out < p.joinFloor)
        return;
    frame->pts = pts - line_.shift(tb);
    // End of the last frame sent on, in the input's time base like the frame's own time, whereas
    // the item's time is in microseconds.
    p.sourceEnd = frame->pts + (p.nextPts - pts);
    FilterItem item;
    item.slot = slot;
    item.frame = makeFrame();
    av_frame_move_ref(item.frame.get(), frame);
    item.time = out;
    if (!t_.filterQueue.push(std::move(item)))
        throw StageCancelled();
}

// Called when reading is over and before closePiece, as it still needs the decoders. Each decoded
// picture or sound stream gets an end mark, even one that stopped at its limit; copied and
// subtitle streams get none.
void DecodeStage::finishPiece() {
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!s.active || !pieces_[slot].in || s.copy || !pieces_[slot].dec || s.type == AVMEDIA_TYPE_SUBTITLE)
            continue;
        // A stream past its limit is not drained, as its remaining frames would be thrown away.
        if (!s.done)
            decodePacket(slot, nullptr);
        FilterItem end;
        end.kind = FilterItem::Kind::StreamEnd;
        end.slot = slot;
        // Read after the draining, which can still send frames and move this end.
        end.time = pieces_[slot].sourceEnd;
        if (!t_.filterQueue.push(std::move(end)))
            throw StageCancelled();
    }
    // Follows the end marks of all streams, and is sent even if nothing was decoded.
    FilterItem piece;
    piece.kind = FilterItem::Kind::PieceEnd;
    if (!t_.filterQueue.push(std::move(piece)))
        throw StageCancelled();
}

void DecodeStage::closePiece() {
    // The pieces point into the input's streams, so they are cleared before the input is closed.
    for (PieceInput& p : pieces_)
        p = {};
    ic_.reset();
}

bool DecodeStage::allDone() const {
    bool any = false;
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!TaskContext::timed(s) || !pieces_[slot].in)
            continue;
        any = true;
        if (!s.done)
            return false;
    }
    // With no timed stream in the piece the answer is false, so work reads to the end of the input
    // instead of stopping at once.
    return any;
}

} // namespace media::stages
