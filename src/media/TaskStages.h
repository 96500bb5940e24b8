#pragma once

// The stages a task runs on: reading and decoding, filtering with the frame hook, encoding with the muxer.
// Each owns its state; the task sets them up and joins them with small queues.

#include "media/ConverterOptions.h"
#include "media/FFmpegPtr.h"
#include "media/FilterChains.h"
#include "media/StageQueue.h"
#include "media/TaskRunner.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace media::stages {

constexpr AVRational kMicroseconds{1, AV_TIME_BASE};
// Damaged packets are reported, but a badly broken file should not flood the log.
constexpr int kDamageReports = 5;
// Frames waiting between two stages of a task: enough to smooth out their uneven pace, few enough that
// memory stays flat.
constexpr std::size_t kStageFrames = 4;

inline std::string ratioText(AVRational r) {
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

std::string videoSourceArgs(int width, int height, AVPixelFormat format, AVRational timeBase, AVRational sar,
                            AVRational rate);
const char* fieldOrderText(FieldOrder fields);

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
    // The stream of the first input it comes from, and its place among the input's streams of its kind:
    // a joined input gives the stream of the same place.
    int source = -1;
    int rank = 0;
    // The input's cover picture, written once at the start.
    bool cover = false;
    // Subtitles drawn into the picture rather than written as a stream of their own.
    bool burn = false;
    const AVCodec* encoder = nullptr;
    CodecContextPtr enc;
    AVStream* out = nullptr;
    // End of what the output holds so far; written by the stage that finishes the stream's frames and
    // read for progress and joins.
    std::atomic<std::int64_t> endTime{0};
    // The reading stage's: the last copied decode time, and whether the stream has all it needs.
    std::int64_t lastDts = AV_NOPTS_VALUE;
    bool done = false;
    // The encoding stage's: what went into the file.
    std::int64_t bytes = 0;
    std::int64_t packets = 0;
    // The filter stage's: the sound's loudness as measured so far.
    LoudnessMeasure loudness;
    // The filtering stage's: the time of the last picture sent to the encoder, in its time base.
    std::int64_t lastPts = AV_NOPTS_VALUE;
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

// The picture's slot; sound, subtitles and a cover picture follow it in output order.
constexpr int VideoSlot = 0;

// Subtitle pictures to draw into the output's frames between two output times (microseconds), in RGBA and
// placed on a canvas of the source picture's size.
struct BurnPicture {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int canvasWidth = 0, canvasHeight = 0;
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        // Straight-alpha RGBA, width * 4 bytes a row.
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Rect> rects;
};

// What the reading stage hands the filter stage.
struct FilterItem {
    enum class Kind { Frame, StreamEnd, PieceEnd, Subtitle };
    Kind kind = Kind::Frame;
    int slot = VideoSlot;
    FramePtr frame;
    // Subtitle: pictures to draw into the output's picture from now on.
    std::shared_ptr<BurnPicture> burn;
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

// What the stages of one task share: what was asked, who asked, and the output's streams.
struct TaskContext {
    TaskContext(int index, const std::vector<TaskInput>& inputs, const TOutputOptions& options,
                const std::string& writePath, TaskControl& control, const PassSettings& pass)
        : index(index), inputs(inputs), opt(options), writePath(writePath), ctl(control), pass(pass) {
        streams.emplace_back().type = AVMEDIA_TYPE_VIDEO;
    }
    int index;
    const std::vector<TaskInput>& inputs;
    const TOutputOptions& opt;
    // The file written, which takes opt.OutputPath's name once it is complete.
    const std::string& writePath;
    TaskControl& ctl;
    const PassSettings& pass;
    // The analysis pass's output of encoders that give it through the codec context.
    std::string stats;
    OutputPlan plan;
    OutputContextPtr oc;
    // The picture first, then the rest in output order; a deque, so a stream never moves once made.
    std::deque<OutputStream> streams;
    // Expected length of the output, microseconds.
    std::int64_t total = 0;
    StageQueue<FilterItem> filterQueue{kStageFrames};
    StageQueue<EncodeItem> encodeQueue{kStageFrames};

    // Subtitles and a cover picture do not say how far the output has come.
    static bool timed(const OutputStream& s) {
        return s.active && !s.cover && !s.burn && s.type != AVMEDIA_TYPE_SUBTITLE;
    }
    std::int64_t currentTime() const {
        std::int64_t t = 0;
        for (const OutputStream& s : streams)
            if (timed(s))
                t = std::max(t, s.endTime.load());
        return t;
    }
    int slotCount() const { return int(streams.size()); }
};

// Reading and decoding, on the task's thread: packets in, decoded frames to the filter stage and copied
// packets to the encoding stage.
class DecodeStage {
public:
    explicit DecodeStage(TaskContext& task) : t_(task) {}

    // Opens input k.
    void open(std::size_t k);
    const AVFormatContext* input() const { return ic_.get(); }
    // Whether the task's options leave out the input's picture, sound or subtitles.
    struct Left {
        bool video = false, audio = false, subtitles = false;
    };
    Left leftOut(std::size_t k) const;
    // Takes the chosen stream of each slot (-1 for none) for this piece and places it on the output's time
    // line.
    void attach(std::size_t k, const std::vector<int>& chosen, std::int64_t pieceStart);
    const TimeLine& timeLine() const { return line_; }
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
    void decodeSubtitle(int slot, AVPacket* pkt);
    void sendFrame(int slot, AVFrame* frame);
    void reportDamage(int slot, int code);

    TaskContext& t_;
    InputContextPtr ic_;
    std::vector<PieceInput> pieces_;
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
    // pieceDone is told each time the stage has let a piece's last frames go.
    FilterStage(TaskContext& task, std::function<void()> pieceDone)
        : t_(task), pieceDone_(std::move(pieceDone)) {}

    // Set up on the task's thread while the stage waits between pieces.
    void setSlots(int count) {
        pieces_.resize(std::size_t(count));
        hooks_.resize(std::size_t(count));
    }
    void setHook(int slot, bool on) { hooks_[slot].on = on; }
    // Where subtitle pictures go on the output picture: the picture's place inside the pads, and the scale
    // from the source's picture (crop applied) to it.
    struct BurnPlace {
        int sourceWidth = 0, sourceHeight = 0;
        int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
        int x = 0, y = 0, width = 0, height = 0;
    };
    void setBurnPlace(const BurnPlace& place) { burnPlace_ = place; }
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
    void drawSubtitles(AVFrame* frame, std::int64_t time);

    TaskContext& t_;
    std::vector<PieceGraphs> pieces_;
    std::vector<HookState> hooks_;
    BurnPlace burnPlace_;
    // Subtitle pictures waiting to show or showing, in start order.
    std::deque<std::shared_ptr<BurnPicture>> burns_;
    FramePtr upright_ = makeFrame();
    std::function<void()> pieceDone_;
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
    void takeStats(const AVCodecContext* enc);
    void sendPreview(const AVFrame* frame, std::int64_t time, std::int64_t number);

    TaskContext& t_;
    bool headerWritten_ = false;
    SwsPtr previewSws_;
    PacketPtr encoded_ = makePacket();
    std::string lastStats_;
};

} // namespace media::stages
