#include "media/TaskRunner.h"

#include "media/CodecNames.h"
#include "media/FilterChains.h"
#include "media/FilterGraph.h"
#include "media/MediaError.h"
#include "media/Orientation.h"
#include "media/Probe.h"
#include "media/StageQueue.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <thread>

namespace media {

namespace {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
// Damaged packets are reported, but a badly broken file should not flood the log.
constexpr int kDamageReports = 5;
// Frames waiting between two stages of a task: enough to smooth out their uneven pace, few enough that
// memory stays flat.
constexpr std::size_t kStageFrames = 4;
// Sound may run past the picture by up to a codec block or two at the end of a piece.
constexpr std::int64_t kOverhang = AV_TIME_BASE / 10;

// Milliseconds by integer arithmetic: the log reads the same whatever LC_NUMERIC says.
std::string seconds(std::int64_t us) {
    const std::int64_t ms = (std::max<std::int64_t>(0, us) + 500) / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%03d s", ms / 1000, int(ms % 1000));
    return buf;
}

std::string ratioText(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// What the output record asks for, parsed once.
struct OutputPlan {
    std::string videoEncoder, audioEncoder, preset;
    bool videoCopy = false, audioCopy = false;
    int pictureWidth = 0, pictureHeight = 0;
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    AVRational frameRate{0, 0};
    AVRational aspect{0, 0};
    std::int64_t seek = 0;
    std::int64_t maxDuration = -1;
};

AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source) {
    if (!codec->pix_fmts)
        return source;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == source)
            return source;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, 0, nullptr);
}

AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat source) {
    if (!codec->sample_fmts)
        return source;
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == source)
            return source;
    return codec->sample_fmts[0];
}

int chooseSampleRate(const AVCodec* codec, int wanted) {
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

void chooseChannelLayout(const AVCodec* codec, const AVChannelLayout& source, int channels,
                         AVChannelLayout* out) {
    if (source.order != AV_CHANNEL_ORDER_UNSPEC && source.nb_channels == channels)
        av_channel_layout_copy(out, &source);
    else
        av_channel_layout_default(out, channels);
    if (!codec->ch_layouts)
        return;
    const AVChannelLayout* best = nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        if (!av_channel_layout_compare(l, out))
            return;
        if (l->nb_channels == channels && (!best || best->nb_channels != channels))
            best = l;
        else if (l->nb_channels < channels &&
                 (!best || (best->nb_channels != channels && l->nb_channels > best->nb_channels)))
            best = l;
    }
    av_channel_layout_uninit(out);
    av_channel_layout_copy(out, best ? best : &codec->ch_layouts[0]);
}

std::string layoutName(const AVChannelLayout& layout) {
    char buf[128];
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return buf;
}

// Used when the container's own default codec has no encoder in this build (AMR for 3GP, say).
const AVCodec* substituteEncoder(AVMediaType type, const AVOutputFormat* format) {
    static const std::initializer_list<const char*> video = {"libx264", "mpeg4", "mpeg2video"};
    static const std::initializer_list<const char*> audio = {"aac", "libmp3lame", "mp2", "ac3"};
    for (const char* name : type == AVMEDIA_TYPE_VIDEO ? video : audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) > 0)
            return codec;
    }
    return nullptr;
}

const AVCodec* findEncoder(const std::string& name, AVMediaType type, const AVFormatContext* oc,
                           TaskControl& ctl) {
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    const AVCodec* codec = nullptr;
    if (name.empty()) {
        const AVCodecID id = av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, type);
        if (id == AV_CODEC_ID_NONE)
            throw MediaError(std::string("The container ") + oc->oformat->name + " has no default " + kind +
                             " codec");
        codec = avcodec_find_encoder(id);
        if (!codec) {
            codec = substituteEncoder(type, oc->oformat);
            if (!codec)
                throw MediaError(std::string("No encoder for ") + avcodec_get_name(id) + ", the " + kind +
                                 " codec of the container " + oc->oformat->name);
            ctl.log(std::string("  no encoder for ") + avcodec_get_name(id) + ", using " + codec->name);
        }
    } else {
        codec = avcodec_find_encoder_by_name(name.c_str());
        if (!codec)
            throw MediaError(std::string("No ") + kind + " encoder named \"" + name + "\"");
        if (codec->type != type)
            throw MediaError("\"" + name + "\" is not a " + kind + " encoder");
    }
    if (avformat_query_codec(oc->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
        throw MediaError(std::string("The container ") + oc->oformat->name + " cannot hold " +
                         avcodec_get_name(codec->id));
    return codec;
}

std::string videoSourceArgs(int width, int height, AVPixelFormat format, AVRational timeBase, AVRational sar,
                            AVRational rate) {
    char args[512];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", width,
                  height, int(format), timeBase.num, timeBase.den, sar.num, sar.den);
    std::string text = args;
    if (rate.num > 0 && rate.den > 0)
        text += ":frame_rate=" + ratioText(rate);
    return text;
}

FieldOrder fieldOrderOf(AVFieldOrder order) {
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return FieldOrder::TopFirst;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return FieldOrder::BottomFirst;
    default:
        return FieldOrder::Progressive;
    }
}

const char* fieldOrderText(FieldOrder fields) {
    return fields == FieldOrder::TopFirst ? "top field first" : "bottom field first";
}

// Where the output's time line stands against the current input's: the input's start (or the point a fast
// seek reached), less the part an exact seek drops, plus the length of the pieces joined before it. Every
// timestamp of a task is moved onto the output's line here and nowhere else.
struct TimeLine {
    std::int64_t base = 0;
    // After a fast seek the line starts at the first packet of the main stream, known once it is read.
    bool baseKnown = true;
    std::int64_t dropBefore = 0;
    std::int64_t pieceStart = 0;

    std::int64_t toOutput(std::int64_t sourceTime) const {
        return sourceTime - base - dropBefore + pieceStart;
    }
    std::int64_t fromOutput(std::int64_t outputTime) const {
        return outputTime + base + dropBefore - pieceStart;
    }
    // What comes off a timestamp in the given time base to put it on the output's line.
    std::int64_t shift(AVRational timeBase) const {
        return av_rescale_q(fromOutput(0), kMicroseconds, timeBase);
    }
};

// One output stream for the whole output: the encoder of transcode.c's stream context, or a copy.
struct OutputStream {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool active = false;
    bool copy = false;
    const AVCodec* encoder = nullptr;
    CodecContextPtr enc;
    AVStream* out = nullptr;
    // End of what the output holds so far; written by the stage that finishes the stream's frames and
    // read for progress and joins.
    std::atomic<std::int64_t> endTime{0};
    // The reading stage's: the last copied decode time, and whether the stream has all it needs.
    std::int64_t lastDts = AV_NOPTS_VALUE;
    bool done = false;
};

// The reading stage's side of a stream for one input; a joined input starts from a fresh one.
struct PieceInput {
    AVStream* in = nullptr;
    CodecContextPtr dec;
    // Frame rate the input claims, fixed when it is opened.
    AVRational sourceRate{0, 1};
    // Sound of a joined piece that starts before this ends overlaps the previous piece.
    std::int64_t joinFloor = 0;
    std::int64_t nextPts = AV_NOPTS_VALUE;
    // End of the last frame sent on, in the input's time base: where the graphs are closed.
    std::int64_t sourceEnd = AV_NOPTS_VALUE;
    // A copied picture stream has reached its first key picture.
    bool started = false;
};

// What the decoder gives the picture graphs.
struct VideoSource {
    int width = 0, height = 0;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVRational timeBase{0, 1}, sar{0, 1}, rate{0, 1};
};

// The filter stage's side of a stream for one input.
struct PieceGraphs {
    FilterGraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    // Time bases of the input's packets and of the frames the graph takes.
    AVRational inputTimeBase{0, 1};
    AVRational graphTimeBase{0, 1};
    // What the input's pictures need: deinterlacing, turning upright, and the output's steps.
    VideoSource source;
    VideoChainSettings chain;
    std::string filters;
    // The first picture of the input has been looked at for interlacing.
    bool fieldsChecked = false;
    // With a frame hook, a picture to deinterlace or turn goes through a graph of its own first, so the
    // hook sees it as it is shown.
    FilterGraphPtr hookGraph;
    AVFilterContext* hookSrc = nullptr;
    AVFilterContext* hookSink = nullptr;
    std::string hookFilters;
};

