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
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <filesystem>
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

// What a stream keeps of one input; a joined input starts from a fresh one.
struct PieceState {
    AVStream* in = nullptr;
    CodecContextPtr dec;
    FilterGraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    // Time base of the frames the graph takes.
    AVRational graphTimeBase{0, 1};
    // What the input's pictures need: deinterlacing, turning upright, and the output's steps.
    VideoChainSettings chain;
    std::string filters;
    // Frame rate the input claims, fixed when it is opened.
    AVRational sourceRate{0, 1};
    // Sound of a joined piece that starts before this ends overlaps the previous piece.
    std::int64_t joinFloor = 0;
    // The first picture of the input has been looked at for interlacing.
    bool fieldsChecked = false;
    // With a frame hook, a picture to deinterlace or turn goes through a graph of its own first, so the
    // hook sees it as it is shown.
    FilterGraphPtr hookGraph;
    AVFilterContext* hookSrc = nullptr;
    AVFilterContext* hookSink = nullptr;
    std::string hookFilters;
    std::int64_t nextPts = AV_NOPTS_VALUE;
    // End of the last frame given to the graph, in its source time base: the graph's end time.
    std::int64_t sourceEnd = AV_NOPTS_VALUE;
    // A copied picture stream has reached its first key picture.
    bool started = false;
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

// One output stream: the encoder of transcode.c's stream context, or a copy, for the whole output; the
// current input's decoder and graphs; the frame hook.
struct StreamContext {
    AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
    bool active = false;
    bool copy = false;
    const AVCodec* encoder = nullptr;
    CodecContextPtr enc;
    AVStream* out = nullptr;
    // End of what the output holds so far; written by the stage that finishes the stream's frames and
    // read for progress and joins.
    std::atomic<std::int64_t> endTime{0};
    std::int64_t lastDts = AV_NOPTS_VALUE;
    bool done = false;
    SwsPtr previewSws;
    PieceState piece;
    HookState hook;
};

// What the reading stage hands the filter stage.
struct FilterItem {
    enum class Kind { Frame, StreamEnd, PieceEnd };
    Kind kind = Kind::Frame;
    StreamContext* stream = nullptr;
    FramePtr frame;
    // Where the frame falls in the output, for the frame hook.
    std::int64_t outputTime = 0;
};

// What the filter and reading stages hand the encoding stage: a frame to encode or a copied packet.
struct EncodeItem {
    StreamContext* stream = nullptr;
    FramePtr frame;
    PacketPtr packet;
    // For the preview picture: the frame's output time and the frame hook's count at that point.
    std::int64_t time = 0;
    std::int64_t number = 0;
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

class TaskRun {
public:
    TaskRun(int index, const std::vector<TaskInput>& inputs, const TOutputOptions& options,
            TaskControl& control)
        : index_(index), inputs_(inputs), opt_(options), ctl_(control) {
        video_.type = AVMEDIA_TYPE_VIDEO;
        audio_.type = AVMEDIA_TYPE_AUDIO;
        subtitle_.type = AVMEDIA_TYPE_SUBTITLE;
    }

    TaskResult run();

private:
    void parseOptions();
    void openSegment(std::size_t k);
    void openOutputFile();
    void setUpVideo(StreamContext& s, bool first);
    void setUpAudio(StreamContext& s, bool first);
    void setUpCopy(StreamContext& s, bool first);
    void openDecoder(StreamContext& s);
    void buildVideoGraphs(StreamContext& s);
    void checkFields(StreamContext& s, const AVFrame* frame);
    bool readSegment();
    void handlePacket(StreamContext& s, AVPacket* pkt);
    void copyPacket(StreamContext& s, AVPacket* pkt);
    void decodePacket(StreamContext& s, AVPacket* pkt);
    void sendFrame(StreamContext& s, AVFrame* frame);
    void filterDecoded(StreamContext& s, AVFrame* frame, std::int64_t outputTime);
    FramePtr hookFrame(StreamContext& s, AVFrame* decoded, std::int64_t outputTime);
    FramePtr hookBuffer(StreamContext& s, int width, int height);
    bool callHook(StreamContext& s, AVFrame* rgb, std::int64_t outputTime);
    void hookThroughGraph(StreamContext& s, AVFrame* frame);
    void filterEncodeWriteFrame(StreamContext& s, AVFrame* frame);
    void encodeWriteFrame(StreamContext& s, AVFrame* frame);
    void sendPreview(StreamContext& s, const AVFrame* frame, std::int64_t time, std::int64_t number);
    std::int64_t toOutputTime(std::int64_t sourceTime) const;
    std::int64_t fromOutputTime(std::int64_t outputTime) const;
    std::int64_t outputShift(AVRational timeBase) const;
    void startStages();
    void stopStages();
    void runStage(void (TaskRun::*body)());
    void filterStage();
    void encodeStage();
    void toFilter(FilterItem item);
    void toEncoder(EncodeItem item);
    [[noreturn]] void stagesBroke();
    void rethrowStageError();
    void finishOutput(bool flush);
    void endSegment();
    bool allDone() const;
    std::int64_t currentTime() const;
    void logSummary();
    void reportDamage(const StreamContext& s, int code);

    StreamContext* streams_[3] = {&video_, &audio_, &subtitle_};

    int index_;
    const std::vector<TaskInput>& inputs_;
    const TOutputOptions& opt_;
    TaskControl& ctl_;
    OutputPlan plan_;
    OutputContextPtr oc_;
    bool headerWritten_ = false;
    StreamContext video_, audio_, subtitle_;
    InputContextPtr ic_;
    std::vector<StreamContext*> byIndex_;
    std::int64_t base_ = 0;
    bool baseKnown_ = true;
    StreamContext* primary_ = nullptr;
    std::vector<PacketPtr> held_;
    std::int64_t dropBefore_ = 0;
    std::int64_t segOffset_ = 0;
    std::int64_t total_ = 0;
    int damaged_ = 0;
    FramePtr frame_ = makeFrame();
    FramePtr upright_ = makeFrame();
    PacketPtr packet_ = makePacket();
    PacketPtr encoded_ = makePacket();