// The frame hook's side of a stream, kept across joined inputs.
struct HookState {
    bool on = false;
    // The handler asked for no more pictures.
    bool stopped = false;
    SwsPtr sws;
    BufferPoolPtr pool;
    int poolSize = 0;
    // Pictures the hook has been given, the preview's frame number too.
    std::int64_t frames = 0;
};

enum StreamSlot { VideoSlot, AudioSlot, SubtitleSlot, SlotCount };

// What the reading stage hands the filter stage.
struct FilterItem {
    enum class Kind { Frame, StreamEnd, PieceEnd };
    Kind kind = Kind::Frame;
    int slot = VideoSlot;
    FramePtr frame;
    // Frame: where it falls in the output, for the frame hook. StreamEnd: the piece's end in the input's
    // time base.
    std::int64_t time = 0;
};

// What the filter and reading stages hand the encoding stage: a frame to encode or a copied packet.
struct EncodeItem {
    int slot = VideoSlot;
    FramePtr frame;
    PacketPtr packet;
    // For the preview picture: the frame's output time and the frame hook's count at that point.
    std::int64_t time = 0;
    std::int64_t number = 0;
};

// Thrown inside a stage whose neighbour has given up; the neighbour's error is the one reported.
struct StageCancelled {};

thread_local bool stageThread = false;

// What the stages of one task share: what was asked, who asked, and the output's streams.
struct TaskContext {
    TaskContext(int index, const std::vector<TaskInput>& inputs, const TOutputOptions& options,
                TaskControl& control)
        : index(index), inputs(inputs), opt(options), ctl(control) {
        streams[VideoSlot].type = AVMEDIA_TYPE_VIDEO;
        streams[AudioSlot].type = AVMEDIA_TYPE_AUDIO;
        streams[SubtitleSlot].type = AVMEDIA_TYPE_SUBTITLE;
    }
    int index;
    const std::vector<TaskInput>& inputs;
    const TOutputOptions& opt;
    TaskControl& ctl;
    OutputPlan plan;
    OutputContextPtr oc;
    OutputStream streams[SlotCount];
    // Expected length of the output, microseconds.
    std::int64_t total = 0;
    StageQueue<FilterItem> filterQueue{kStageFrames};
    StageQueue<EncodeItem> encodeQueue{kStageFrames};

    std::int64_t currentTime() const {
        std::int64_t t = 0;
        for (const OutputStream& s : streams)
            if (s.active)
                t = std::max(t, s.endTime.load());
        return t;
    }
};

// Reading and decoding, on the task's thread: packets in, decoded frames to the filter stage and copied
// packets to the encoding stage.
class DecodeStage {
public:
    explicit DecodeStage(TaskContext& task) : t_(task) {}

    // Opens input k; returns the streams it offers the output, -1 where none.
    std::array<int, SlotCount> open(std::size_t k);
    const AVFormatContext* input() const { return ic_.get(); }
    // Takes the chosen streams for this piece and places it on the output's time line.
    void attach(std::size_t k, const std::array<int, SlotCount>& chosen, std::int64_t pieceStart);
    const PieceInput& piece(int slot) const { return pieces_[slot]; }
    const AVCodecContext* openDecoder(int slot);
    // False when the task is to stop.
    bool work();
    // The decoders give up what they hold and the filter stage learns where each stream ends.
    void finishPiece();
    void closePiece();
    bool allDone() const;
    int damaged() const { return damaged_; }

private:
    void handlePacket(int slot, AVPacket* pkt);
    void copyPacket(int slot, AVPacket* pkt);
    void decodePacket(int slot, AVPacket* pkt);
    void sendFrame(int slot, AVFrame* frame);
    void reportDamage(int slot, int code);

    TaskContext& t_;
    InputContextPtr ic_;
    PieceInput pieces_[SlotCount];
    std::vector<int> slotOf_;
    TimeLine line_;
    int primary_ = VideoSlot;
    std::vector<PacketPtr> held_;
    int damaged_ = 0;
    FramePtr frame_ = makeFrame();
    PacketPtr packet_ = makePacket();
};

// The filter graphs and the frame hook, on a thread of their own.
class FilterStage {
public:
    explicit FilterStage(TaskContext& task) : t_(task) {}

    // Set up on the task's thread while the stage waits between pieces.
    void setHook(int slot, bool on) { hooks_[slot].on = on; }
    void buildVideo(int slot, const VideoSource& source, const VideoChainSettings& chain);
    void buildAudio(int slot, AVRational inputTimeBase, const std::string& args, const std::string& filters,
                    int frameSize);
    const PieceGraphs& piece(int slot) const { return pieces_[slot]; }
    const HookState& hook(int slot) const { return hooks_[slot]; }
    void closePiece();

    void work(FilterItem& item);

private:
    void buildVideoGraphs(int slot);
    void checkFields(int slot, const AVFrame* frame);
    void filterDecoded(int slot, AVFrame* frame, std::int64_t outputTime);
    FramePtr hookFrame(int slot, AVFrame* decoded, std::int64_t outputTime);
    FramePtr hookBuffer(int slot, int width, int height);
    bool callHook(int slot, AVFrame* rgb, std::int64_t outputTime);
    void hookThroughGraph(int slot, AVFrame* frame, std::int64_t sourceEnd);
    void filterFrame(int slot, AVFrame* frame, std::int64_t sourceEnd);

    TaskContext& t_;
    PieceGraphs pieces_[SlotCount];
    HookState hooks_[SlotCount];
    FramePtr upright_ = makeFrame();

public:
    // Told each time the stage has let a piece's last frames go.
    std::function<void()> pieceDone;
};

// Encoding, the preview pictures and the muxer, on a thread of their own.
class EncodeStage {
public:
    explicit EncodeStage(TaskContext& task) : t_(task) {}

    void openOutput();
    void writeHeader();
    void work(EncodeItem& item);
    // The one way an output ends: the encoders give up what they hold, and the trailer makes the file
    // playable. Without flush (after a stop or a failure) the trailer is written as far as it goes. Runs
    // on the task's thread once the stages have ended.
    void finish(bool flush);

private:
    void encode(OutputStream& s, AVFrame* frame);
    void sendPreview(const AVFrame* frame, std::int64_t time, std::int64_t number);

    TaskContext& t_;
    bool headerWritten_ = false;
    SwsPtr previewSws_;
    PacketPtr encoded_ = makePacket();
};

std::array<int, SlotCount> DecodeStage::open(std::size_t k) {
    const TaskInput& input = t_.inputs[k];
    ic_ = openInputFile(input.Path, input.Options.InputFormat);
    bool noVideo = t_.opt.NoVideo, noAudio = false, noSubtitles = t_.opt.NoSubtitles;
    for (const auto& [name, value] : parseOptionLines(input.Options.ExtraOptionsText)) {
        const bool on = value != "0";
        if (name == "vn")
            noVideo = noVideo || on;
        else if (name == "an")
            noAudio = on;
        else if (name == "sn")
            noSubtitles = noSubtitles || on;
        else
            t_.ctl.log("  ignored input option " + name + "=" + value);
    }
    std::array<int, SlotCount> chosen{-1, -1, -1};
    for (unsigned i = 0; i < ic_->nb_streams; ++i) {
        const AVStream* st = ic_->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && chosen[VideoSlot] < 0 &&
            !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && !noVideo)
            chosen[VideoSlot] = int(i);
        else if (type == AVMEDIA_TYPE_SUBTITLE && chosen[SubtitleSlot] < 0 && !noSubtitles)
            chosen[SubtitleSlot] = int(i);
    }
    if (!noAudio)
        chosen[AudioSlot] =
            std::max(-1, av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0));
    return chosen;
}