    // Reading and decoding run on the task's thread; filtering (with the frame hook) and encoding (with the
    // preview and the muxer) on threads of their own.
    StageQueue<FilterItem> filterQueue_{kStageFrames};
    StageQueue<EncodeItem> encodeQueue_{kStageFrames};
    std::thread filterThread_, encodeThread_;
    std::mutex stageMutex_;
    std::condition_variable pieceFiltered_;
    int piecesFiltered_ = 0;
    int piecesSent_ = 0;
    bool stageFailed_ = false;
    std::exception_ptr stageError_;

public:
    ~TaskRun() { stopStages(); }
};

thread_local bool stageThread = false;

// Thrown inside a stage whose neighbour has given up; the neighbour's error is the one reported.
struct StageCancelled {};

void TaskRun::parseOptions() {
    const std::string venc = translateEncoderName(opt_.VideoEncoderName);
    const std::string aenc = translateEncoderName(opt_.AudioEncoderName);
    plan_.videoCopy = venc == "copy";
    plan_.audioCopy = aenc == "copy";
    plan_.videoEncoder = plan_.videoCopy ? std::string() : venc;
    plan_.audioEncoder = plan_.audioCopy ? std::string() : aenc;
    plan_.preset = translatePresetName(opt_.VideoPresetName);
    if (!opt_.FrameSizeText.empty() &&
        !parseFrameSize(opt_.FrameSizeText, plan_.pictureWidth, plan_.pictureHeight))
        throw MediaError("Unusable picture size \"" + opt_.FrameSizeText + "\"");
    plan_.padTop = std::max(0, opt_.PadTop);
    plan_.padBottom = std::max(0, opt_.PadBottom);
    plan_.padLeft = std::max(0, opt_.PadLeft);
    plan_.padRight = std::max(0, opt_.PadRight);
    if (!opt_.FrameRateText.empty())
        plan_.frameRate = parseFrameRate(opt_.FrameRateText);
    else if (opt_.TvNorm == 1)
        plan_.frameRate = {25, 1};
    else if (opt_.TvNorm == 2)
        plan_.frameRate = {30000, 1001};
    if (!opt_.AspectText.empty())
        plan_.aspect = parseAspect(opt_.AspectText);
    plan_.seek = std::max<std::int64_t>(0, opt_.SeekStart);
    plan_.maxDuration = opt_.MaxDuration;
    for (const auto& [name, value] : parseOptionLines(opt_.ExtraOptionsText)) {
        int* target = name == "croptop"      ? &plan_.cropTop
                      : name == "cropbottom" ? &plan_.cropBottom
                      : name == "cropleft"   ? &plan_.cropLeft
                      : name == "cropright"  ? &plan_.cropRight
                                             : nullptr;
        if (!target) {
            ctl_.log("  ignored output option " + name + "=" + value);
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
    if (inputs_.empty())
        throw MediaError("The task has no input");
    if (inputs_.size() > 1 && !opt_.JoinInputs)
        throw MediaError("A task with several inputs must join them");
    parseOptions();
    total_ = expectedDuration(inputs_, opt_);
    try {
        const std::size_t segments = opt_.JoinInputs ? inputs_.size() : 1;
        for (std::size_t k = 0; k < segments; ++k) {
            openSegment(k);
            if (k == 0) {
                logSummary();
                startStages();
            }
            if (!readSegment()) {
                // What waits between the stages is dropped, as the decoders' and graphs' frames are.
                stopStages();
                rethrowStageError();
                ic_.reset();
                finishOutput(true);
                return TaskResult::Stopped;
            }
            endSegment();
            if (allDone())
                break;
        }
        filterQueue_.close();
        if (filterThread_.joinable())
            filterThread_.join();
        if (encodeThread_.joinable())
            encodeThread_.join();
        rethrowStageError();
        finishOutput(true);
        if (damaged_ > 0)
            ctl_.log("  skipped " + std::to_string(damaged_) + " damaged packet(s)");
        // A cut-off source ends early: the output is sound but short, and the log says so.
        if (const std::int64_t reached = currentTime();
            total_ > 0 && reached < total_ - std::max<std::int64_t>(total_ / 10, 500000))
            ctl_.log("  the source ended at " + FormatTimeText(reached) + " of its stated " +
                     FormatTimeText(total_));
        ctl_.progress(currentTime(), total_);
        return TaskResult::Finished;
    } catch (...) {
        stopStages();
        finishOutput(false);
        throw;
    }
}

// The one way an output ends: the encoders give up what they hold, and the trailer makes the file
// playable. Without flush (after a failure) the trailer is written as far as it goes, and only once.
void TaskRun::finishOutput(bool flush) {
    if (!headerWritten_)
        return;
    if (flush) {
        for (StreamContext* s : streams_)
            if (s->active && !s->copy && s->enc)
                encodeWriteFrame(*s, nullptr);
    }
    headerWritten_ = false;
    if (flush)
        check(av_write_trailer(oc_.get()), "Could not finish the output file");
    else
        av_write_trailer(oc_.get());
}

void TaskRun::startStages() {
    filterThread_ = std::thread([this] { runStage(&TaskRun::filterStage); });
    encodeThread_ = std::thread([this] { runStage(&TaskRun::encodeStage); });
}

// Ends both stages at once, dropping the frames between them.
void TaskRun::stopStages() {
    filterQueue_.cancel();
    encodeQueue_.cancel();
    if (filterThread_.joinable())
        filterThread_.join();
    if (encodeThread_.joinable())
        encodeThread_.join();
}

void TaskRun::runStage(void (TaskRun::*body)()) {
    stageThread = true;
    try {
        (this->*body)();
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
    filterQueue_.cancel();
    encodeQueue_.cancel();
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

// On the task's thread, when a queue refuses: a stage has failed, and its error ends the task.
void TaskRun::stagesBroke() {
    stopStages();
    rethrowStageError();
    throw MediaError("The conversion stopped unexpectedly");
}

void TaskRun::toFilter(FilterItem item) {
    if (!filterQueue_.push(std::move(item)))
        stagesBroke();
}

// On the filter stage's thread; the reading stage hands copied packets on by itself.
void TaskRun::toEncoder(EncodeItem item) {
    if (!encodeQueue_.push(std::move(item)))
        throw StageCancelled();
}

// The stages hold still while the task is paused, so no frame hook or preview runs then. A stop is the
// reading stage's to act on.
void TaskRun::filterStage() {
    while (std::optional<FilterItem> item = filterQueue_.pop()) {
        ctl_.proceed();
        switch (item->kind) {
        case FilterItem::Kind::Frame:
            filterDecoded(*item->stream, item->frame.get(), item->outputTime);
            break;
        case FilterItem::Kind::StreamEnd:
            if (item->stream->piece.hookGraph)
                hookThroughGraph(*item->stream, nullptr);
            filterEncodeWriteFrame(*item->stream, nullptr);
            break;
        case FilterItem::Kind::PieceEnd: {
            std::lock_guard lock(stageMutex_);
            ++piecesFiltered_;
            pieceFiltered_.notify_all();
            break;
        }
        }
    }
    encodeQueue_.close();
}

void TaskRun::encodeStage() {
    while (std::optional<EncodeItem> item = encodeQueue_.pop()) {
        ctl_.proceed();
        StreamContext& s = *item->stream;
        if (item->packet) {
            check(av_interleaved_write_frame(oc_.get(), item->packet.get()),
                  [&] { return "Could not write to \"" + opt_.OutputPath + "\""; });
            continue;
        }
        if (s.type == AVMEDIA_TYPE_VIDEO && ctl_.previewWanted())
            sendPreview(s, item->frame.get(), item->time, item->number);
        encodeWriteFrame(s, item->frame.get());
    }
}

void TaskRun::openSegment(std::size_t k) {
    const TaskInput& input = inputs_[k];
    ic_ = openInputFile(input.Path, input.Options.InputFormat);
    bool noVideo = opt_.NoVideo, noAudio = false, noSubtitles = opt_.NoSubtitles;
    for (const auto& [name, value] : parseOptionLines(input.Options.ExtraOptionsText)) {
        const bool on = value != "0";
        if (name == "vn")
            noVideo = noVideo || on;
        else if (name == "an")
            noAudio = on;
        else if (name == "sn")
            noSubtitles = noSubtitles || on;
        else
            ctl_.log("  ignored input option " + name + "=" + value);
    }

    int v = -1, a = -1, s = -1;
    for (unsigned i = 0; i < ic_->nb_streams; ++i) {
        const AVStream* st = ic_->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && v < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            !noVideo)
            v = int(i);
        else if (type == AVMEDIA_TYPE_SUBTITLE && s < 0 && !noSubtitles)
            s = int(i);
    }
    if (!noAudio)
        a = av_find_best_stream(ic_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (a < 0)
        a = -1;
    if (k == 0) {
        video_.active = v >= 0;
        audio_.active = a >= 0;
        video_.copy = plan_.videoCopy;
        audio_.copy = plan_.audioCopy;
        subtitle_.copy = true;
        openOutputFile();
        subtitle_.active = s >= 0 && avformat_query_codec(oc_->oformat, ic_->streams[s]->codecpar->codec_id,
                                                          FF_COMPLIANCE_NORMAL) > 0;
        if (!video_.active && !audio_.active) {
            TaskInput facts = input;
            noteStreams(ic_.get(), facts);
            const std::string missing = missingStreamText(facts, opt_);
            throw MediaError(missing.empty() ? "\"" + input.Path + "\" gives no stream to write" : missing);
        }
    }

    byIndex_.assign(ic_->nb_streams, nullptr);
    const int chosen[3] = {v, a, s};
    for (int i = 0; i < 3; ++i) {
        StreamContext& sc = *streams_[i];
        sc.piece = {};
        sc.piece.joinFloor = sc.endTime;
        if (sc.active && chosen[i] >= 0) {
            sc.piece.in = ic_->streams[chosen[i]];
            sc.piece.sourceRate = av_guess_frame_rate(ic_.get(), sc.piece.in, nullptr);
            byIndex_[chosen[i]] = &sc;
        }
    }

    const std::int64_t start = ic_->start_time == AV_NOPTS_VALUE ? 0 : ic_->start_time;
    dropBefore_ = k == 0 ? plan_.seek : 0;
    held_.clear();
    if (input.Options.SeekStart > 0) {
        // Fast seek: start at the key frame before the position, and measure time from there.
        const std::int64_t target = start + input.Options.SeekStart;
        check(avformat_seek_file(ic_.get(), -1, INT64_MIN, target, target, 0),
              [&] { return "Could not seek in \"" + input.Path + "\""; });
        baseKnown_ = false;
        base_ = target;
        primary_ = video_.piece.in ? &video_ : &audio_;
    } else {
        base_ = start;
        baseKnown_ = true;
        // Exact seek: jump near the position, then decode and drop what lies before it.
        if (dropBefore_ > 0 &&
            avformat_seek_file(ic_.get(), -1, INT64_MIN, start + dropBefore_, start + dropBefore_, 0) < 0)
            ctl_.log("  could not seek, decoding from the start");
    }

    for (StreamContext* sc : streams_) {
        if (!sc->active)
            continue;
        if (!sc->piece.in) {
            ctl_.log("  input " + std::to_string(k + 1) + " has no " + av_get_media_type_string(sc->type) +
                     " stream; the output has none there");
        } else if (sc->copy) {
            setUpCopy(*sc, k == 0);
        } else if (sc->type == AVMEDIA_TYPE_VIDEO) {
            setUpVideo(*sc, k == 0);
        } else {
            setUpAudio(*sc, k == 0);
        }
    }

    if (k == 0) {
        if (!(oc_->oformat->flags & AVFMT_NOFILE))
            check(avio_open(&oc_->pb, opt_.OutputPath.c_str(), AVIO_FLAG_WRITE),
                  [&] { return "Could not write \"" + opt_.OutputPath + "\""; });
        check(avformat_write_header(oc_.get(), nullptr), "Could not start the output file");
        headerWritten_ = true;
    }
}

void TaskRun::openOutputFile() {
    AVFormatContext* raw = nullptr;
    const char* container = opt_.ContainerFormat.empty() ? nullptr : opt_.ContainerFormat.c_str();
    const int ret = avformat_alloc_output_context2(&raw, nullptr, container, opt_.OutputPath.c_str());
    if (ret < 0 || !raw)
        throw MediaError(container ? "Unknown container \"" + opt_.ContainerFormat + "\""
                                   : "No container is known for \"" + opt_.OutputPath + "\"",
                         ret);
    oc_.reset(raw);
}

void TaskRun::openDecoder(StreamContext& s) {
    const AVCodec* codec = avcodec_find_decoder(s.piece.in->codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("No decoder for ") + avcodec_get_name(s.piece.in->codecpar->codec_id));
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec)
        throw std::bad_alloc();
    check(avcodec_parameters_to_context(dec.get(), s.piece.in->codecpar), "Could not set up the decoder");
    dec->pkt_timebase = s.piece.in->time_base;
    // Every core: frame and slice threads as the codec offers them.
    dec->thread_count = 0;
    dec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (s.type == AVMEDIA_TYPE_VIDEO)
        dec->framerate = s.piece.sourceRate;
    check(avcodec_open2(dec.get(), codec, nullptr),
          [&] { return std::string("Could not open the decoder ") + codec->name; });
    s.piece.dec = std::move(dec);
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

void TaskRun::setUpVideo(StreamContext& s, bool first) {
    openDecoder(s);
    const AVCodecContext* dec = s.piece.dec.get();
    if (first)
        s.encoder = findEncoder(plan_.videoEncoder, AVMEDIA_TYPE_VIDEO, oc_.get(), ctl_);
    AVPixelFormat pixfmt = first ? choosePixelFormat(s.encoder, dec->pix_fmt) : s.enc->pix_fmt;
    VideoChainSettings chain;
    chain.sourceWidth = dec->width;
    chain.sourceHeight = dec->height;
    chain.fields = fieldOrderOf(s.piece.in->codecpar->field_order);
    chain.orientation = streamOrientation(s.piece.in);
    const int shownHeight = chain.orientation.swapsSides() ? dec->width : dec->height;
    // NTSC DV exists only in 4:1:1; the nearest format to a 4:2:0 source would be refused.
    const int frameHeight =
        (plan_.pictureHeight > 0 ? plan_.pictureHeight : shownHeight) + plan_.padTop + plan_.padBottom;
    if (first && s.encoder->id == AV_CODEC_ID_DVVIDEO && frameHeight == 480)
        pixfmt = AV_PIX_FMT_YUV411P;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixfmt);
    if (!desc)
        throw MediaError(std::string("No picture format suits the encoder ") + s.encoder->name);

    chain.cropTop = plan_.cropTop;
    chain.cropBottom = plan_.cropBottom;
    chain.cropLeft = plan_.cropLeft;
    chain.cropRight = plan_.cropRight;
    chain.padTop = plan_.padTop;
    chain.padBottom = plan_.padBottom;
    chain.padLeft = plan_.padLeft;
    chain.padRight = plan_.padRight;
    chain.padColour = opt_.PadColour;
    chain.displayAspect = plan_.aspect;
    chain.pixelFormat = desc->name;
    chain.evenSize = desc->log2_chroma_w || desc->log2_chroma_h;
    if (first) {
        chain.pictureWidth = plan_.pictureWidth;
        chain.pictureHeight = plan_.pictureHeight;
        AVRational rate = plan_.frameRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = s.piece.sourceRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        if (s.encoder->supported_framerates)
            rate =
                s.encoder->supported_framerates[av_find_nearest_q_idx(rate, s.encoder->supported_framerates)];
        chain.frameRate = rate;
    } else {
        // Later pieces of a join must match the encoder that is already running.
        chain.pictureWidth = s.enc->width - plan_.padLeft - plan_.padRight;
        chain.pictureHeight = s.enc->height - plan_.padTop - plan_.padBottom;
        chain.frameRate = s.enc->framerate;
        if (chain.displayAspect.num <= 0)
            chain.displayAspect =
                av_mul_q(s.enc->sample_aspect_ratio, AVRational{s.enc->width, s.enc->height});
    }
    s.hook.on = opt_.FrameHookOn && ctl_.hookWanted();
    s.piece.chain = chain;
    buildVideoGraphs(s);
    if (!first)
        return;

    CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
    if (!enc)
        throw std::bad_alloc();
    enc->width = av_buffersink_get_w(s.piece.sink);
    enc->height = av_buffersink_get_h(s.piece.sink);
    enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(s.piece.sink);
    enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(s.piece.sink));
    enc->framerate = av_buffersink_get_frame_rate(s.piece.sink);
    enc->time_base = av_inv_q(enc->framerate);
    if (opt_.VideoBitRate > 0)
        enc->bit_rate = opt_.VideoBitRate;
    enc->thread_count = 0;
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!plan_.preset.empty()) {
        if (av_opt_find(enc->priv_data, "preset", nullptr, 0, 0))
            check(av_opt_set(enc->priv_data, "preset", plan_.preset.c_str(), 0), [&] {
                return std::string("The encoder ") + s.encoder->name + " has no preset \"" + plan_.preset +
                       "\"";
            });
        else
            ctl_.log(std::string("  the encoder ") + s.encoder->name + " takes no preset; \"" + plan_.preset +
                     "\" ignored");
    }
    check(avcodec_open2(enc.get(), s.encoder, nullptr), [&] {
        char what[256];
        std::snprintf(what, sizeof what, "The video encoder %s refused %dx%d at %d/%d fps", s.encoder->name,
                      enc->width, enc->height, enc->framerate.num, enc->framerate.den);
        return std::string(what);
    });
    s.enc = std::move(enc);

    s.out = avformat_new_stream(oc_.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
          "Could not describe the video stream");
    s.out->time_base = s.enc->time_base;
    s.out->avg_frame_rate = s.enc->framerate;
    s.out->sample_aspect_ratio = s.enc->sample_aspect_ratio;
    if (!opt_.VideoFourCC.empty()) {
        std::string tag = opt_.VideoFourCC + "    ";
        s.out->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
}

void TaskRun::buildVideoGraphs(StreamContext& s) {
    const AVCodecContext* dec = s.piece.dec.get();
    AVRational sar = dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{0, 1};
    AVRational rate = s.piece.sourceRate;
    AVRational timeBase = s.piece.in->time_base;
    VideoChainSettings chain = s.piece.chain;
    const std::string upright = uprightFilterChain(chain.fields, chain.orientation);
    s.piece.hookGraph.reset();
    s.piece.hookSrc = s.piece.hookSink = nullptr;
    s.piece.hookFilters.clear();
    if (s.hook.on && !upright.empty()) {
        s.piece.hookFilters = upright + ",format=pix_fmts=rgb24";
        buildGraph(s.piece.hookGraph, s.piece.hookSrc, s.piece.hookSink, "buffer",
                   videoSourceArgs(dec->width, dec->height, dec->pix_fmt, timeBase, sar, rate), "buffersink",
                   s.piece.hookFilters);
        chain.sourceWidth = av_buffersink_get_w(s.piece.hookSink);
        chain.sourceHeight = av_buffersink_get_h(s.piece.hookSink);
        chain.fields = FieldOrder::Progressive;
        chain.orientation = {};
        timeBase = av_buffersink_get_time_base(s.piece.hookSink);
        sar = av_buffersink_get_sample_aspect_ratio(s.piece.hookSink);
        rate = av_buffersink_get_frame_rate(s.piece.hookSink);
    }
    s.piece.filters = videoFilterChain(chain);
    s.piece.graphTimeBase = timeBase;
    const AVPixelFormat format = s.hook.on ? AV_PIX_FMT_RGB24 : dec->pix_fmt;
    buildGraph(s.piece.graph, s.piece.src, s.piece.sink, "buffer",
               videoSourceArgs(chain.sourceWidth, chain.sourceHeight, format, timeBase, sar, rate),
               "buffersink", s.piece.filters);
}

// Some files say nothing of their fields (DV, MPEG-4 in AVI) while the decoder marks every picture.
void TaskRun::checkFields(StreamContext& s, const AVFrame* frame) {
    s.piece.fieldsChecked = true;
    if (s.piece.chain.fields != FieldOrder::Progressive || !frame->interlaced_frame)
        return;
    s.piece.chain.fields = frame->top_field_first ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
    buildVideoGraphs(s);
    ctl_.log(std::string("  the decoder marks the pictures interlaced (") +
             fieldOrderText(s.piece.chain.fields) + "): deinterlaced, filters " +
             (s.piece.hookGraph ? s.piece.hookFilters + " before the frame hook, " : "") + s.piece.filters);
}

void TaskRun::setUpAudio(StreamContext& s, bool first) {
    openDecoder(s);
    const AVCodecContext* dec = s.piece.dec.get();
    if (first) {
        s.encoder = findEncoder(plan_.audioEncoder, AVMEDIA_TYPE_AUDIO, oc_.get(), ctl_);
        CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
        if (!enc)
            throw std::bad_alloc();
        enc->sample_fmt = chooseSampleFormat(s.encoder, dec->sample_fmt);
        enc->sample_rate =
            chooseSampleRate(s.encoder, opt_.AudioSampleRate > 0 ? opt_.AudioSampleRate : dec->sample_rate);
        const int channels = opt_.AudioChannelCount > 0 ? opt_.AudioChannelCount : dec->ch_layout.nb_channels;
        chooseChannelLayout(s.encoder, dec->ch_layout, channels, &enc->ch_layout);
        enc->time_base = {1, enc->sample_rate};
        if (opt_.AudioBitRate > 0)
            enc->bit_rate = opt_.AudioBitRate;
        if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(enc.get(), s.encoder, nullptr), [&] {
            char what[256];
            std::snprintf(what, sizeof what,
                          "The audio encoder %s refused %d Hz, %d channels, %" PRId64 " bit/s",
                          s.encoder->name, enc->sample_rate, enc->ch_layout.nb_channels, enc->bit_rate);
            return std::string(what);
        });
        s.enc = std::move(enc);
        s.out = avformat_new_stream(oc_.get(), nullptr);
        if (!s.out)
            throw std::bad_alloc();
        check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
              "Could not describe the audio stream");
        s.out->time_base = s.enc->time_base;
    }

    AudioChainSettings chain;
    chain.volume = opt_.AudioVolume;
    chain.sampleFormat = av_get_sample_fmt_name(s.enc->sample_fmt);
    chain.sampleRate = s.enc->sample_rate;
    chain.channelLayout = layoutName(s.enc->ch_layout);
    s.piece.filters = audioFilterChain(chain);

    AVChannelLayout source{};
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&source, dec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&source, &dec->ch_layout);
    const std::string args =
        "time_base=" + ratioText(s.piece.in->time_base) + ":sample_rate=" + std::to_string(dec->sample_rate) +
        ":sample_fmt=" + av_get_sample_fmt_name(dec->sample_fmt) + ":channel_layout=" + layoutName(source);
    av_channel_layout_uninit(&source);
    s.piece.graphTimeBase = s.piece.in->time_base;
    buildGraph(s.piece.graph, s.piece.src, s.piece.sink, "abuffer", args, "abuffersink", s.piece.filters);
    if (!(s.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.enc->frame_size > 0)
        av_buffersink_set_frame_size(s.piece.sink, unsigned(s.enc->frame_size));
}

void TaskRun::setUpCopy(StreamContext& s, bool first) {
    const AVCodecParameters* par = s.piece.in->codecpar;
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
    if (avformat_query_codec(oc_->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 0)
        throw MediaError(std::string("The container ") + oc_->oformat->name + " cannot hold " +
                         avcodec_get_name(par->codec_id));
    s.out = avformat_new_stream(oc_.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_copy(s.out->codecpar, par), "Could not copy the stream description");
    s.out->codecpar->codec_tag = 0;
    if (s.type == AVMEDIA_TYPE_VIDEO && !opt_.VideoFourCC.empty()) {
        std::string tag = opt_.VideoFourCC + "    ";
        s.out->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
    s.out->time_base = s.piece.in->time_base;
    s.out->avg_frame_rate = s.piece.in->avg_frame_rate;
    s.out->r_frame_rate = s.piece.in->r_frame_rate;
    s.out->sample_aspect_ratio = s.piece.in->sample_aspect_ratio;
    s.out->disposition = s.piece.in->disposition;
    if (const AVDictionaryEntry* lang = av_dict_get(s.piece.in->metadata, "language", nullptr, 0))
        av_dict_set(&s.out->metadata, "language", lang->value, 0);
    if (s.type != AVMEDIA_TYPE_VIDEO)
        return;
    // Copied pictures are still stored as they were, so they keep what turns them upright.
    std::size_t size = 0;
    if (const std::uint8_t* matrix = av_stream_get_side_data(s.piece.in, AV_PKT_DATA_DISPLAYMATRIX, &size)) {
        std::uint8_t* copy = av_stream_new_side_data(s.out, AV_PKT_DATA_DISPLAYMATRIX, size);
        if (!copy)
            throw std::bad_alloc();
        std::copy(matrix, matrix + size, copy);
    }
    if (const AVDictionaryEntry* rotate = av_dict_get(s.piece.in->metadata, "rotate", nullptr, 0))
        av_dict_set(&s.out->metadata, "rotate", rotate->value, 0);
}

bool TaskRun::readSegment() {
    for (;;) {
        if (!ctl_.proceed())
            return false;
        if (allDone())
            return true;
        const int ret = av_read_frame(ic_.get(), packet_.get());
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret < 0) {
            if (ret != AVERROR_EOF)
                ctl_.log("  reading ended early: " + errorText(ret));
            return true;
        }
        StreamContext* s =
            packet_->stream_index < int(byIndex_.size()) ? byIndex_[packet_->stream_index] : nullptr;
        if (!s || s->done) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (!baseKnown_) {
            // After a fast seek the time line starts at the first packet of the main stream.
            PacketPtr p = makePacket();
            av_packet_move_ref(p.get(), packet_.get());
            const std::int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
            if (s != primary_ && held_.size() < 1000) {
                held_.push_back(std::move(p));
                continue;
            }
            if (ts != AV_NOPTS_VALUE)
                base_ = av_rescale_q(ts, ic_->streams[p->stream_index]->time_base, kMicroseconds);
            baseKnown_ = true;
            held_.push_back(std::move(p));
            for (auto& h : held_)
                handlePacket(*byIndex_[h->stream_index], h.get());
            held_.clear();
        } else {
            handlePacket(*s, packet_.get());
        }
        ctl_.progress(currentTime(), total_);
    }
}

void TaskRun::handlePacket(StreamContext& s, AVPacket* pkt) {
    if (s.copy)
        copyPacket(s, pkt);
    else
        decodePacket(s, pkt);
    av_packet_unref(pkt);
}

void TaskRun::copyPacket(StreamContext& s, AVPacket* pkt) {
    const AVRational tb = s.piece.in->time_base;
    std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (ts == AV_NOPTS_VALUE)
        ts = av_rescale_q(fromOutputTime(s.endTime), kMicroseconds, tb);
    const std::int64_t out = toOutputTime(av_rescale_q(ts, tb, kMicroseconds));
    if (out < segOffset_)
        return;
    if (s.type == AVMEDIA_TYPE_VIDEO && !s.piece.started && !(pkt->flags & AV_PKT_FLAG_KEY))
        return;
    s.piece.started = true;
    if (plan_.maxDuration >= 0 && out >= plan_.maxDuration) {
        s.done = true;
        return;
    }
    const std::int64_t shift = outputShift(tb);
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
    item.stream = &s;
    item.packet = makePacket();
    av_packet_move_ref(item.packet.get(), pkt);
    if (!encodeQueue_.push(std::move(item)))
        stagesBroke();
}

void TaskRun::reportDamage(const StreamContext& s, int code) {
    if (++damaged_ <= kDamageReports)
        ctl_.log(std::string("  skipped a damaged ") + av_get_media_type_string(s.type) +
                 " packet: " + errorText(code));
}

void TaskRun::decodePacket(StreamContext& s, AVPacket* pkt) {
    int ret = avcodec_send_packet(s.piece.dec.get(), pkt);
    if (ret < 0 && ret != AVERROR_EOF) {
        // A damaged packet is skipped; the decoder recovers at the next one.
        reportDamage(s, ret);
        return;
    }
    for (;;) {
        ret = avcodec_receive_frame(s.piece.dec.get(), frame_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        if (ret < 0) {
            reportDamage(s, ret);
            return;
        }
        sendFrame(s, frame_.get());
        av_frame_unref(frame_.get());
        if (s.done)
            return;
    }
}

void TaskRun::sendFrame(StreamContext& s, AVFrame* frame) {
    const AVRational tb = s.piece.in->time_base;
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = s.piece.nextPts != AV_NOPTS_VALUE ? s.piece.nextPts : 0;
    if (s.type == AVMEDIA_TYPE_AUDIO)
        s.piece.nextPts = pts + av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, tb);
    else
        s.piece.nextPts =
            pts + std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(s.piece.dec->framerate), tb));
    const std::int64_t out = toOutputTime(av_rescale_q(pts, tb, kMicroseconds));
    if (out < segOffset_)
        return;
    if (plan_.maxDuration >= 0 && out >= plan_.maxDuration) {
        s.done = true;
        return;
    }
    // Sound that overlaps the end of the previous piece's sound is left out rather than sent backwards.
    if (s.type == AVMEDIA_TYPE_AUDIO && out < s.piece.joinFloor)
        return;
    frame->pts = pts - outputShift(tb);
    s.piece.sourceEnd = frame->pts + (s.piece.nextPts - pts);
    FilterItem item;
    item.stream = &s;
    item.frame = makeFrame();
    av_frame_move_ref(item.frame.get(), frame);
    item.outputTime = out;
    toFilter(std::move(item));
}

// Where the time line of the output stands against the current input's: the input's start (or the point a
// fast seek reached), less the part an exact seek drops, plus the length of the pieces joined before it.
std::int64_t TaskRun::toOutputTime(std::int64_t sourceTime) const {
    return sourceTime - base_ - dropBefore_ + segOffset_;
}

std::int64_t TaskRun::fromOutputTime(std::int64_t outputTime) const {
    return outputTime + base_ + dropBefore_ - segOffset_;
}

std::int64_t TaskRun::outputShift(AVRational timeBase) const {
    return av_rescale_q(fromOutputTime(0), kMicroseconds, timeBase);
}

// Filter stage: a decoded frame goes through the frame hook, when there is one, and the stream's graph.
void TaskRun::filterDecoded(StreamContext& s, AVFrame* frame, std::int64_t out) {
    if (s.type == AVMEDIA_TYPE_VIDEO && !s.piece.fieldsChecked)
        checkFields(s, frame);
    if (!s.hook.on) {
        filterEncodeWriteFrame(s, frame);
    } else if (s.piece.hookGraph) {
        hookThroughGraph(s, frame);
    } else {
        FramePtr rgb = hookFrame(s, frame, out);
        filterEncodeWriteFrame(s, rgb.get());
    }
}

FramePtr TaskRun::hookBuffer(StreamContext& s, int w, int h) {
    const int stride = (w * 3 + 63) & ~63;
    const int size = stride * h + 64;
    // Pooled buffers: the filter graph may still hold the previous picture while this one is made.
    if (!s.hook.pool || s.hook.poolSize != size) {
        s.hook.pool.reset(av_buffer_pool_init(size, nullptr));
        s.hook.poolSize = size;
    }
    FramePtr rgb = makeFrame();
    rgb->buf[0] = av_buffer_pool_get(s.hook.pool.get());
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
bool TaskRun::callHook(StreamContext& s, AVFrame* rgb, std::int64_t outputTime) {
    bool keep = true;
    if (!s.hook.stopped) {
        CustomHookInfo info;
        info.TaskIndex = index_;
        info.Pixels = rgb->data[0];
        info.Width = rgb->width;
        info.Height = rgb->height;
        info.Stride = rgb->linesize[0];
        info.FrameNumber = s.hook.frames;
        info.Pts = outputTime;
        try {
            ctl_.hook(info);
            keep = info.Update;
            s.hook.stopped = info.StopHooking;
        } catch (const std::exception& e) {
            ctl_.log(std::string("Error occurs OnCustomHook: ") + e.what());
            keep = false;
        } catch (...) {
            ctl_.log("Error occurs OnCustomHook: unknown exception");
            keep = false;
        }
    }
    ++s.hook.frames;
    return keep;
}

FramePtr TaskRun::hookFrame(StreamContext& s, AVFrame* decoded, std::int64_t outputTime) {
    const int w = decoded->width, h = decoded->height;
    FramePtr rgb = hookBuffer(s, w, h);
    check(av_frame_copy_props(rgb.get(), decoded), "Could not copy the frame properties");
    s.hook.sws.reset(sws_getCachedContext(s.hook.sws.release(), w, h, AVPixelFormat(decoded->format), w, h,
                                          AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!s.hook.sws)
        throw MediaError("Could not convert the frame to RGB for the frame hook");
    auto convert = [&] {
        sws_scale(s.hook.sws.get(), decoded->data, decoded->linesize, 0, h, rgb->data, rgb->linesize);
    };
    convert();
    if (!callHook(s, rgb.get(), outputTime))
        convert();
    return rgb;
}

// The hook's own graph deinterlaces and turns the picture; its output, upright and in RGB, goes through the
// hook into the stream's graph. A null frame ends it.
void TaskRun::hookThroughGraph(StreamContext& s, AVFrame* frame) {
    if (frame)
        check(av_buffersrc_add_frame_flags(s.piece.hookSrc, frame, 0), "Could not filter a frame");
    else
        check(av_buffersrc_close(s.piece.hookSrc, s.piece.sourceEnd, AV_BUFFERSRC_FLAG_PUSH),
              "Could not finish filtering");
    const AVRational timeBase = av_buffersink_get_time_base(s.piece.hookSink);
    for (;;) {
        const int ret = av_buffersink_get_frame(s.piece.hookSink, upright_.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* shown = upright_.get();
        FramePtr rgb = hookBuffer(s, shown->width, shown->height);
        check(av_frame_copy_props(rgb.get(), shown), "Could not copy the frame properties");
        check(av_frame_copy(rgb.get(), shown), "Could not copy a frame for the frame hook");
        const bool keep = callHook(s, rgb.get(), av_rescale_q(shown->pts, timeBase, kMicroseconds));
        filterEncodeWriteFrame(s, keep ? rgb.get() : shown);
        av_frame_unref(shown);
    }
}

void TaskRun::filterEncodeWriteFrame(StreamContext& s, AVFrame* frame) {
    if (frame)
        check(av_buffersrc_add_frame_flags(s.piece.src, frame, 0), "Could not filter a frame");
    else
        // Closed at the end time of the last frame, so the rate filter keeps that frame too.
        check(av_buffersrc_close(
                  s.piece.src,
                  s.piece.sourceEnd == AV_NOPTS_VALUE
                      ? s.piece.sourceEnd
                      : av_rescale_q(s.piece.sourceEnd, s.piece.in->time_base, s.piece.graphTimeBase),
                  AV_BUFFERSRC_FLAG_PUSH),
              "Could not finish filtering");
    const AVRational sinkTb = av_buffersink_get_time_base(s.piece.sink);
    for (;;) {
        FramePtr filtered = makeFrame();
        const int ret = av_buffersink_get_frame(s.piece.sink, filtered.get());
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        check(ret, "Could not filter a frame");
        AVFrame* f = filtered.get();
        f->pts = av_rescale_q(f->pts, sinkTb, s.enc->time_base);
        f->pict_type = AV_PICTURE_TYPE_NONE;
        const std::int64_t length = s.type == AVMEDIA_TYPE_AUDIO ? f->nb_samples : 1;
        EncodeItem item;
        item.stream = &s;
        item.time = av_rescale_q(f->pts, s.enc->time_base, kMicroseconds);
        item.number = s.hook.frames;
        item.frame = std::move(filtered);
        s.endTime =
            std::max(s.endTime.load(), av_rescale_q(f->pts + length, s.enc->time_base, kMicroseconds));
        toEncoder(std::move(item));
    }
}

void TaskRun::sendPreview(StreamContext& s, const AVFrame* f, std::int64_t time, std::int64_t number) {
    s.previewSws.reset(sws_getCachedContext(s.previewSws.release(), f->width, f->height,
                                            AVPixelFormat(f->format), f->width, f->height, AV_PIX_FMT_RGB24,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!s.previewSws)
        return;
    PreviewInfo info;
    info.TaskIndex = index_;
    info.FrameNumber = number;
    info.Pts = time;
    info.Picture.Width = f->width;
    info.Picture.Height = f->height;
    // Aligned rows and a spare tail: the converter's vector code writes whole blocks.
    info.Picture.Stride = (f->width * 3 + 31) & ~31;
    info.Picture.Pixels.resize(std::size_t(info.Picture.Stride) * f->height + 64);
    uint8_t* dst[4] = {info.Picture.Pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {info.Picture.Stride, 0, 0, 0};
    sws_scale(s.previewSws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
    ctl_.preview(info);
}

void TaskRun::encodeWriteFrame(StreamContext& s, AVFrame* frame) {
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
        check(av_interleaved_write_frame(oc_.get(), encoded_.get()),
              [&] { return "Could not write to \"" + opt_.OutputPath + "\""; });
    }
}

void TaskRun::endSegment() {
    for (StreamContext* s : streams_) {
        if (!s->active || !s->piece.in || s->copy || !s->piece.dec)
            continue;
        if (!s->done)
            decodePacket(*s, nullptr);
        FilterItem end;
        end.kind = FilterItem::Kind::StreamEnd;
        end.stream = s;
        toFilter(std::move(end));
    }
    // The next piece's offset needs this one's end, known once its frames have left the graphs.
    FilterItem piece;
    piece.kind = FilterItem::Kind::PieceEnd;
    toFilter(std::move(piece));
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
    std::int64_t end = segOffset_;
    for (const StreamContext* s : streams_)
        if (s->active)
            end = std::max(end, s->endTime.load());
    if (video_.active && video_.piece.in && end - video_.endTime < kOverhang)
        end = video_.endTime;
    segOffset_ = end;
    for (StreamContext* s : streams_)
        s->piece = {};
    ic_.reset();
}

bool TaskRun::allDone() const {
    bool any = false;
    for (const StreamContext* s : streams_) {
        if (!s->active || !s->piece.in || s->type == AVMEDIA_TYPE_SUBTITLE)
            continue;
        any = true;
        if (!s->done)
            return false;
    }
    return any;
}

std::int64_t TaskRun::currentTime() const {
    std::int64_t t = 0;
    for (const StreamContext* s : streams_)
        if (s->active)
            t = std::max(t, s->endTime.load());
    return t;
}

void TaskRun::logSummary() {
    std::string t = "Task " + std::to_string(index_) + " configuration:\n";
    for (std::size_t k = 0; k < inputs_.size(); ++k) {
        const TaskInput& in = inputs_[k];
        t += "  input " + std::to_string(k + 1) + "/" + std::to_string(inputs_.size()) + ": " + in.Path +
             " (" + FormatTimeText(in.Duration) + ")";
        if (in.Options.SeekStart > 0)
            t += ", fast seek to " + seconds(in.Options.SeekStart);
        t += "\n";
    }
    t += "  output: " + opt_.OutputPath + " (container " + oc_->oformat->name + ")";
    if (opt_.JoinInputs)
        t += ", inputs joined";
    t += "\n";
    for (const StreamContext* s : streams_) {
        if (!s->active || !s->piece.in)
            continue;
        const char* kind = av_get_media_type_string(s->type);
        t += std::string("  ") + kind + ": " + avcodec_get_name(s->piece.in->codecpar->codec_id);
        if (s->copy) {
            t += " copied\n";
            continue;
        }
        const AVCodecContext* e = s->enc.get();
        t += std::string(" -> ") + s->encoder->name;
        if (s->type == AVMEDIA_TYPE_VIDEO) {
            t += " " + std::to_string(e->width) + "x" + std::to_string(e->height) + " at " +
                 ratioText(e->framerate) + " fps";
            if (!plan_.preset.empty())
                t += ", preset " + plan_.preset;
            if (s->hook.on)
                t += ", frame hook";
            if (s->piece.chain.fields != FieldOrder::Progressive)
                t += std::string(", interlaced source (") + fieldOrderText(s->piece.chain.fields) +
                     ") deinterlaced";
            if (!s->piece.chain.orientation.upright())
                t += ", source " + describeOrientation(s->piece.chain.orientation) + " to show upright";
        } else {
            t += " " + std::to_string(e->sample_rate) + " Hz " + layoutName(e->ch_layout);
        }
        t += ", " + (e->bit_rate > 0 ? std::to_string(e->bit_rate) + " bit/s" : std::string("default rate"));
        t += ", filters " +
             (s->piece.hookGraph ? s->piece.hookFilters + " before the frame hook, " : std::string()) +
             s->piece.filters + "\n";
    }
    if (plan_.seek > 0 || plan_.maxDuration >= 0)
        t += "  clip: start " + seconds(plan_.seek) + " (exact), length " +
             (plan_.maxDuration >= 0 ? seconds(plan_.maxDuration) : std::string("to the end")) + "\n";
    t += "  expected length " + FormatTimeText(total_) + "\n";
    ctl_.log(t);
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