void DecodeStage::attach(std::size_t k, const std::array<int, SlotCount>& chosen, std::int64_t pieceStart) {
    const TaskInput& input = t_.inputs[k];
    slotOf_.assign(ic_->nb_streams, -1);
    for (int slot = 0; slot < SlotCount; ++slot) {
        OutputStream& s = t_.streams[slot];
        PieceInput& p = pieces_[slot];
        p = {};
        p.joinFloor = s.endTime;
        if (s.active && chosen[slot] >= 0) {
            p.in = ic_->streams[chosen[slot]];
            p.sourceRate = av_guess_frame_rate(ic_.get(), p.in, nullptr);
            slotOf_[chosen[slot]] = slot;
        }
    }

    const std::int64_t start = ic_->start_time == AV_NOPTS_VALUE ? 0 : ic_->start_time;
    line_.pieceStart = pieceStart;
    line_.dropBefore = k == 0 ? t_.plan.seek : 0;
    held_.clear();
    if (input.Options.SeekStart > 0) {
        // Fast seek: start at the key frame before the position, and measure time from there.
        const std::int64_t target = start + input.Options.SeekStart;
        check(avformat_seek_file(ic_.get(), -1, INT64_MIN, target, target, 0),
              [&] { return "Could not seek in \"" + input.Path + "\""; });
        line_.baseKnown = false;
        line_.base = target;
        primary_ = pieces_[VideoSlot].in ? VideoSlot : AudioSlot;
    } else {
        line_.base = start;
        line_.baseKnown = true;
        // Exact seek: jump near the position, then decode and drop what lies before it.
        const std::int64_t target = start + line_.dropBefore;
        if (line_.dropBefore > 0 && avformat_seek_file(ic_.get(), -1, INT64_MIN, target, target, 0) < 0)
            t_.ctl.log("  could not seek, decoding from the start");
    }
}

const AVCodecContext* DecodeStage::openDecoder(int slot) {
    PieceInput& p = pieces_[slot];
    const AVCodec* codec = avcodec_find_decoder(p.in->codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("No decoder for ") + avcodec_get_name(p.in->codecpar->codec_id));
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(dec.get(), p.in->codecpar), "Could not set up the decoder");
    dec->pkt_timebase = p.in->time_base;
    // Every core: frame and slice threads as the codec offers them.
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (t_.streams[slot].type == AVMEDIA_TYPE_VIDEO)
        dec->framerate = p.sourceRate;
    check(avcodec_open2(dec.get(), codec, nullptr),
          [&] { return std::string("Could not open the decoder ") + codec->name; });
    p.dec = std::move(dec);
    return p.dec.get();
}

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
        const int slot = packet_->stream_index < int(slotOf_.size()) ? slotOf_[packet_->stream_index] : -1;
        if (slot < 0 || t_.streams[slot].done) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (!line_.baseKnown) {
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet_.get());
            const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            if (slot != primary_ && held_.size() < 1000) {
                held_.push_back(std::move(p));
                continue;
            }
            if (ts != AV_NOPTS_VALUE)
                line_.base = av_rescale_q(ts, ic_->streams[p->stream_index]->time_base, kMicroseconds);
            line_.baseKnown = true;
            held_.push_back(std::move(p));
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
    if (t_.streams[slot].copy)
        copyPacket(slot, pkt);
    else
        decodePacket(slot, pkt);
    av_packet_unref(pkt);
}

void DecodeStage::copyPacket(int slot, AVPacket* pkt) {
    OutputStream& s = t_.streams[slot];
    PieceInput& p = pieces_[slot];
    const AVRational tb = p.in->time_base;
    std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        ts = av_rescale_q(line_.fromOutput(s.endTime), kMicroseconds, tb);
    const std::int64_t out = line_.toOutput(av_rescale_q(ts, tb, kMicroseconds));
    if (out < line_.pieceStart)
        return;
    if (s.type == AVMEDIA_TYPE_VIDEO && !p.started && !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    p.started = true;
    if (t_.plan.maxDuration >= 0 && out >= t_.plan.maxDuration) {
        s.done = true;
        return;
    }
    const std::int64_t shift = line_.shift(tb);
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= shift;
    else
        pkt->pts = ts - shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= shift;
    av_packet_rescale_ts(pkt, tb, s.out->time_base);
    // Joined pieces may overlap by their reordering delay; the muxer needs rising decode times.
    if (pkt->dts != AV_NOPTS_VALUE && s.lastDts != AV_NOPTS_VALUE && pkt->dts <= s.lastDts) {
        pkt->dts = s.lastDts + 1;
        if (pkt->pts < pkt->dts)
            pkt->pts = pkt->dts;
    }
    if (pkt->dts != AV_NOPTS_VALUE)
        s.lastDts = pkt->dts;
    s.endTime = std::max(s.endTime.load(), out + av_rescale_q(pkt->duration, tb, kMicroseconds));
    pkt->stream_index = s.out->index;
    pkt->pos = -1;
    EncodeItem item;
    item.slot = slot;
    item.packet = makePacket();
    av_packet_move_ref(item.packet.get(), pkt);
    if (!t_.encodeQueue.push(std::move(item)))
        throw StageCancelled();
}

void DecodeStage::reportDamage(int slot, int code) {
    if (++damaged_ <= kDamageReports)
        t_.ctl.log(std::string("  skipped a damaged ") + av_get_media_type_string(t_.streams[slot].type) +
                   " packet: " + errorText(code));
}

void DecodeStage::decodePacket(int slot, AVPacket* pkt) {
    AVCodecContext* dec = pieces_[slot].dec.get();
    int ret = avcodec_send_packet(dec, pkt);
    if (ret < 0 && ret != AVERROR_EOF) {
        // A damaged packet is skipped; the decoder recovers at the next one.
        reportDamage(slot, ret);
        return;
    }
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
    if (pts == AV_NOPTS_VALUE)
        pts = p.nextPts != AV_NOPTS_VALUE ? p.nextPts : 0;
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
    p.sourceEnd = frame->pts + (p.nextPts - pts);
    FilterItem item;
    item.slot = slot;
    item.frame = makeFrame();
    av_frame_move_ref(item.frame.get(), frame);
    item.time = out;
    if (!t_.filterQueue.push(std::move(item)))
        throw StageCancelled();
}

void DecodeStage::finishPiece() {
    for (int slot = 0; slot < SlotCount; ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!s.active || !pieces_[slot].in || s.copy || !pieces_[slot].dec)
            continue;
        if (!s.done)
            decodePacket(slot, nullptr);
        FilterItem end;
        end.kind = FilterItem::Kind::StreamEnd;
        end.slot = slot;
        end.time = pieces_[slot].sourceEnd;
        if (!t_.filterQueue.push(std::move(end)))
            throw StageCancelled();
    }
    FilterItem piece;
    piece.kind = FilterItem::Kind::PieceEnd;
    if (!t_.filterQueue.push(std::move(piece)))
        throw StageCancelled();
}

void DecodeStage::closePiece() {
    for (PieceInput& p : pieces_)
        p = {};
    ic_.reset();
}

bool DecodeStage::allDone() const {
    bool any = false;
    for (int slot = 0; slot < SlotCount; ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!s.active || !pieces_[slot].in || s.type == AVMEDIA_TYPE_SUBTITLE)
            continue;
        any = true;
        if (!s.done)
            return false;
    }
    return any;
}

void FilterStage::buildVideo(int slot, const VideoSource& source, const VideoChainSettings& chain) {
    PieceGraphs& p = pieces_[slot];
    p.inputTimeBase = source.timeBase;
    p.source = source;
    p.chain = chain;
    buildVideoGraphs(slot);
}

void FilterStage::buildVideoGraphs(int slot) {
    PieceGraphs& p = pieces_[slot];
    const bool hook = hooks_[slot].on;
    VideoSource source = p.source;
    VideoChainSettings chain = p.chain;
    const std::string upright = uprightFilterChain(chain.fields, chain.orientation);
    p.hookGraph.reset();
    p.hookSrc = p.hookSink = nullptr;
    p.hookFilters.clear();
    if (hook && !upright.empty()) {
        p.hookFilters = upright + ",format=pix_fmts=rgb24";
        buildGraph(p.hookGraph, p.hookSrc, p.hookSink, "buffer",
                   videoSourceArgs(source.width, source.height, source.format, source.timeBase, source.sar,
                                   source.rate),
                   "buffersink", p.hookFilters);
        chain.sourceWidth = av_buffersink_get_w(p.hookSink);
        chain.sourceHeight = av_buffersink_get_h(p.hookSink);
        chain.fields = FieldOrder::Progressive;
        chain.orientation = {};
        source.timeBase = av_buffersink_get_time_base(p.hookSink);
        source.sar = av_buffersink_get_sample_aspect_ratio(p.hookSink);
        source.rate = av_buffersink_get_frame_rate(p.hookSink);
    }
    p.filters = videoFilterChain(chain);
    p.graphTimeBase = source.timeBase;
    const AVPixelFormat format = hook ? AV_PIX_FMT_RGB24 : source.format;
    buildGraph(p.graph, p.src, p.sink, "buffer",
               videoSourceArgs(chain.sourceWidth, chain.sourceHeight, format, source.timeBase, source.sar,
                               source.rate),
               "buffersink", p.filters);
}

void FilterStage::buildAudio(int slot, AVRational inputTimeBase, const std::string& args,
                             const std::string& filters, int frameSize) {
    PieceGraphs& p = pieces_[slot];
    p.inputTimeBase = inputTimeBase;
    p.graphTimeBase = inputTimeBase;
    p.filters = filters;
    buildGraph(p.graph, p.src, p.sink, "abuffer", args, "abuffersink", p.filters);
    if (frameSize > 0)
        av_buffersink_set_frame_size(p.sink, unsigned(frameSize));
}

void FilterStage::closePiece() {
    for (PieceGraphs& p : pieces_)
        p = {};
}

// The stage holds still while the task is paused, so no frame hook runs then. A stop is the reading
// stage's to act on.
void FilterStage::work(FilterItem& item) {
    switch (item.kind) {
    case FilterItem::Kind::Frame:
        filterDecoded(item.slot, item.frame.get(), item.time);
        break;
    case FilterItem::Kind::StreamEnd:
        if (pieces_[item.slot].hookGraph)
            hookThroughGraph(item.slot, nullptr, item.time);
        filterFrame(item.slot, nullptr, item.time);
        break;
    case FilterItem::Kind::PieceEnd:
        pieceDone();
        break;
    }
}

// Some files say nothing of their fields (DV, MPEG-4 in AVI) while the decoder marks every picture.
void FilterStage::checkFields(int slot, const AVFrame* frame) {
    PieceGraphs& p = pieces_[slot];
    p.fieldsChecked = true;
    if (p.chain.fields != FieldOrder::Progressive || !frame->interlaced_frame)
        return;
    p.chain.fields = frame->top_field_first ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
    buildVideoGraphs(slot);
    t_.ctl.log(std::string("  the decoder marks the pictures interlaced (") + fieldOrderText(p.chain.fields) +
               "): deinterlaced, filters " + (p.hookGraph ? p.hookFilters + " before the frame hook, " : "") +
               p.filters);
}

// A decoded frame goes through the frame hook, when there is one, and the stream's graph.
void FilterStage::filterDecoded(int slot, AVFrame* frame, std::int64_t outputTime) {
    if (t_.streams[slot].type == AVMEDIA_TYPE_VIDEO && !pieces_[slot].fieldsChecked)
        checkFields(slot, frame);
    if (!hooks_[slot].on) {
        filterFrame(slot, frame, 0);
    } else if (pieces_[slot].hookGraph) {
        hookThroughGraph(slot, frame, 0);
    } else {
        FramePtr rgb = hookFrame(slot, frame, outputTime);
        filterFrame(slot, rgb.get(), 0);
    }
}

FramePtr FilterStage::hookBuffer(int slot, int w, int h) {
    HookState& hook = hooks_[slot];
    const int stride = (w * 3 + 63) & ~63;
    const int size = stride * h + 64;
    // Pooled buffers: the filter graph may still hold the previous picture while this one is made.
    if (!hook.pool || hook.poolSize != size) {
        hook.pool.reset(av_buffer_pool_init(size, nullptr));
        hook.poolSize = size;
    }
    FramePtr rgb = makeFrame();
    rgb->buf[0] = av_buffer_pool_get(hook.pool.get());
    if (!rgb->buf[0])
        throw std::bad_alloc();
    rgb->data[0] = rgb->buf[0]->data;
    rgb->linesize[0] = stride;
    rgb->width = w;
    rgb->height = h;
    rgb->format = AV_PIX_FMT_RGB24;
    return rgb;
}

// Gives the hook the picture; false when the picture is to be kept as it was before the call.
bool FilterStage::callHook(int slot, AVFrame* rgb, std::int64_t outputTime) {
    HookState& hook = hooks_[slot];
    bool keep = true;
    if (!hook.stopped) {
        CustomHookInfo info;
        info.TaskIndex = t_.index;
        info.Pixels = rgb->data[0];
        info.Width = rgb->width;
        info.Height = rgb->height;
        info.Stride = rgb->linesize[0];
        info.FrameNumber = hook.frames;
        info.Pts = outputTime;
        try {
            t_.ctl.hook(info);
            keep = info.Update;
            hook.stopped = info.StopHooking;
        } catch (const std::exception& e) {
            t_.ctl.log(std::string("Error occurs OnCustomHook: ") + e.what());
            keep = false;
        } catch (...) {
            t_.ctl.log("Error occurs OnCustomHook: unknown exception");
            keep = false;
        }
    }
    ++hook.frames;
    return keep;
}

FramePtr FilterStage::hookFrame(int slot, AVFrame* decoded, std::int64_t outputTime) {
    HookState& hook = hooks_[slot];
    const int w = decoded->width, h = decoded->height;
    FramePtr rgb = hookBuffer(slot, w, h);
    check(av_frame_copy_props(rgb.get(), decoded), "Could not copy the frame properties");
    hook.sws.reset(sws_getCachedContext(hook.sws.release(), w, h, AVPixelFormat(decoded->format), w, h,
                                        AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!hook.sws)
        throw MediaError("Could not convert the frame to RGB for the frame hook");
    auto convert = [&] {
        sws_scale(hook.sws.get(), decoded->data, decoded->linesize, 0, h, rgb->data, rgb->linesize);
    };
    convert();
    if (!callHook(slot, rgb.get(), outputTime))
        convert();
    return rgb;
}

// The hook's own graph deinterlaces and turns the picture; its output, upright and in RGB, goes through the
// hook into the stream's graph. A null frame ends it at sourceEnd.
void FilterStage::hookThroughGraph(int slot, AVFrame* frame, std::int64_t sourceEnd) {
    PieceGraphs& p = pieces_[slot];
    if (frame)
        check(av_buffersrc_add_frame_flags(p.hookSrc, frame, 0), "Could not filter a frame");
    else
        check(av_buffersrc_close(p.hookSrc, sourceEnd, AV_BUFFERSRC_FLAG_PUSH), "Could not finish filtering");
    const AVRational timeBase = av_buffersink_get_time_base(p.hookSink);
    for (;;) {
        const int ret = av_buffersink_get_frame(p.hookSink, upright_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* shown = upright_.get();
        FramePtr rgb = hookBuffer(slot, shown->width, shown->height);
        check(av_frame_copy_props(rgb.get(), shown), "Could not copy the frame properties");
        check(av_frame_copy(rgb.get(), shown), "Could not copy a frame for the frame hook");
        const bool keep = callHook(slot, rgb.get(), av_rescale_q(shown->pts, timeBase, kMicroseconds));
        filterFrame(slot, keep ? rgb.get() : shown, 0);
        av_frame_unref(shown);
    }
}

// A frame into the stream's graph, or with none the graph's end at sourceEnd (the input's time base), and
// what comes out on to the encoder.
void FilterStage::filterFrame(int slot, AVFrame* frame, std::int64_t sourceEnd) {
    OutputStream& s = t_.streams[slot];
    PieceGraphs& p = pieces_[slot];
    if (frame)
        check(av_buffersrc_add_frame_flags(p.src, frame, 0), "Could not filter a frame");
    else
        // Closed at the end time of the last frame, so the rate filter keeps that frame too.
        check(av_buffersrc_close(p.src,
                                 sourceEnd == AV_NOPTS_VALUE
                                     ? sourceEnd
                                     : av_rescale_q(sourceEnd, p.inputTimeBase, p.graphTimeBase),
                                 AV_BUFFERSRC_FLAG_PUSH),
              "Could not finish filtering");
    const AVRational sinkTb = av_buffersink_get_time_base(p.sink);
    for (;;) {
        FramePtr filtered = makeFrame();
        const int ret = av_buffersink_get_frame(p.sink, filtered.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* f = filtered.get();
        f->pts = av_rescale_q(f->pts, sinkTb, s.enc->time_base);
        f->pict_type = AV_PICTURE_TYPE_NONE;
        const std::int64_t length = s.type == AVMEDIA_TYPE_AUDIO ? f->nb_samples : 1;
        EncodeItem item;
        item.slot = slot;
        item.time = av_rescale_q(f->pts, s.enc->time_base, kMicroseconds);
        item.number = hooks_[slot].frames;
        item.frame = std::move(filtered);
        s.endTime =
            std::max(s.endTime.load(), av_rescale_q(f->pts + length, s.enc->time_base, kMicroseconds));
        if (!t_.encodeQueue.push(std::move(item)))
            throw StageCancelled();
    }
}

void EncodeStage::openOutput() {
    AVFormatContext* raw = nullptr;
    const std::string& path = t_.opt.OutputPath;
    const char* container = t_.opt.ContainerFormat.empty() ? nullptr : t_.opt.ContainerFormat.c_str();
    const int ret = avformat_alloc_output_context2(&raw, nullptr, container, path.c_str());
    if (ret < 0 || !raw)
        throw MediaError(container ? "Unknown container \"" + t_.opt.ContainerFormat + "\""
                                   : "No container is known for \"" + path + "\"",
                         ret);
    t_.oc.reset(raw);
}

void EncodeStage::writeHeader() {
    AVFormatContext* oc = t_.oc.get();
    if (!(oc->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&oc->pb, t_.opt.OutputPath.c_str(), AVIO_FLAG_WRITE),
              [&] { return "Could not write \"" + t_.opt.OutputPath + "\""; });
    check(avformat_write_header(oc, nullptr), "Could not start the output file");
    headerWritten_ = true;
}

// The stage holds still while the task is paused, so no preview picture comes then.
void EncodeStage::work(EncodeItem& item) {
    OutputStream& s = t_.streams[item.slot];
    if (item.packet) {
        check(av_interleaved_write_frame(t_.oc.get(), item.packet.get()),
              [&] { return "Could not write to \"" + t_.opt.OutputPath + "\""; });
        return;
    }
    if (s.type == AVMEDIA_TYPE_VIDEO && t_.ctl.previewWanted())
        sendPreview(item.frame.get(), item.time, item.number);
    encode(s, item.frame.get());
}

void EncodeStage::finish(bool flush) {
    if (!headerWritten_)
        return;
    if (flush) {
        for (OutputStream& s : t_.streams)
            if (s.active && !s.copy && s.enc)
                encode(s, nullptr);
    }
    headerWritten_ = false;
    if (flush)
        check(av_write_trailer(t_.oc.get()), "Could not finish the output file");
    else
        av_write_trailer(t_.oc.get());
}

void EncodeStage::sendPreview(const AVFrame* f, std::int64_t time, std::int64_t number) {
    previewSws_.reset(sws_getCachedContext(previewSws_.release(), f->width, f->height,
                                           AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_RGB24,
                                           SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!previewSws_)
        return;
    PreviewInfo info;
    info.TaskIndex = t_.index;
    info.FrameNumber = number;
    info.Pts = time;
    info.Picture.Width = f->width;
    info.Picture.Height = f->height;
    // Aligned rows and a spare tail: the converter's vector code writes whole blocks.
    info.Picture.Stride = (f->width * 3 + 31) & ~31;
    info.Picture.Pixels.resize(std::size_t(info.Picture.Stride) * f->height + 64);
    uint8_t* dst[4] = {info.Picture.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {info.Picture.Stride, 0, 0, 0};
    sws_scale(previewSws_.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    t_.ctl.preview(info);
}

void EncodeStage::encode(OutputStream& s, AVFrame* frame) {
    AVCodecContext* enc = s.enc.get();
    FramePtr padded;
    if (frame && s.type == AVMEDIA_TYPE_AUDIO && enc->frame_size > 0 && frame->nb_samples < enc->frame_size &&
        !(s.encoder->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME))) {
        // The last block of an encoder with fixed frames is filled up with silence.
        padded = makeFrame();
        padded->format = frame->format;
        padded->sample_rate = frame->sample_rate;
        padded->nb_samples = enc->frame_size;
        check(av_channel_layout_copy(&padded->ch_layout, &frame->ch_layout),
              "Could not pad the last audio frame");
        check(av_frame_get_buffer(padded.get(), 0), "Could not pad the last audio frame");
        const int channels = frame->ch_layout.nb_channels;
        av_samples_set_silence(padded->extended_data, 0, enc->frame_size, channels,
                               AVSampleFormat(frame->format));
        av_samples_copy(padded->extended_data, frame->extended_data, 0, 0, frame->nb_samples, channels,
                        AVSampleFormat(frame->format));
        padded->pts = frame->pts;
        frame = padded.get();
    }
    const auto failed = [&] { return std::string("The encoder ") + s.encoder->name + " failed"; };
    check(avcodec_send_frame(enc, frame), failed);
    for (;;) {
        const int ret = avcodec_receive_packet(enc, encoded_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, failed);
        encoded_->stream_index = s.out->index;
        av_packet_rescale_ts(encoded_.get(), enc->time_base, s.out->time_base);
        check(av_interleaved_write_frame(t_.oc.get(), encoded_.get()),
              [&] { return "Could not write to \"" + t_.opt.OutputPath + "\""; });
    }
}

// One task: sets up the output and each input in turn, and runs the stages. Reading and decoding run on the
// task's thread; filtering (with the frame hook) and encoding (with the preview and the muxer) on threads
// of their own, joined by small queues.
class TaskRun {
public:
    TaskRun(int index, const std::vector<TaskInput>& inputs, const TOutputOptions& options,
            TaskControl& control)
        : t_(index, inputs, options, control) {
        filter_.pieceDone = [this] {
            std::lock_guard lock(stageMutex_);
            ++piecesFiltered_;
            pieceFiltered_.notify_all();
        };
    }
    ~TaskRun() { stopStages(); }

    TaskResult run();

private:
    void parseOptions();
    void openPiece(std::size_t k);
    void setUpVideo(int slot, bool first);
    void setUpAudio(int slot, bool first);
    void setUpCopy(int slot, bool first);
    void endPiece();
    void startStages();
    void stopStages();
    template <class Body> void runStage(Body body);
    void rethrowStageError();
    [[noreturn]] void stagesBroke();
    void logSummary();

    TaskContext t_;
    DecodeStage decode_{t_};
    FilterStage filter_{t_};
    EncodeStage encode_{t_};
    std::int64_t pieceStart_ = 0;

    std::thread filterThread_, encodeThread_;
    std::mutex stageMutex_;
    std::condition_variable pieceFiltered_;
    int piecesFiltered_ = 0;
    int piecesSent_ = 0;
    bool stageFailed_ = false;
    std::exception_ptr stageError_;
};

void TaskRun::parseOptions() {
    const TOutputOptions& opt = t_.opt;
    OutputPlan& plan = t_.plan;
    const std::string venc = translateEncoderName(opt.VideoEncoderName);
    const std::string aenc = translateEncoderName(opt.AudioEncoderName);
    plan.videoCopy = venc == "copy";
    plan.audioCopy = aenc == "copy";
    plan.videoEncoder = plan.videoCopy ? std::string() : venc;
    plan.audioEncoder = plan.audioCopy ? std::string() : aenc;
    plan.preset = translatePresetName(opt.VideoPresetName);
    if (!opt.FrameSizeText.empty() &&
        !parseFrameSize(opt.FrameSizeText, plan.pictureWidth, plan.pictureHeight))
        throw MediaError("Unusable picture size \"" + opt.FrameSizeText + "\"");
    plan.padTop = std::max(0, opt.PadTop);
    plan.padBottom = std::max(0, opt.PadBottom);
    plan.padLeft = std::max(0, opt.PadLeft);
    plan.padRight = std::max(0, opt.PadRight);
    if (!opt.FrameRateText.empty())
        plan.frameRate = parseFrameRate(opt.FrameRateText);
    else if (opt.TvNorm == 1)
        plan.frameRate = {25, 1};
    else if (opt.TvNorm == 2)
        plan.frameRate = {30000, 1001};
    if (!opt.AspectText.empty())
        plan.aspect = parseAspect(opt.AspectText);
    plan.seek = std::max<std::int64_t>(0, opt.SeekStart);
    plan.maxDuration = opt.MaxDuration;
    for (const auto& [name, value] : parseOptionLines(opt.ExtraOptionsText)) {
        int* target = name == "croptop"      ? &plan.cropTop
                      : name == "cropbottom" ? &plan.cropBottom
                      : name == "cropleft"   ? &plan.cropLeft
                      : name == "cropright"  ? &plan.cropRight
                                             : nullptr;
        if (!target) {
            t_.ctl.log("  ignored output option " + name + "=" + value);
            continue;
        }
        try {
            *target = std::max(0, std::stoi(value));
        } catch (const std::exception&) {
            throw MediaError("Unusable crop value " + name + "=" + value);
        }
    }
}

TaskResult TaskRun::run() {
    if (t_.inputs.empty())
        throw MediaError("The task has no input");
    if (t_.inputs.size() > 1 && !t_.opt.JoinInputs)
        throw MediaError("A task with several inputs must join them");
    parseOptions();
    t_.total = expectedDuration(t_.inputs, t_.opt);
    try {
        const std::size_t pieces = t_.opt.JoinInputs ? t_.inputs.size() : 1;
        for (std::size_t k = 0; k < pieces; ++k) {
            openPiece(k);
            if (k == 0) {
                logSummary();
                startStages();
            }
            if (!decode_.work()) {
                // What waits between the stages is dropped, as the decoders' and graphs' frames are.
                stopStages();
                rethrowStageError();
                decode_.closePiece();
                encode_.finish(true);
                return TaskResult::Stopped;
            }
            endPiece();
            if (decode_.allDone())
                break;
        }
        t_.filterQueue.close();
        if (filterThread_.joinable())
            filterThread_.join();
        if (encodeThread_.joinable())
            encodeThread_.join();
        rethrowStageError();
        encode_.finish(true);
        if (decode_.damaged() > 0)
            t_.ctl.log("  skipped " + std::to_string(decode_.damaged()) + " damaged packet(s)");
        // A cut-off source ends early: the output is sound but short, and the log says so.
        if (const std::int64_t reached = t_.currentTime();
            t_.total > 0 && reached < t_.total - std::max<std::int64_t>(t_.total / 10, 500000))
            t_.ctl.log("  the source ended at " + FormatTimeText(reached) + " of its stated " +
                       FormatTimeText(t_.total));
        t_.ctl.progress(t_.currentTime(), t_.total);
        return TaskResult::Finished;
    } catch (const StageCancelled&) {
        // The reading stage was refused by a stage that failed; that stage's error ends the task.
        stopStages();
        encode_.finish(false);
        rethrowStageError();
        throw MediaError("The conversion stopped unexpectedly");
    } catch (...) {
        stopStages();
        encode_.finish(false);
        throw;
    }
}

void TaskRun::openPiece(std::size_t k) {
    const std::array<int, SlotCount> chosen = decode_.open(k);
    if (k == 0) {
        OutputStream* s = t_.streams;
        s[VideoSlot].active = chosen[VideoSlot] >= 0;
        s[AudioSlot].active = chosen[AudioSlot] >= 0;
        s[VideoSlot].copy = t_.plan.videoCopy;
        s[AudioSlot].copy = t_.plan.audioCopy;
        s[SubtitleSlot].copy = true;
        encode_.openOutput();
        s[SubtitleSlot].active =
            chosen[SubtitleSlot] >= 0 &&
            avformat_query_codec(t_.oc->oformat,
                                 decode_.input()->streams[chosen[SubtitleSlot]]->codecpar->codec_id,
                                 FF_COMPLIANCE_NORMAL) > 0;
        if (!s[VideoSlot].active && !s[AudioSlot].active) {
            TaskInput facts = t_.inputs[k];
            noteStreams(decode_.input(), facts);
            const std::string missing = missingStreamText(facts, t_.opt);
            throw MediaError(missing.empty() ? "\"" + facts.Path + "\" gives no stream to write" : missing);
        }
    }
    decode_.attach(k, chosen, pieceStart_);
    for (int slot = 0; slot < SlotCount; ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!s.active)
            continue;
        if (!decode_.piece(slot).in) {
            t_.ctl.log("  input " + std::to_string(k + 1) + " has no " + av_get_media_type_string(s.type) +
                       " stream; the output has none there");
        } else if (s.copy) {
            setUpCopy(slot, k == 0);
        } else if (s.type == AVMEDIA_TYPE_VIDEO) {
            setUpVideo(slot, k == 0);
        } else {
            setUpAudio(slot, k == 0);
        }
    }
    if (k == 0)
        encode_.writeHeader();
}

void TaskRun::setUpVideo(int slot, bool first) {
    OutputStream& s = t_.streams[slot];
    const OutputPlan& plan = t_.plan;
    const AVCodecContext* dec = decode_.openDecoder(slot);
    const AVStream* in = decode_.piece(slot).in;
    if (first)
        s.encoder = findEncoder(plan.videoEncoder, AVMEDIA_TYPE_VIDEO, t_.oc.get(), t_.ctl);
    AVPixelFormat pixfmt = first ? choosePixelFormat(s.encoder, dec->pix_fmt) : s.enc->pix_fmt;
    VideoChainSettings chain;
    chain.sourceWidth = dec->width;
    chain.sourceHeight = dec->height;
    chain.fields = fieldOrderOf(in->codecpar->field_order);
    chain.orientation = streamOrientation(in);
    const int shownHeight = chain.orientation.swapsSides() ? dec->width : dec->height;
    // NTSC DV exists only in 4:1:1; the nearest format to a 4:2:0 source would be refused.
    const int frameHeight =
        (plan.pictureHeight > 0 ? plan.pictureHeight : shownHeight) + plan.padTop + plan.padBottom;
    if (first && s.encoder->id == AV_CODEC_ID_DVVIDEO && frameHeight == 480)
        pixfmt = AV_PIX_FMT_YUV411P;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixfmt);
    if (!desc)
        throw MediaError(std::string("No picture format suits the encoder ") + s.encoder->name);

    chain.cropTop = plan.cropTop;
    chain.cropBottom = plan.cropBottom;
    chain.cropLeft = plan.cropLeft;
    chain.cropRight = plan.cropRight;
    chain.padTop = plan.padTop;
    chain.padBottom = plan.padBottom;
    chain.padLeft = plan.padLeft;
    chain.padRight = plan.padRight;
    chain.padColour = t_.opt.PadColour;
    chain.displayAspect = plan.aspect;
    chain.pixelFormat = desc->name;
    chain.evenSize = desc->log2_chroma_w || desc->log2_chroma_h;
    const AVRational sourceRate = decode_.piece(slot).sourceRate;
    if (first) {
        chain.pictureWidth = plan.pictureWidth;
        chain.pictureHeight = plan.pictureHeight;
        AVRational rate = plan.frameRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = sourceRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        if (s.encoder->supported_framerates)
            rate =
                s.encoder->supported_framerates[av_find_nearest_q_idx(rate, s.encoder->supported_framerates)];
        chain.frameRate = rate;
    } else {
        // Later pieces of a join must match the encoder that is already running.
        chain.pictureWidth = s.enc->width - plan.padLeft - plan.padRight;
        chain.pictureHeight = s.enc->height - plan.padTop - plan.padBottom;
        chain.frameRate = s.enc->framerate;
        if (chain.displayAspect.num <= 0)
            chain.displayAspect =
                av_mul_q(s.enc->sample_aspect_ratio, AVRational{s.enc->width, s.enc->height});
    }
    filter_.setHook(slot, t_.opt.FrameHookOn && t_.ctl.hookWanted());
    VideoSource source;
    source.width = dec->width;
    source.height = dec->height;
    source.format = dec->pix_fmt;
    source.timeBase = in->time_base;
    source.sar = dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{0, 1};
    source.rate = sourceRate;
    filter_.buildVideo(slot, source, chain);
    if (!first)
        return;

    AVFilterContext* sink = filter_.piece(slot).sink;
    CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
    if (!enc)
        throw std::bad_alloc();
    enc->width = av_buffersink_get_w(sink);
    enc->height = av_buffersink_get_h(sink);
    enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
    enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(sink));
    enc->framerate = av_buffersink_get_frame_rate(sink);
    enc->time_base = av_inv_q(enc->framerate);
    if (t_.opt.VideoBitRate > 0)
        enc->bit_rate = t_.opt.VideoBitRate;
    enc->thread_count = 0;
    if (t_.oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!plan.preset.empty()) {
        if (av_opt_find(enc->priv_data, "preset", nullptr, 0, 0))
            check(av_opt_set(enc->priv_data, "preset", plan.preset.c_str(), 0), [&] {
                return std::string("The encoder ") + s.encoder->name + " has no preset \"" + plan.preset +
                       "\"";
            });
        else
            t_.ctl.log(std::string("  the encoder ") + s.encoder->name + " takes no preset; \"" +
                       plan.preset + "\" ignored");
    }
    check(avcodec_open2(enc.get(), s.encoder, nullptr), [&] {
        char what[256];
        std::snprintf(what, sizeof what, "The video encoder %s refused %dx%d at %d/%d fps", s.encoder->name,
                      enc->width, enc->height, enc->framerate.num, enc->framerate.den);
        return std::string(what);
    });
    s.enc = std::move(enc);

    s.out = avformat_new_stream(t_.oc.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
          "Could not describe the video stream");
    s.out->time_base = s.enc->time_base;
    s.out->avg_frame_rate = s.enc->framerate;
    s.out->sample_aspect_ratio = s.enc->sample_aspect_ratio;
    if (!t_.opt.VideoFourCC.empty()) {
        std::string tag = t_.opt.VideoFourCC + "    ";
        s.out->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
}

void TaskRun::setUpAudio(int slot, bool first) {
    OutputStream& s = t_.streams[slot];
    const AVCodecContext* dec = decode_.openDecoder(slot);
    const AVStream* in = decode_.piece(slot).in;
    if (first) {
        s.encoder = findEncoder(t_.plan.audioEncoder, AVMEDIA_TYPE_AUDIO, t_.oc.get(), t_.ctl);
        CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
        if (!enc)
            throw std::bad_alloc();
        enc->sample_fmt = chooseSampleFormat(s.encoder, dec->sample_fmt);
        enc->sample_rate = chooseSampleRate(s.encoder, t_.opt.AudioSampleRate > 0 ? t_.opt.AudioSampleRate
                                                                                  : dec->sample_rate);
        const int channels =
            t_.opt.AudioChannelCount > 0 ? t_.opt.AudioChannelCount : dec->ch_layout.nb_channels;
        chooseChannelLayout(s.encoder, dec->ch_layout, channels, &enc->ch_layout);
        enc->time_base = {1, enc->sample_rate};
        if (t_.opt.AudioBitRate > 0)
            enc->bit_rate = t_.opt.AudioBitRate;
        if (t_.oc->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(enc.get(), s.encoder, nullptr), [&] {
            char what[256];
            std::snprintf(what, sizeof what,
                          "The audio encoder %s refused %d Hz, %d channels, %" PRId64 " bit/s",
                          s.encoder->name, enc->sample_rate, enc->ch_layout.nb_channels, enc->bit_rate);
            return std::string(what);
        });
        s.enc = std::move(enc);
        s.out = avformat_new_stream(t_.oc.get(), nullptr);
        if (!s.out)
            throw std::bad_alloc();
        check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
              "Could not describe the audio stream");
        s.out->time_base = s.enc->time_base;
    }

    AudioChainSettings chain;
    chain.volume = t_.opt.AudioVolume;
    chain.sampleFormat = av_get_sample_fmt_name(s.enc->sample_fmt);
    chain.sampleRate = s.enc->sample_rate;
    chain.channelLayout = layoutName(s.enc->ch_layout);

    AVChannelLayout source{};
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&source, dec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&source, &dec->ch_layout);
    const std::string args =
        "time_base=" + ratioText(in->time_base) + ":sample_rate=" + std::to_string(dec->sample_rate) +
        ":sample_fmt=" + av_get_sample_fmt_name(dec->sample_fmt) + ":channel_layout=" + layoutName(source);
    av_channel_layout_uninit(&source);
    const bool fixedFrames =
        !(s.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.enc->frame_size > 0;
    filter_.buildAudio(slot, in->time_base, args, audioFilterChain(chain),
                       fixedFrames ? s.enc->frame_size : 0);
}

void TaskRun::setUpCopy(int slot, bool first) {
    OutputStream& s = t_.streams[slot];
    const AVStream* in = decode_.piece(slot).in;
    const AVCodecParameters* par = in->codecpar;
    if (!first) {
        if (par->codec_id != s.out->codecpar->codec_id)
            throw MediaError(std::string("Cannot join by copy: ") + avcodec_get_name(par->codec_id) +
                             " does not follow " + avcodec_get_name(s.out->codecpar->codec_id));
        // Copied packets cannot change picture size or sound format in mid-stream.
        const AVCodecParameters* o = s.out->codecpar;
        if (par->width != o->width || par->height != o->height || par->sample_rate != o->sample_rate ||
            par->ch_layout.nb_channels != o->ch_layout.nb_channels)
            throw MediaError(std::string("Cannot join by copy: the ") + av_get_media_type_string(s.type) +
                             " format changes between the inputs");
        return;
    }
    const AVOutputFormat* format = t_.oc->oformat;
    if (avformat_query_codec(format, par->codec_id, FF_COMPLIANCE_NORMAL) == 0)
        throw MediaError(std::string("The container ") + format->name + " cannot hold " +
                         avcodec_get_name(par->codec_id));
    s.out = avformat_new_stream(t_.oc.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_copy(s.out->codecpar, par), "Could not copy the stream description");
    s.out->codecpar->codec_tag = 0;
    if (s.type == AVMEDIA_TYPE_VIDEO && !t_.opt.VideoFourCC.empty()) {
        std::string tag = t_.opt.VideoFourCC + "    ";
        s.out->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
    s.out->time_base = in->time_base;
    s.out->avg_frame_rate = in->avg_frame_rate;
    s.out->r_frame_rate = in->r_frame_rate;
    s.out->sample_aspect_ratio = in->sample_aspect_ratio;
    s.out->disposition = in->disposition;
    if (const AVDictionaryEntry* lang = av_dict_get(in->metadata, "language", nullptr, 0))
        av_dict_set(&s.out->metadata, "language", lang->value, 0);
    if (s.type != AVMEDIA_TYPE_VIDEO)
        return;
    // Copied pictures are still stored as they were, so they keep what turns them upright.
    std::size_t size = 0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        std::uint8_t* copy = av_stream_new_side_data(s.out, AV_PKT_DATA_DISPLAYMATRIX, size);
        if (!copy)
            throw std::bad_alloc();
        std::copy(matrix, matrix + size, copy);
    }
    if (const AVDictionaryEntry* rotate = av_dict_get(in->metadata, "rotate", nullptr, 0))
        av_dict_set(&s.out->metadata, "rotate", rotate->value, 0);
}

void TaskRun::endPiece() {
    decode_.finishPiece();
    // The next piece's offset needs this one's end, known once its frames have left the graphs.
    bool failed = false;
    {
        std::unique_lock lock(stageMutex_);
        const int wanted = ++piecesSent_;
        pieceFiltered_.wait(lock, [&] { return stageFailed_ || piecesFiltered_ == wanted; });
        failed = stageFailed_;
    }
    if (failed)
        stagesBroke();
    // The next piece starts where this one's picture ends: audio overhangs by its codec's last block,
    // which must not open a gap in the picture. A clearly longer sound track still counts.
    const OutputStream& video = t_.streams[VideoSlot];
    std::int64_t end = pieceStart_;
    for (const OutputStream& s : t_.streams)
        if (s.active)
            end = std::max(end, s.endTime.load());
    if (video.active && decode_.piece(VideoSlot).in && end - video.endTime < kOverhang)
        end = video.endTime;
    pieceStart_ = end;
    decode_.closePiece();
    filter_.closePiece();
}

void TaskRun::startStages() {
    filterThread_ = std::thread([this] {
        runStage([this] {
            while (std::optional<FilterItem> item = t_.filterQueue.pop()) {
                t_.ctl.proceed();
                filter_.work(*item);
            }
            t_.encodeQueue.close();
        });
    });
    encodeThread_ = std::thread([this] {
        runStage([this] {
            while (std::optional<EncodeItem> item = t_.encodeQueue.pop()) {
                t_.ctl.proceed();
                encode_.work(*item);
            }
        });
    });
}

// Ends both stages at once, dropping the frames between them.
void TaskRun::stopStages() {
    t_.filterQueue.cancel();
    t_.encodeQueue.cancel();
    if (filterThread_.joinable())
        filterThread_.join();
    if (encodeThread_.joinable())
        encodeThread_.join();
}

template <class Body> void TaskRun::runStage(Body body) {
    stageThread = true;
    try {
        body();
        return;
    } catch (const StageCancelled&) {
    } catch (...) {
        std::lock_guard lock(stageMutex_);
        if (!stageError_)
            stageError_ = std::current_exception();
    }
    {
        std::lock_guard lock(stageMutex_);
        stageFailed_ = true;
    }
    pieceFiltered_.notify_all();
    t_.filterQueue.cancel();
    t_.encodeQueue.cancel();
}

void TaskRun::rethrowStageError() {
    std::exception_ptr error;
    {
        std::lock_guard lock(stageMutex_);
        error = stageError_;
    }
    if (error)
        std::rethrow_exception(error);
}

// On the task's thread, when a stage has failed: its error ends the task.
void TaskRun::stagesBroke() {
    stopStages();
    rethrowStageError();
    throw MediaError("The conversion stopped unexpectedly");
}

void TaskRun::logSummary() {
    const TOutputOptions& opt = t_.opt;
    std::string t = "Task " + std::to_string(t_.index) + " configuration:\n";
    for (std::size_t k = 0; k < t_.inputs.size(); ++k) {
        const TaskInput& in = t_.inputs[k];
        t += "  input " + std::to_string(k + 1) + "/" + std::to_string(t_.inputs.size()) + ": " + in.Path +
             " (" + FormatTimeText(in.Duration) + ")";
        if (in.Options.SeekStart > 0)
            t += ", fast seek to " + seconds(in.Options.SeekStart);
        t += "\n";
    }
    t += "  output: " + opt.OutputPath + " (container " + t_.oc->oformat->name + ")";
    if (opt.JoinInputs)
        t += ", inputs joined";
    t += "\n";
    for (int slot = 0; slot < SlotCount; ++slot) {
        const OutputStream& s = t_.streams[slot];
        const AVStream* in = decode_.piece(slot).in;
        if (!s.active || !in)
            continue;
        const PieceGraphs& graphs = filter_.piece(slot);
        const char* kind = av_get_media_type_string(s.type);
        t += std::string("  ") + kind + ": " + avcodec_get_name(in->codecpar->codec_id);
        if (s.copy) {
            t += " copied\n";
            continue;
        }
        const AVCodecContext* e = s.enc.get();
        t += std::string(" -> ") + s.encoder->name;
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            t += " " + std::to_string(e->width) + "x" + std::to_string(e->height) + " at " +
                 ratioText(e->framerate) + " fps";
            if (!t_.plan.preset.empty())
                t += ", preset " + t_.plan.preset;
            if (filter_.hook(slot).on)
                t += ", frame hook";
            if (graphs.chain.fields != FieldOrder::Progressive)
                t += std::string(", interlaced source (") + fieldOrderText(graphs.chain.fields) +
                     ") deinterlaced";
            if (!graphs.chain.orientation.upright())
                t += ", source " + describeOrientation(graphs.chain.orientation) + " to show upright";
        } else {
            t += " " + std::to_string(e->sample_rate) + " Hz " + layoutName(e->ch_layout);
        }
        t += ", " + (e->bit_rate > 0 ? std::to_string(e->bit_rate) + " bit/s" : std::string("default rate"));
        t += ", filters " +
             (graphs.hookGraph ? graphs.hookFilters + " before the frame hook, " : std::string()) +
             graphs.filters + "\n";
    }
    if (t_.plan.seek > 0 || t_.plan.maxDuration >= 0)
        t += "  clip: start " + seconds(t_.plan.seek) + " (exact), length " +
             (t_.plan.maxDuration >= 0 ? seconds(t_.plan.maxDuration) : std::string("to the end")) + "\n";
    t += "  expected length " + FormatTimeText(t_.total) + "\n";
    t_.ctl.log(t);
}

} // namespace

InputContextPtr openInputFile(const std::string& path, const std::string& format) {
    const AVInputFormat* forced = nullptr;
    if (!format.empty()) {
        forced = av_find_input_format(format.c_str());
        if (!forced)
            throw MediaError("Unknown input format \"" + format + "\"");
    }
    if (path.empty())
        throw MediaError("No input file given");
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), forced, nullptr),
          [&] { return "Could not open \"" + path + "\""; });
    InputContextPtr ic(raw);
    check(avformat_find_stream_info(raw, nullptr), [&] { return "Could not analyse \"" + path + "\""; });
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVMediaType type = raw->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            return ic;
    }
    throw MediaError("\"" + path + "\" holds no audio or video stream");
}

void noteStreams(const AVFormatContext* ic, TaskInput& input) {
    input.HasVideo = input.HasAudio = false;
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            !input.HasVideo) {
            input.HasVideo = true;
            input.VideoShape = {int(par->codec_id), par->width, par->height, 0, 0};
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && !input.HasAudio) {
            input.HasAudio = true;
            input.AudioShape = {int(par->codec_id), 0, 0, par->sample_rate, par->ch_layout.nb_channels};
        }
    }
}

std::string joinByCopyText(const std::vector<TaskInput>& inputs, const TOutputOptions& output) {
    if (!output.JoinInputs || inputs.size() < 2)
        return {};
    const bool videoCopy = !output.NoVideo && output.VideoEncoderName == "copy";
    const bool audioCopy = output.AudioEncoderName == "copy";
    const TaskInput& first = inputs.front();
    for (std::size_t k = 1; k < inputs.size(); ++k) {
        const TaskInput& in = inputs[k];
        std::string what;
        if (videoCopy && (in.HasVideo != first.HasVideo || !(in.VideoShape == first.VideoShape)))
            what = "picture";
        else if (audioCopy && (in.HasAudio != first.HasAudio || !(in.AudioShape == first.AudioShape)))
            what = "sound";
        if (!what.empty())
            return "Cannot join by copy: the " + what + " of \"" +
                   std::filesystem::path(in.Path).filename().string() + "\" differs from that of \"" +
                   std::filesystem::path(first.Path).filename().string() + "\"";
    }
    return {};
}

std::string missingStreamText(const TaskInput& input, const TOutputOptions& output) {
    bool videoOff = output.NoVideo, audioOff = false;
    for (const auto& [name, value] : parseOptionLines(input.Options.ExtraOptionsText)) {
        if (name == "vn")
            videoOff = videoOff || value != "0";
        else if (name == "an")
            audioOff = value != "0";
    }
    if ((input.HasVideo && !videoOff) || (input.HasAudio && !audioOff))
        return {};
    const std::string name = "\"" + std::filesystem::path(input.Path).filename().string() + "\"";
    if (input.HasVideo && !input.HasAudio)
        return name + " has no sound to convert with an audio profile";
    if (input.HasAudio && !input.HasVideo)
        return name + " has no picture to convert, and its sound is left out";
    if (input.HasVideo && input.HasAudio)
        return name + ": both its picture and its sound are left out";
    return name + " holds no audio or video stream";
}

std::int64_t expectedDuration(const std::vector<TaskInput>& inputs, const TOutputOptions& output) {
    const std::size_t n = output.JoinInputs ? inputs.size() : std::min<std::size_t>(1, inputs.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += std::max<std::int64_t>(0, inputs[i].Duration -
                                               std::max<std::int64_t>(0, inputs[i].Options.SeekStart));
    total = std::max<std::int64_t>(0, total - std::max<std::int64_t>(0, output.SeekStart));
    if (output.MaxDuration >= 0)
        total = std::min(total, output.MaxDuration);
    return total;
}

bool onStageThread() {
    return stageThread;
}

TaskResult runTask(int taskIndex, const std::vector<TaskInput>& inputs, const TOutputOptions& output,
                   TaskControl& control) {
    TaskRun run(taskIndex, inputs, output, control);
    return run.run();
}

} // namespace media
