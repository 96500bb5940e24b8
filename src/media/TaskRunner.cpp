/*
 * Runs one conversion task on FFmpeg's libraries, from opening its inputs to the finished output.
 * TaskRun::run takes the inputs one piece at a time: openPiece chooses streams and sets up
 * decoders, filter graphs and, for the first piece, the encoders, output streams and header. The
 * calling thread then reads and decodes, while two more threads filter and encode, fed through
 * filterQueue and encodeQueue; the stages share one TaskContext. endPiece waits for the filter
 * thread, then fixes where the next piece starts. A failing stage cancels both queues, and run
 * rethrows its stored error. The public functions besides runTask mostly answer questions about
 * inputs and options without converting.
 */
#include "media/TaskRunner.h"

#include "media/CodecNames.h"
#include "media/FilterChains.h"
#include "media/LocalFile.h"
#include "media/MediaError.h"
#include "media/Orientation.h"
#include "media/Probe.h"
#include "media/QualityScale.h"
#include "media/SizeFit.h"
#include "media/TaskStages.h"
#include "media/Tracks.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <thread>

namespace media {

namespace {

// The lowest H.264 level (times ten) whose frame size and macroblock rate take the picture; a variable rate
// counts as 60 frames a second.
int h264LevelFor(int width, int height, AVRational rate) {
    const double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 60.0;
    // A macroblock is 16x16, and a partly covered one counts whole: 1920x1080 gives 120 by 67.5,
    // counted as 120 by 68, or 8160 blocks.
    const double blocks = std::ceil(width / 16.0) * std::ceil(height / 16.0);
    struct Level {
        int idc;
        double maxBlocksPerSecond;
        double maxBlocks;
    };
    // The rows must stay in ascending order, because the loop returns the first that fits. Both
    // limits are inclusive: 1280x720 is 3600 blocks and at 30 frames a second makes exactly 108000
    // a second, so it still gets 31; at 60 it makes 216000 and moves to 41.
    constexpr Level levels[] = {{30, 40500, 1620},   {31, 108000, 3600},  {41, 245760, 8192},
                                {50, 589824, 22080}, {51, 983040, 36864}, {52, 2073600, 36864}};
    // Both limits must hold. 1920x1080 at 25 frames makes 8160 blocks and 204000 a second, which
    // gives 41; at 60 frames it makes 489600 a second, past 245760, so the level becomes 50.
    for (const Level& l : levels)
        if (blocks <= l.maxBlocks && blocks * fps <= l.maxBlocksPerSecond)
            return l.idc;
    // A picture beyond the last row gets the highest level in the table; this function refuses
    // nothing.
    return 52;
}

using namespace stages;

// Sound may run past the picture by up to a codec block or two at the end of a piece.
constexpr std::int64_t kOverhang = AV_TIME_BASE / 10;

// Milliseconds by integer arithmetic: the log reads the same whatever LC_NUMERIC says.
std::string seconds(std::int64_t us) {
    // Rounds half up to whole milliseconds and counts a negative time as zero: 1234567 us becomes
    // 1235 ms and prints as "1.235 s".
    const std::int64_t ms = (std::max<std::int64_t>(0, us) + 500) / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%03d s", ms / 1000, int(ms % 1000));
    return buf;
}

// Keeps the source's format wherever the encoder lists it, so that no conversion is needed. An
// encoder without a list states no restriction, and the source's format is passed on as it is.
AVPixelFormat choosePixelFormat(const AVCodec* codec, AVPixelFormat source) {
    if (!codec->pix_fmts)
        return source;
    for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
        if (*p == source)
            return source;
    // FFmpeg picks the listed format that loses least. The 0 says that the source's alpha is not
    // in use, so dropping transparency does not count as a loss.
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, source, 0, nullptr);
}

// Works like choosePixelFormat, but falls back to the first format the encoder lists. setUpAudio
// puts the result into the audio chain's settings, so the graph delivers samples in that format.
AVSampleFormat chooseSampleFormat(const AVCodec* codec, AVSampleFormat source) {
    if (!codec->sample_fmts)
        return source;
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
        if (*p == source)
            return source;
    return codec->sample_fmts[0];
}

// Takes the nearest rate the encoder lists; the list ends with 0. With 48000, 44100 and 32000
// listed, a wish for 22050 gives 32000, which is 9950 away. Of two equally near rates the one
// listed first stays, because the comparison is strict.
int chooseSampleRate(const AVCodec* codec, int wanted) {
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

// Fills out with the layout the encoder is to get, in three steps: the source's own layout if its
// channel count is the wanted one, otherwise FFmpeg's default for that count, and then, if the
// encoder lists its layouts, the closest one in that list.
void chooseChannelLayout(const AVCodec* codec, const AVChannelLayout& source, int channels,
                         AVChannelLayout* out) {
    // A layout of unspecified order has a channel count but no speaker positions, so it cannot be
    // handed on as a named layout even when the count fits.
    if (source.order != AV_CHANNEL_ORDER_UNSPEC && source.nb_channels == channels)
        av_channel_layout_copy(out, &source);
    else
        av_channel_layout_default(out, channels);
    if (!codec->ch_layouts)
        return;
    const AVChannelLayout* best = nullptr;
    for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels; ++l) {
        // The compare function returns 0 for equal layouts: the encoder takes the wish as it
        // stands, and out is already right.
        if (!av_channel_layout_compare(l, out))
            return;
        // A layout with the wanted count beats any other, and the first such one stays. Failing
        // that, the largest smaller one wins: for 6 wanted channels and a list of mono and stereo,
        // mono is taken first and then replaced by stereo.
        if (l->nb_channels == channels && (!best || best->nb_channels != channels))
            best = l;
        else if (l->nb_channels < channels &&
                 (!best || (best->nb_channels != channels && l->nb_channels > best->nb_channels)))
            best = l;
    }
    av_channel_layout_uninit(out);
    // With no best, each listed layout has more channels than wanted, and the first in the list is
    // used.
    av_channel_layout_copy(out, best ? best : &codec->ch_layouts[0]);
}

// The text serves both the log and the arguments of the audio filters, so it must stay in FFmpeg's
// own notation for layouts.
std::string layoutName(const AVChannelLayout& layout) {
    char buf[128];
    av_channel_layout_describe(&layout, buf, sizeof buf);
    return buf;
}

// Used when the container's own default codec has no encoder in this build (AMR for 3GP, say).
const AVCodec* substituteEncoder(AVMediaType type, const AVOutputFormat* format) {
    // Both lists are in order of preference: the first encoder that this FFmpeg build has and that
    // the container is known to hold is taken.
    static const std::initializer_list<const char*> video = {"libx264", "mpeg4", "mpeg2video"};
    static const std::initializer_list<const char*> audio = {"aac", "libmp3lame", "mp2", "ac3"};
    for (const char* name : type == AVMEDIA_TYPE_VIDEO ? video : audio) {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        // The query answers 1 for yes, 0 for no and a negative code when the muxer does not say. A
        // substitute needs a definite yes, whereas findEncoder refuses a codec on a definite no
        // alone.
        if (codec && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) > 0)
            return codec;
    }
    return nullptr;
}

// Returns the named encoder, or the container's default one for an empty name, and throws a
// MediaError that can be shown to the user when there is none or the container cannot hold its
// codec. The result is FFmpeg's static data and is not freed.
const AVCodec* findEncoder(const std::string& name, AVMediaType type, const AVFormatContext* oc,
                           TaskControl& ctl) {
    const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : "audio";
    const AVCodec* codec = nullptr;
    if (name.empty()) {
        // The output's name takes part in the guess because the image muxers choose their codec by
        // the file's extension.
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
        // The lookup by name covers encoders of all kinds, so an audio encoder named for the
        // picture is found and must be turned away here.
        if (codec->type != type)
            throw MediaError("\"" + name + "\" is not a " + kind + " encoder");
    }
    // Refuses on a definite no. A negative answer, from a muxer that does not say what it holds,
    // lets the codec through, and the muxer decides when the header is written.
    if (avformat_query_codec(oc->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
        throw MediaError(std::string("The container ") + oc->oformat->name + " cannot hold " +
                         avcodec_get_name(codec->id));
    return codec;
}

// In FFmpeg's names the first letter is the field coded first and the second the field shown
// first. The display order is what counts here, so BT goes with TT and TB with BB. An unknown
// order counts as progressive.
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

// Set by runStage on the filter and encode threads and read through onStageThread. It is not
// reset, because those threads end with their stage.
thread_local bool stageThread = false;

// One task: sets up the output and each input in turn, and runs the stages. Reading and decoding run on the
// task's thread; filtering (with the frame hook) and encoding (with the preview and the muxer) on threads
// of their own, joined by small queues.
class TaskRun {
public:
    TaskRun(int index, const std::vector<TaskInput>& inputs, const TOutputOptions& options,
            const std::string& writePath, TaskControl& control, const PassSettings& pass, PassReport* report)
        : t_(index, inputs, options, writePath, control, pass), report_(report) {}
    // Destroying a std::thread that is still joinable ends the program, so the threads are joined
    // here on whatever path the object goes. After a normal run both are already joined and the
    // call merely cancels the queues.
    ~TaskRun() { stopStages(); }

    TaskResult run();

private:
    void parseOptions();
    void openPiece(std::size_t k);
    std::vector<int> planStreams();
    std::vector<int> mapStreams(std::size_t k);
    void setUpVideo(int slot, bool first);
    void setUpSubtitle(int slot, bool first);
    void describeOutput();
    void writeCover();
    void setUpAudio(int slot, bool first);
    void setUpCopy(int slot, bool first);
    void endPiece();
    void checkSizeLimit();
    void setPass(AVCodecContext* enc, const AVCodec* encoder);
    int audioOrder(int slot) const;
    void fillReport();
    void startStages();
    void stopStages();
    template <class Body> void runStage(Body body);
    void rethrowStageError();
    void logSummary();

    // Must stay the first member: the three stages hold a reference to it, and members are
    // constructed in the order of declaration and destroyed in reverse.
    TaskContext t_;
    PassReport* report_;
    DecodeStage decode_{t_};
    // The callback counts the pieces that have left the filter graphs, which is what endPiece
    // waits for. It uses the mutex and the condition variable declared further down, so it must
    // not be called while this object is being constructed or destroyed.
    FilterStage filter_{t_, [this] {
                            std::lock_guard lock(stageMutex_);
                            ++piecesFiltered_;
                            pieceFiltered_.notify_all();
                        }};
    EncodeStage encode_{t_};
    // Where the current piece begins on the output's time line, in microseconds; endPiece moves it
    // on.
    std::int64_t pieceStart_ = 0;
    // Without a choice of tracks, each input gives its best sound track, as FFmpeg ranks them.
    bool bestAudio_ = false;
    // The place among the input's subtitle streams of a text track drawn into the picture; -1 for none.
    int burnText_ = -1;

    std::thread filterThread_, encodeThread_;
    // Guards the two piece counters, stageFailed_ and stageError_, which the reading thread and
    // the stage threads both touch.
    std::mutex stageMutex_;
    std::condition_variable pieceFiltered_;
    int piecesFiltered_ = 0;
    int piecesSent_ = 0;
    // Set when a stage ends by an exception, including a mere cancellation, so it can be true
    // while stageError_ is empty.
    bool stageFailed_ = false;
    std::exception_ptr stageError_;
};

// Turns the option texts into the numbers and names of t_.plan. It must run before the first
// openPiece, since the set-up methods read the plan rather than the texts. An unusable size or
// crop value ends the task here, before any file is opened.
void TaskRun::parseOptions() {
    const TOutputOptions& opt = t_.opt;
    OutputPlan& plan = t_.plan;
    const std::string venc = translateEncoderName(opt.VideoEncoderName);
    const std::string aenc = translateEncoderName(opt.AudioEncoderName);
    // The name "copy" becomes a flag and the encoder's name is left empty. An empty name without
    // the flag means the container's default encoder, so the flag must be tested before the name
    // is used.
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
    // A written frame rate goes before the TV norm. Without either, the plan's rate keeps its
    // initial value, and setUpVideo falls back to the source's rate if that is not positive.
    if (!opt.FrameRateText.empty())
        plan.frameRate = parseFrameRate(opt.FrameRateText);
    else if (opt.TvNorm == 1)
        plan.frameRate = {25, 1};
    else if (opt.TvNorm == 2)
        plan.frameRate = {30000, 1001};
    if (!opt.AspectText.empty())
        plan.aspect = parseAspect(opt.AspectText);
    // A negative start counts as 0, but a negative length is kept: it means no limit, and the
    // later tests ask for maxDuration >= 0.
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
        // stoi reads the number at the front of the text and throws when there is none or it does
        // not fit an int; both become a MediaError that names the option. A negative crop counts
        // as 0.
        try {
            *target = std::max(0, std::stoi(value));
        } catch (const std::exception&) {
            throw MediaError("Unusable crop value " + name + "=" + value);
        }
    }
}

// Returns Finished or Stopped and throws on failure. On each way out the stage threads are joined
// before encode_.finish is called, since the encode thread works with the same encoders and muxer.
TaskResult TaskRun::run() {
    if (t_.inputs.empty())
        throw MediaError("The task has no input");
    if (t_.inputs.size() > 1 && !t_.opt.JoinInputs)
        throw MediaError("A task with several inputs must join them");
    parseOptions();
    // Needed before openPiece, where the size limit is worked out from it. It also decides whether
    // the source counts as cut off: with 60 s expected, an output that ends before 54 s is logged,
    // and with 2 s expected one that ends before 1.5 s, as the margin is a tenth but at least half
    // a second.
    t_.total = expectedDuration(t_.inputs, t_.opt);
    try {
        const std::size_t pieces = t_.opt.JoinInputs ? t_.inputs.size() : 1;
        for (std::size_t k = 0; k < pieces; ++k) {
            openPiece(k);
            // The threads start once the first piece is fully set up, so the output, the encoders
            // and the first graphs are built while nothing else touches them. The summary reads
            // those encoders and graphs and therefore comes after openPiece as well.
            if (k == 0) {
                logSummary();
                startStages();
            }
            // A false result means that the task was told to stop. The threads must be gone before
            // closePiece, and an error that a stage has stored goes before the stop.
            if (!decode_.work()) {
                // What waits between the stages is dropped, as the decoders' and graphs' frames are.
                stopStages();
                rethrowStageError();
                decode_.closePiece();
                encode_.finish(true);
                return TaskResult::Stopped;
            }
            endPiece();
            // Once the decoder needs nothing more, the remaining inputs are not opened at all.
            if (decode_.allDone())
                break;
        }
        // Closing, unlike cancelling, lets the filter thread work off what is queued. It then
        // closes encodeQueue itself, which is why it is joined before the encode thread;
        // cancelling here would lose the last frames.
        t_.filterQueue.close();
        if (filterThread_.joinable())
            filterThread_.join();
        if (encodeThread_.joinable())
            encodeThread_.join();
        // A stage can still fail after the last endPiece has returned, while the queues run empty,
        // so the error is looked for once more after both joins.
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
        // Comes after the joins and the finish, when the byte and packet counts and the statistics
        // no longer change.
        fillReport();
        return TaskResult::Finished;
    } catch (const StageCancelled&) {
        // A later stage failed and the reading stage gave up: that stage's error ends the task.
        stopStages();
        // The false marks a failed output, here and in the handler below, in contrast to the true
        // of a finished or stopped task.
        encode_.finish(false);
        rethrowStageError();
        // Reached when a stage was cancelled without having stored an error of its own.
        throw MediaError("The conversion stopped unexpectedly");
    } catch (...) {
        stopStages();
        encode_.finish(false);
        throw;
    }
}

// Opens input k and makes each output slot ready for it. The first input decides the slots and
// creates the encoders and output streams; later ones are mapped onto what exists. endPiece has
// let the filter thread finish the piece before, so its graphs can be replaced here.
void TaskRun::openPiece(std::size_t k) {
    decode_.open(k);
    std::vector<int> chosen;
    if (k == 0) {
        // Creates the output context that planStreams asks about the container, so it must come
        // first.
        encode_.openOutput();
        chosen = planStreams();
        bool any = false;
        for (const OutputStream& s : t_.streams)
            any = any || TaskContext::timed(s);
        // A subtitle track or a cover alone does not make an output. The facts are taken again
        // from the opened file, on a copy, so that the message fits what the file really holds.
        if (!any) {
            TaskInput facts = t_.inputs[k];
            noteStreams(decode_.input(), facts);
            const std::string missing = missingStreamText(facts, t_.opt);
            throw MediaError(missing.empty() ? "\"" + facts.Path + "\" gives no stream to write" : missing);
        }
    } else {
        chosen = mapStreams(k);
    }
    // Ties each slot to its stream in this input; before this call decode_.piece(slot).in does not
    // speak of the new input.
    decode_.attach(k, chosen, pieceStart_);
    // The order of the slots matters: the picture's slot precedes those added by planStreams, so
    // its encoder exists by the time setUpSubtitle asks for its size.
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        if (!s.active)
            continue;
        // A missing stream is no error: the slot gets no data during this piece and its encoder
        // simply waits. Only sound and picture are worth a line in the log.
        if (!decode_.piece(slot).in) {
            if (TaskContext::timed(s))
                t_.ctl.log("  input " + std::to_string(k + 1) + " has no " +
                           av_get_media_type_string(s.type) + " stream; the output has none there");
        } else if (s.copy) {
            setUpCopy(slot, k == 0);
        } else if (s.type == AVMEDIA_TYPE_VIDEO) {
            setUpVideo(slot, k == 0);
        } else if (s.type == AVMEDIA_TYPE_AUDIO) {
            setUpAudio(slot, k == 0);
        } else {
            setUpSubtitle(slot, k == 0);
        }
    }
    // The size limit is checked before the header, so a refused task writes nothing. The streams,
    // tags and chapters must also be complete by then, because the muxer takes them over when it
    // writes the header.
    if (k == 0) {
        if (t_.pass.sizeLimit > 0)
            checkSizeLimit();
        describeOutput();
        encode_.writeHeader();
        writeCover();
    }
}

namespace {

// FFmpeg presents a cover picture as a video stream with one attached packet. Without this test it
// could be taken for the film.
bool coverStream(const AVStream* st) {
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && (st->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

// The input's streams of a kind in the file's order; pictures leave out cover pictures.
std::vector<int> streamsOf(const AVFormatContext* ic, AVMediaType type) {
    std::vector<int> found;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == type && !coverStream(ic->streams[i]))
            found.push_back(int(i));
    return found;
}

// The place of a stream among those of its kind. An index that is not in the list gives the list's
// size, which mapStreams reads as no such track.
int rankOf(const std::vector<int>& list, int index) {
    return int(std::find(list.begin(), list.end(), index) - list.begin());
}

// A codec without a descriptor counts as not text, and so is treated like a bitmap subtitle.
bool textSubtitle(const AVCodecParameters* par) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    return desc && (desc->props & AV_CODEC_PROP_TEXT_SUB);
}

// A value inside a filter's option, inside a filter graph's description: each level takes a backslash
// before a character it would otherwise read as its own.
std::string filterValue(const std::string& text) {
    auto escape = [](const std::string& in, const char* special) {
        std::string out;
        for (const char c : in) {
            // White space is escaped too, since the filter parser trims it at the ends of a value.
            if (std::strchr(special, c) || c == ' ' || c == '\t' || c == '\n' || c == '\r')
                out += '\\';
            out += c;
        }
        return out;
    };
    // The inner call is for the filter's option list, the outer one for the graph description, and
    // the outer one must also protect the backslashes of the inner. The text a:b,c first becomes
    // a\:b,c and then a\\:b\,c in the finished description.
    return escape(escape(text, "\\':="), "\\'[],;");
}

} // namespace

// Decides from the first input what the output holds, adding slots in a fixed order: sound,
// subtitles, a bitmap track to be drawn in, the cover. Returns the source stream of each slot, -1
// for none, in the form that mapStreams returns for later inputs.
std::vector<int> TaskRun::planStreams() {
    const AVFormatContext* ic = decode_.input();
    const TOutputOptions& opt = t_.opt;
    const std::string& path = t_.inputs[0].Path;
    const DecodeStage::Left left = decode_.leftOut(0);
    const std::vector<int> videoAll = streamsOf(ic, AVMEDIA_TYPE_VIDEO);
    const std::vector<int> audioAll = streamsOf(ic, AVMEDIA_TYPE_AUDIO);
    const std::vector<int> subtitleAll = streamsOf(ic, AVMEDIA_TYPE_SUBTITLE);
    // The track numbers in the options are stream indices in the file, not places among the tracks
    // of a kind. A number out of range, of another kind or of a cover picture ends the task with a
    // message.
    auto checked = [&](int index, AVMediaType type) {
        if (index < 0 || unsigned(index) >= ic->nb_streams ||
            ic->streams[index]->codecpar->codec_type != type || coverStream(ic->streams[index]))
            throw MediaError("\"" + std::filesystem::path(path).filename().string() + "\" has no " +
                             av_get_media_type_string(type) + " track " + std::to_string(index));
        return index;
    };

    // This reference is read again after the emplace_back calls below, so t_.streams must be a
    // container whose elements stay in place when it grows.
    OutputStream& video = t_.streams[VideoSlot];
    video.active = !videoAll.empty() && !left.video;
    video.copy = t_.plan.videoCopy;
    video.source = video.active ? videoAll.front() : -1;

    std::vector<int> audio, subtitles;
    if (opt.AllTracks) {
        audio = audioAll;
        subtitles = subtitleAll;
        // Tracks are joined by their place, which works only if each input has the same kinds of
        // track in the same order. One differing input is enough to reduce the whole output to its
        // first sound track and no subtitles.
        for (const TaskInput& in : t_.inputs)
            if (in.AudioShapes != t_.inputs[0].AudioShapes ||
                in.SubtitleCodecs != t_.inputs[0].SubtitleCodecs) {
                t_.ctl.log(
                    "  the inputs differ in their audio or subtitle tracks: only the first audio track "
                    "is joined");
                // The minimum keeps an empty list empty; a plain resize to 1 would add the index
                // 0, which may be the picture.
                audio.resize(std::min<std::size_t>(1, audio.size()));
                subtitles.clear();
                break;
            }
    } else {
        // Tracks named in the options are taken even where the input's own options leave sound
        // out; leftOut is asked only when there is no such list.
        if (opt.AudioStreams) {
            for (const int index : *opt.AudioStreams)
                audio.push_back(checked(index, AVMEDIA_TYPE_AUDIO));
        } else if (!left.audio) {
            bestAudio_ = true;
            // The function returns a negative code when the file has no sound. bestAudio_ makes
            // mapStreams ask the same question of each later input instead of going by place.
            const int best =
                av_find_best_stream(const_cast<AVFormatContext*>(ic), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            if (best >= 0)
                audio.push_back(best);
        }
        if (opt.SubtitleStreams) {
            for (const int index : *opt.SubtitleStreams)
                subtitles.push_back(checked(index, AVMEDIA_TYPE_SUBTITLE));
        } else if (!left.subtitles && !subtitleAll.empty()) {
            subtitles.push_back(subtitleAll.front());
        }
    }
    for (const int index : audio) {
        OutputStream& s = t_.streams.emplace_back();
        s.type = AVMEDIA_TYPE_AUDIO;
        s.active = true;
        s.copy = t_.plan.audioCopy;
        s.source = index;
        // The place is kept beside the index because indices differ between files: with sound at 1
        // and 3 here, index 3 has rank 1, and in a joined file with sound at 2 and 4 the slot gets
        // stream 4.
        s.rank = rankOf(audioAll, index);
    }
    const char* container = t_.oc->oformat->name;
    const bool chosenSubtitles = opt.SubtitleStreams || opt.AllTracks;
    // Gives "copy", the name of a subtitle encoder, or an empty text when the container cannot
    // take the track. With chosen tracks a conversion is allowed; otherwise only a copy is.
    auto targetOf = [&](int index) -> std::string {
        const AVCodecParameters* par = ic->streams[index]->codecpar;
        if (chosenSubtitles)
            return SubtitleTarget(container, "", avcodec_get_name(par->codec_id), textSubtitle(par));
        // Without a choice of tracks, a subtitle track goes along only where it fits as it is.
        return avformat_query_codec(t_.oc->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) > 0 ? "copy" : "";
    };
    // With a choice of tracks, the log names every subtitle track the container cannot hold, chosen or not
    // (one drawn into the picture is kept that way).
    if (chosenSubtitles)
        for (const int index : subtitleAll)
            if (index != opt.BurnSubtitleStream && targetOf(index).empty())
                t_.ctl.log("  subtitle track " + std::to_string(index) + " (" +
                           avcodec_get_name(ic->streams[index]->codecpar->codec_id) +
                           ") left out: the container " + container + " cannot hold it");
    for (const int index : subtitles) {
        const std::string target = targetOf(index);
        if (target.empty())
            continue;
        OutputStream& s = t_.streams.emplace_back();
        s.type = AVMEDIA_TYPE_SUBTITLE;
        s.active = true;
        s.copy = target == "copy";
        s.source = index;
        s.rank = rankOf(subtitleAll, index);
        if (!s.copy)
            s.encoder = avcodec_find_encoder_by_name(target.c_str());
    }
    // Text tracks are drawn by FFmpeg's subtitles filter, which needs just the track's place.
    // Bitmap tracks need a slot of their own, because their pictures are decoded here and laid
    // over the frames.
    if (opt.BurnSubtitleStream >= 0) {
        const int index = checked(opt.BurnSubtitleStream, AVMEDIA_TYPE_SUBTITLE);
        // A copied picture is not decoded, so there is no frame to draw on.
        if (!video.active || video.copy)
            throw MediaError("Subtitles can be burned only into a converted picture");
        if (textSubtitle(ic->streams[index]->codecpar)) {
            burnText_ = rankOf(subtitleAll, index);
        } else {
            // This slot has a decoder but gets neither an encoder nor an output stream. Its out
            // stays null, and the loops over the output streams pass it by for that reason.
            OutputStream& s = t_.streams.emplace_back();
            s.type = AVMEDIA_TYPE_SUBTITLE;
            s.active = true;
            s.burn = true;
            s.source = index;
            s.rank = rankOf(subtitleAll, index);
        }
    }
    // The first cover that holds data decides: the loop ends with it whether or not the container
    // takes it, so an output has at most one cover. Covers without data are skipped.
    if (opt.KeepCoverArt)
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            const AVStream* st = ic->streams[i];
            if (!coverStream(st) || !st->attached_pic.size)
                continue;
            if (ContainerTakesCoverArt(container, "", avcodec_get_name(st->codecpar->codec_id))) {
                OutputStream& s = t_.streams.emplace_back();
                s.type = AVMEDIA_TYPE_VIDEO;
                s.active = true;
                s.copy = true;
                s.cover = true;
                s.source = int(i);
            }
            break;
        }

    // The filter stage needs the final number of slots before any graph is built, so this follows
    // the last emplace_back.
    filter_.setSlots(t_.slotCount());
    std::vector<int> chosen;
    for (const OutputStream& s : t_.streams)
        chosen.push_back(s.active ? s.source : -1);
    return chosen;
}

// A joined input gives each output stream its stream of the same kind and place.
std::vector<int> TaskRun::mapStreams(std::size_t k) {
    const AVFormatContext* ic = decode_.input();
    const DecodeStage::Left left = decode_.leftOut(k);
    const std::vector<int> videoAll = streamsOf(ic, AVMEDIA_TYPE_VIDEO);
    const std::vector<int> audioAll = streamsOf(ic, AVMEDIA_TYPE_AUDIO);
    const std::vector<int> subtitleAll = streamsOf(ic, AVMEDIA_TYPE_SUBTITLE);
    // An input with fewer tracks than the first gives -1 for the missing ones, and openPiece
    // leaves those slots without a source.
    auto at = [](const std::vector<int>& list, int rank) {
        return rank < int(list.size()) ? list[rank] : -1;
    };
    std::vector<int> chosen(std::size_t(t_.slotCount()), -1);
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        // The cover comes from the first input alone and was written with its header.
        if (!s.active || s.cover)
            continue;
        // The picture is the first video stream of each input. Sound goes by FFmpeg's ranking or
        // by place, with each negative error code turned into -1. Subtitles go by place and, when
        // all tracks were asked for, even where the input's options leave them out.
        if (s.type == AVMEDIA_TYPE_VIDEO && !left.video)
            chosen[slot] = at(videoAll, 0);
        else if (s.type == AVMEDIA_TYPE_AUDIO && !left.audio)
            chosen[slot] = bestAudio_
                               ? std::max(-1, av_find_best_stream(const_cast<AVFormatContext*>(ic),
                                                                  AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0))
                               : at(audioAll, s.rank);
        else if (s.type == AVMEDIA_TYPE_SUBTITLE && (!left.subtitles || t_.opt.AllTracks))
            chosen[slot] = at(subtitleAll, s.rank);
    }
    return chosen;
}

// Opens the decoder for each piece, but the encoder and output stream once, with the first. A
// track drawn into the picture needs the decoder alone.
void TaskRun::setUpSubtitle(int slot, bool first) {
    OutputStream& s = t_.streams[slot];
    const AVCodecContext* dec = decode_.openDecoder(slot);
    if (!first || s.burn)
        return;
    CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
    if (!enc)
        throw std::bad_alloc();
    enc->time_base = kMicroseconds;
    const OutputStream& video = t_.streams[VideoSlot];
    // Subtitle formats that place text or bitmaps need the picture's size. A copied picture has no
    // encoder, and the size then stays unset.
    if (video.enc) {
        enc->width = video.enc->width;
        enc->height = video.enc->height;
    }
    // Text encoders take the styles the decoder read (an ASS header) as their own.
    if (dec->subtitle_header && dec->subtitle_header_size > 0) {
        enc->subtitle_header =
            static_cast<std::uint8_t*>(av_mallocz(std::size_t(dec->subtitle_header_size) + 1));
        // The zeroed extra byte ends the header as a C string, which readers of an ASS header rely
        // on; subtitle_header_size does not count it. The codec context owns the buffer, so it
        // must come from FFmpeg's allocator.
        if (!enc->subtitle_header)
            throw std::bad_alloc();
        std::copy(dec->subtitle_header, dec->subtitle_header + dec->subtitle_header_size,
                  enc->subtitle_header);
        enc->subtitle_header_size = dec->subtitle_header_size;
    }
    check(avcodec_open2(enc.get(), s.encoder, nullptr),
          [&] { return std::string("The subtitle encoder ") + s.encoder->name + " could not start"; });
    s.enc = std::move(enc);
    s.out = avformat_new_stream(t_.oc.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
          "Could not describe the subtitle stream");
    // A wish for milliseconds; the muxer may replace the stream's time base when the header is
    // written, so later code must read it again rather than assume it.
    s.out->time_base = AVRational{1, 1000};
    const AVStream* in = decode_.piece(slot).in;
    // Of the source's flags these three are carried over; others that describe the old file are
    // dropped.
    s.out->disposition =
        in->disposition & (AV_DISPOSITION_DEFAULT | AV_DISPOSITION_FORCED | AV_DISPOSITION_HEARING_IMPAIRED);
    if (const AVDictionaryEntry* lang = av_dict_get(in->metadata, "language", nullptr, 0))
        av_dict_set(&s.out->metadata, "language", lang->value, 0);
}

// Tags, titles, languages, which track players start with, and the chapters on the output's time line.
void TaskRun::describeOutput() {
    const AVFormatContext* ic = decode_.input();
    const TOutputOptions& opt = t_.opt;
    AVFormatContext* oc = t_.oc.get();
    if (opt.KeepTags) {
        const AVDictionaryEntry* e = nullptr;
        // An empty key with this flag matches every entry, and passing the last entry back steps
        // to the next, so the loop visits them all.
        while ((e = av_dict_get(ic->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
            const std::string key = e->key;
            // What the old muxer wrote of itself is not the user's.
            if (key == "encoder" || key == "major_brand" || key == "minor_version" ||
                key == "compatible_brands")
                continue;
            av_dict_set(&oc->metadata, e->key, e->value, 0);
        }
    }
    int audioSlots = 0, subtitleSlots = 0;
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        const AVStream* in = decode_.piece(slot).in;
        if (!s.active || !s.out || !in)
            continue;
        audioSlots += s.type == AVMEDIA_TYPE_AUDIO;
        subtitleSlots += s.type == AVMEDIA_TYPE_SUBTITLE;
        if (opt.KeepTags)
            for (const char* key : {"language", "title"})
                if (const AVDictionaryEntry* tag = av_dict_get(in->metadata, key, nullptr, 0))
                    av_dict_set(&s.out->metadata, key, tag->value, 0);
    }
    // With a choice of several tracks, players start with the first sound track.
    if (audioSlots > 1 || subtitleSlots > 0) {
        // Exactly one sound track keeps the default mark: a source may have marked another one or
        // several.
        bool first = true;
        for (OutputStream& s : t_.streams) {
            if (!s.active || !s.out || s.type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (first)
                s.out->disposition |= AV_DISPOSITION_DEFAULT;
            else
                s.out->disposition &= ~AV_DISPOSITION_DEFAULT;
            first = false;
        }
    }
    if (!opt.KeepChapters)
        return;
    // A joined input's chapters follow those of the inputs before it, placed by their analysed lengths: the
    // output's header is written before the later inputs are read.
    const TimeLine& line = decode_.timeLine();
    const std::size_t pieces = opt.JoinInputs ? t_.inputs.size() : 1;
    // Output time at which the second input's chapters begin: the first input's end on its own
    // clock, start_time plus Duration, moved to the output's clock. A start_time that is not known
    // counts as 0.
    std::int64_t offset =
        line.toOutput(t_.inputs[0].Duration + (ic->start_time == AV_NOPTS_VALUE ? 0 : ic->start_time));
    int id = 0;
    for (std::size_t k = 0; k < pieces; ++k) {
        InputContextPtr later;
        const AVFormatContext* from = ic;
        std::int64_t shift = 0;
        if (k > 0) {
            try {
                // Opens the later input for its chapters alone; later owns the context and closes
                // it at the end of the round. A failure costs the chapters of this input but does
                // not end the task here.
                later = openInputFile(t_.inputs[k].Path, t_.inputs[k].Options.InputFormat);
            } catch (const MediaError&) {
                continue;
            }
            from = later.get();
            // What to add to a source time of this input to get output time. With offset 60 s,
            // start_time 0 and a seek to 10 s the shift is 50 s, so a chapter at 15 s lands at 65
            // s. If the input lasts 40 s, offset then grows by 30 s to 90 s; the shift must be
            // taken before that.
            shift = offset - (from->start_time == AV_NOPTS_VALUE ? 0 : from->start_time) -
                    std::max<std::int64_t>(0, t_.inputs[k].Options.SeekStart);
            offset += std::max<std::int64_t>(
                0, t_.inputs[k].Duration - std::max<std::int64_t>(0, t_.inputs[k].Options.SeekStart));
        }
        for (unsigned i = 0; i < from->nb_chapters; ++i) {
            const AVChapter* ch = from->chapters[i];
            const std::int64_t sourceStart = av_rescale_q(ch->start, ch->time_base, kMicroseconds);
            const std::int64_t sourceEnd = av_rescale_q(ch->end, ch->time_base, kMicroseconds);
            std::int64_t start = k == 0 ? line.toOutput(sourceStart) : sourceStart + shift;
            std::int64_t end = k == 0 ? line.toOutput(sourceEnd) : sourceEnd + shift;
            // Such a chapter lies wholly in the part cut off at the front. One that merely begins
            // there is kept and starts at 0.
            if (end <= 0)
                continue;
            start = std::max<std::int64_t>(0, start);
            // With a limit of 60 s a chapter from 50 s to 70 s ends at 60 s, and one that starts
            // at 60 s is left out.
            if (t_.plan.maxDuration >= 0) {
                if (start >= t_.plan.maxDuration)
                    continue;
                end = std::min(end, t_.plan.maxDuration);
            }
            // Grows the array with FFmpeg's allocator, because the output context frees it
            // together with the chapters. The pointer is stored straight away: after a successful
            // reallocation the old one is no longer valid.
            auto** grown = static_cast<AVChapter**>(
                av_realloc_array(oc->chapters, std::size_t(oc->nb_chapters) + 1, sizeof(AVChapter*)));
            if (!grown)
                throw std::bad_alloc();
            oc->chapters = grown;
            auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
            if (!chapter)
                throw std::bad_alloc();
            // Numbered through across the joined inputs, since the ids of two files could collide.
            chapter->id = ++id;
            chapter->time_base = kMicroseconds;
            chapter->start = start;
            chapter->end = end;
            av_dict_copy(&chapter->metadata, ch->metadata, 0);
            oc->chapters[oc->nb_chapters++] = chapter;
        }
    }
}

// The cover picture goes out first, as its own one-packet stream.
void TaskRun::writeCover() {
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        const AVStream* in = decode_.piece(slot).in;
        if (!s.active || !s.cover || !s.out || !in)
            continue;
        // Goes through the encode queue like other packets, so that the muxer is used from one
        // place. The packet takes a reference to the picture's data and stays valid when the input
        // is closed.
        EncodeItem item;
        item.slot = slot;
        item.packet = makePacket();
        check(av_packet_ref(item.packet.get(), &in->attached_pic), "Could not copy the cover picture");
        item.packet->stream_index = s.out->index;
        item.packet->pts = item.packet->dts = 0;
        // The position in the source file means nothing in the output; -1 stands for unknown.
        item.packet->pos = -1;
        item.packet->flags |= AV_PKT_FLAG_KEY;
        // No thread empties the queue yet at this point, so it must have room for this one packet.
        // A false result means that the queue has been cancelled.
        if (!t_.encodeQueue.push(std::move(item)))
            throw StageCancelled();
    }
}

// For the first piece the filter graph is built before the encoder, whose size, rate and format
// are read from the graph's end. For later pieces it is the other way round: the encoder is
// running, and the graph is fitted to it.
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
    // A picture stored on its side is turned upright by the filters, so its stored width becomes
    // the height that is shown.
    const int shownHeight = chain.orientation.swapsSides() ? dec->width : dec->height;
    // NTSC DV exists only in 4:1:1; the nearest format to a 4:2:0 source would be refused.
    const int frameHeight =
        (plan.pictureHeight > 0 ? plan.pictureHeight : shownHeight) + plan.padTop + plan.padBottom;
    // The height compared includes the borders: a 360-line picture with 60 lines above and below
    // makes 480 as well.
    if (first && s.encoder->id == AV_CODEC_ID_DVVIDEO && frameHeight == 480)
        pixfmt = AV_PIX_FMT_YUV411P;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(pixfmt);
    // The format search can end without a result, and the null descriptor is how that shows.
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
    // Formats with subsampled chroma share one colour sample between neighbouring pixels, so a
    // side of odd length cannot be stored properly.
    chain.evenSize = desc->log2_chroma_w || desc->log2_chroma_h;
    const AVRational sourceRate = decode_.piece(slot).sourceRate;
    if (first) {
        chain.pictureWidth = plan.pictureWidth;
        chain.pictureHeight = plan.pictureHeight;
        AVRational rate = t_.opt.KeepFrameTiming ? AVRational{0, 0} : plan.frameRate;
        // The order of choice is the planned rate, the source's rate and at last 25. With
        // KeepFrameTiming the planned rate is passed over.
        if (rate.num <= 0 || rate.den <= 0)
            rate = sourceRate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        if (s.encoder->supported_framerates)
            rate =
                s.encoder->supported_framerates[av_find_nearest_q_idx(rate, s.encoder->supported_framerates)];
        // The frames keep their own times where the encoder takes any rate, so a variable rate stays
        // variable (files seldom say that they have one).
        const bool ownTimes = t_.opt.KeepFrameTiming && !s.encoder->supported_framerates;
        // A rate of 0/0 tells the chain to leave the frame times alone. The encoder's time base
        // and the summary both depend on the same mark.
        chain.frameRate = ownTimes ? AVRational{0, 0} : rate;
    } else {
        // Later pieces of a join must match the encoder that is already running.
        chain.pictureWidth = s.enc->width - plan.padLeft - plan.padRight;
        chain.pictureHeight = s.enc->height - plan.padTop - plan.padBottom;
        chain.frameRate = s.enc->framerate;
        // With no aspect asked for, the running encoder's is worked out again: pixels of 16:15 in
        // 720x576 make 16/15 times 720/576, or 4/3.
        if (chain.displayAspect.num <= 0)
            chain.displayAspect =
                av_mul_q(s.enc->sample_aspect_ratio, AVRational{s.enc->width, s.enc->height});
    }
    if (first && burnText_ >= 0) {
        // The subtitles filter reads the track from the file and shows it by the source's clock: the
        // pictures are moved onto that clock around it and back.
        const std::int64_t offset = decode_.timeLine().fromOutput(0);
        // For an output that starts at 10 s of the source this gives (10000000/1000000)/TB, added
        // to the time stamps before the subtitles filter and taken off after it. Integers keep the
        // text free of the locale's decimal sign.
        char shift[64];
        std::snprintf(shift, sizeof shift, "(%" PRId64 "/%d)/TB", offset, AV_TIME_BASE);
        const std::string file = std::filesystem::absolute(t_.inputs[0].Path).string();
        chain.subtitleFilter = std::string("setpts=PTS+") + shift +
                               ",subtitles=filename=" + filterValue(file) +
                               ":stream_index=" + std::to_string(burnText_) + ",setpts=PTS-" + shift;
    }
    filter_.setHook(slot, t_.opt.FrameHookOn && t_.ctl.hookWanted());
    VideoSource source;
    source.width = dec->width;
    source.height = dec->height;
    source.format = dec->pix_fmt;
    source.timeBase = in->time_base;
    // 0/1 is FFmpeg's way of saying that the pixel shape is not known.
    source.sar = dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{0, 1};
    source.rate = sourceRate;
    filter_.buildVideo(slot, source, chain);
    if (!first)
        return;

    AVFilterContext* sink = filter_.piece(slot).sink;
    CodecContextPtr enc(avcodec_alloc_context3(s.encoder));
    if (!enc)
        throw std::bad_alloc();
    // Taken from the graph's end and not from the settings: cropping, fitting and borders have
    // been applied there, and the frames that arrive will have exactly this form.
    enc->width = av_buffersink_get_w(sink);
    enc->height = av_buffersink_get_h(sink);
    enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(sink);
    enc->pix_fmt = AVPixelFormat(av_buffersink_get_format(sink));
    enc->framerate = av_buffersink_get_frame_rate(sink);
    // One tick per frame: 25 frames a second give a time base of 1/25. Frames with times of their
    // own need a finer one, which the next step provides.
    enc->time_base = av_inv_q(enc->framerate);
    if (chain.frameRate.num == 0) {
        // A time base of 1/90000 is past the limit and becomes 1/1000, while 1/12800 is kept.
        enc->time_base = av_buffersink_get_time_base(sink);
        // MPEG-4 and its kin count time in 16 bits; milliseconds keep a variable rate's timing closely
        // enough.
        if (enc->time_base.den > 65535)
            enc->time_base = {1, 1000};
    }
    if (t_.opt.VideoQuality > 0)
        applyQuality(enc.get(), s.encoder->name, t_.opt.VideoQuality);
    else if (t_.opt.VideoBitRate > 0)
        enc->bit_rate = t_.opt.VideoBitRate;
    // The rate worked out for a size limit replaces whatever bit rate was set above.
    if (t_.pass.videoBitRate > 0) {
        enc->bit_rate = t_.pass.videoBitRate;
        // FFmpeg's default tolerance of 4 Mbit/s lets x264 and the MPEG family stray far from a low rate;
        // one second's worth is x264's own default.
        enc->bit_rate_tolerance = int(std::min<std::int64_t>(t_.pass.videoBitRate, INT32_MAX));
    }
    // Zero lets the encoder choose its number of threads by the cores.
    enc->thread_count = 0;
    // Containers such as MP4 and Matroska keep the codec's headers once for the whole stream; the
    // flag must be set before the encoder is opened, or the headers go into the packets instead.
    if (t_.oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // An encoder that has no preset option gets a note in the log and runs without. One that has
    // the option but refuses the value ends the task.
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
    // The pass flags and statistics are read when the encoder is opened, so they must be in place
    // before avcodec_open2.
    setPass(enc.get(), s.encoder);
    // x264 fits its headers to the bit rate (the level, the initial quantiser): the pieces of a merged job,
    // each fitted at its own rate, would carry different ones and not play once joined under the first one's.
    // A fitted picture declares the level its size and rate need and headers that do not depend on the rate.
    if (t_.pass.videoPass != 0 && std::string(s.encoder->name) == "libx264") {
        enc->level = h264LevelFor(enc->width, enc->height, enc->framerate);
        check(av_opt_set(enc->priv_data, "x264-params", "stitchable=1", 0),
              "Could not ask x264 for headers that join");
    }
    check(avcodec_open2(enc.get(), s.encoder, nullptr), [&] {
        char what[256];
        std::snprintf(what, sizeof what, "The video encoder %s refused %dx%d at %d/%d fps", s.encoder->name,
                      enc->width, enc->height, enc->framerate.num, enc->framerate.den);
        return std::string(what);
    });
    // Handed over after the encoder has opened. Until then the local owner frees it if something
    // throws, and s.enc stays empty.
    s.enc = std::move(enc);

    s.out = avformat_new_stream(t_.oc.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_from_context(s.out->codecpar, s.enc.get()),
          "Could not describe the video stream");
    s.out->time_base = s.enc->time_base;
    s.out->avg_frame_rate = s.enc->framerate;
    s.out->sample_aspect_ratio = s.enc->sample_aspect_ratio;
    // Tells the filter stage where the source picture ends up in the output frame, so that bitmap
    // subtitles, placed in source coordinates, can be scaled and moved to match. The source's
    // sides are swapped for a turned picture, because the subtitles belong to the upright view.
    FilterStage::BurnPlace place;
    place.sourceWidth = chain.orientation.swapsSides() ? chain.sourceHeight : chain.sourceWidth;
    place.sourceHeight = chain.orientation.swapsSides() ? chain.sourceWidth : chain.sourceHeight;
    place.cropLeft = chain.cropLeft;
    place.cropTop = chain.cropTop;
    place.cropRight = chain.cropRight;
    place.cropBottom = chain.cropBottom;
    place.x = plan.padLeft;
    place.y = plan.padTop;
    place.width = s.enc->width - plan.padLeft - plan.padRight;
    place.height = s.enc->height - plan.padTop - plan.padBottom;
    filter_.setBurnPlace(place);
    if (!t_.opt.VideoFourCC.empty()) {
        // The added spaces make four characters certain, so a short code such as DX is written as
        // DX and two spaces, and the indexing below stays inside the text.
        std::string tag = t_.opt.VideoFourCC + "    ";
        s.out->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    }
}

// The encoder is made with the first piece and stays; a new graph is built for each piece and
// converts that piece's sound to the encoder's format, rate and layout. Joined inputs may
// therefore differ in all three.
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
        // The sample rate asked for, or the source's when none is set, is moved to one the encoder
        // lists. The encoder is opened with the result, so the wish need not be met exactly.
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
    chain.measure = t_.pass.measureLoudness;
    if (t_.opt.NormalizeLoudness && t_.pass.loudness) {
        // The measurements are matched by the track's place among the sound tracks, the order in
        // which fillReport stored them in the measuring pass. A track beyond the end of the list
        // goes out without correction.
        const std::size_t order = std::size_t(audioOrder(slot));
        if (order < t_.pass.loudness->size())
            chain.loudness = loudnessFilter((*t_.pass.loudness)[order]);
    }
    chain.sampleFormat = av_get_sample_fmt_name(s.enc->sample_fmt);
    chain.sampleRate = s.enc->sample_rate;
    chain.channelLayout = layoutName(s.enc->ch_layout);

    AVChannelLayout source{};
    // The graph's input needs a named layout. For a source that gives only a number of channels,
    // FFmpeg's default for that number is assumed.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&source, dec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&source, &dec->ch_layout);
    const std::string args =
        "time_base=" + ratioText(in->time_base) + ":sample_rate=" + std::to_string(dec->sample_rate) +
        ":sample_fmt=" + av_get_sample_fmt_name(dec->sample_fmt) + ":channel_layout=" + layoutName(source);
    av_channel_layout_uninit(&source);
    // Encoders such as AAC take frames of one exact size, and the graph must cut the sound
    // accordingly. A size of 0 says that frames of any length will do, as for PCM.
    const bool fixedFrames =
        !(s.encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && s.enc->frame_size > 0;
    filter_.buildAudio(slot, in->time_base, args, audioFilterChain(chain),
                       fixedFrames ? s.enc->frame_size : 0);
}

void TaskRun::setUpCopy(int slot, bool first) {
    OutputStream& s = t_.streams[slot];
    const AVStream* in = decode_.piece(slot).in;
    const AVCodecParameters* par = in->codecpar;
    // The output stream exists and its header is written, so a later piece can merely be compared
    // with it. Any difference that packets cannot carry in mid-stream ends the task.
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
    // A cover is exempt because planStreams has already asked whether the container takes it.
    if (!s.cover && avformat_query_codec(format, par->codec_id, FF_COMPLIANCE_NORMAL) == 0)
        throw MediaError(std::string("The container ") + format->name + " cannot hold " +
                         avcodec_get_name(par->codec_id));
    s.out = avformat_new_stream(t_.oc.get(), nullptr);
    if (!s.out)
        throw std::bad_alloc();
    check(avcodec_parameters_copy(s.out->codecpar, par), "Could not copy the stream description");
    // The tag belongs to the old container and may be invalid in the new one; with 0 the muxer
    // chooses a fitting one.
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

// Finishes a piece in a strict order: the decoders are emptied, the filter thread is waited for,
// the next start is worked out, and only then are the decoders and graphs closed that the filter
// thread was using.
void TaskRun::endPiece() {
    decode_.finishPiece();
    // The next piece's offset needs this one's end, known once its frames have left the graphs.
    {
        std::unique_lock lock(stageMutex_);
        // One piece at a time is under way, so the filtered count catches up with exactly this
        // number. The predicate is tested under the lock, and a signal sent before the wait is not
        // lost.
        const int wanted = ++piecesSent_;
        pieceFiltered_.wait(lock, [&] { return stageFailed_ || piecesFiltered_ == wanted; });
        // The stage's own error stays in stageError_; run fetches it after it has joined the
        // threads.
        if (stageFailed_)
            throw StageCancelled();
    }
    // The next piece starts where this one's picture ends: audio overhangs by its codec's last block,
    // which must not open a gap in the picture. A clearly longer sound track still counts.
    const OutputStream& video = t_.streams[VideoSlot];
    std::int64_t end = pieceStart_;
    for (const OutputStream& s : t_.streams)
        if (TaskContext::timed(s))
            end = std::max(end, s.endTime.load());
    // With the picture ending at 10.00 s and the sound at 10.04 s, the 40 ms are under the 100 ms
    // allowed and the next piece starts at 10.00 s. With the sound ending at 12.00 s it starts
    // there. A picture that ends last is the maximum anyway.
    if (video.active && decode_.piece(VideoSlot).in && end - video.endTime < kOverhang)
        end = video.endTime;
    pieceStart_ = end;
    decode_.closePiece();
    filter_.closePiece();
}

// The sound, the container and a cover picture must leave the picture room under the limit; refused before
// anything is written, with the least limit that would do.
void TaskRun::checkSizeLimit() {
    SizeBudgetInput in;
    in.limit = t_.pass.sizeLimit;
    in.duration = t_.total;
    in.container = t_.oc->oformat->name;
    const OutputStream& video = t_.streams[VideoSlot];
    // True only for a picture that is encoded, the one part whose size can still be chosen.
    // Everything else is added up as a fixed cost.
    in.video = video.active && !video.copy && video.enc;
    if (in.video)
        in.frameRate = av_q2d(video.enc->framerate);
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        const AVStream* source = decode_.piece(slot).in;
        if (!s.active || !source)
            continue;
        if (s.cover) {
            in.extraBytes += source->attached_pic.size;
        } else if (s.type == AVMEDIA_TYPE_AUDIO) {
            // The rate that the source states for a copied track, or the one the opened encoder
            // settled on, which may differ from the one asked for. Without one, 48000 Hz in stereo
            // counts as 48000 x 2 x 16, or 1536000 bit/s.
            std::int64_t rate = s.copy ? source->codecpar->bit_rate : s.enc->bit_rate;
            const AVCodecParameters* par = s.copy ? source->codecpar : nullptr;
            const int sampleRate = par ? par->sample_rate : s.enc->sample_rate;
            const int channels = par ? par->ch_layout.nb_channels : s.enc->ch_layout.nb_channels;
            // Encoders without a set rate (FLAC, PCM) are counted as uncompressed 16-bit sound.
            if (rate <= 0)
                rate = std::int64_t(sampleRate) * channels * 16;
            in.audioBitRate += rate;
            // Each packet costs the container some bytes of its own, so packets are counted per
            // second: 48000 Hz in frames of 1024 samples makes 46.875. The same 1024 is assumed
            // for copied sound and for encoders without a frame size.
            const int frame = s.copy || s.enc->frame_size <= 0 ? 1024 : s.enc->frame_size;
            in.audioPackets += double(sampleRate) / frame;
        } else if (s.type == AVMEDIA_TYPE_SUBTITLE) {
            // A flat allowance, as the length of a text track is not known before it is read.
            in.extraBytes += 20000;
        } else if (s.copy && s.type == AVMEDIA_TYPE_VIDEO) {
            // A copied picture cannot be made smaller: it counts as sound does.
            in.audioBitRate += source->codecpar->bit_rate;
        }
    }
    const std::string name = "\"" + std::filesystem::path(t_.inputs[0].Path).filename().string() + "\"";
    if (t_.total <= 0)
        throw MediaError("The length of " + name + " is not known, so no size limit can be kept");
    const SizeBudget budget = sizeBudget(in);
    // With a picture to encode, the limit fails when no bit rate is left for it. Without one
    // nothing can be made smaller, so the fixed parts themselves must fit.
    if (in.video ? budget.videoBitRate <= 0 : budget.smallest > in.limit)
        throw MediaError("The size limit of " + megabytesText(in.limit) + " is too small for " + name +
                         ": its sound and the container alone take " + megabytesText(budget.fixedBytes) +
                         ". The smallest limit that can work is " + megabytesText(budget.smallest) + ".");
}

// The picture's analysis pass, or the encode that uses it, set up as FFmpeg's command line does for -pass.
void TaskRun::setPass(AVCodecContext* enc, const AVCodec* encoder) {
    // Pass 0 is an ordinary single run. An encoder that cannot work in two passes is left as it
    // is, without an error.
    const int pass = t_.pass.videoPass;
    if (pass == 0 || !twoPassEncoder(encoder->name))
        return;
    enc->flags |= pass == 1 ? AV_CODEC_FLAG_PASS1 : AV_CODEC_FLAG_PASS2;
    const std::string name = encoder->name;
    if (name == "libx264") {
        // The wrapper's fastfirstpass (on by default) makes the first pass quick.
        check(av_opt_set(enc->priv_data, "stats", t_.pass.statsFile.c_str(), 0),
              "Could not give x264 its pass file");
    } else if (name == "libx265") {
        // x265 takes its pass settings as one text, for instance
        // pass=1:stats=FILE:slow-firstpass=0 in the first pass.
        const std::string params = "pass=" + std::to_string(pass) + ":stats=" + t_.pass.statsFile +
                                   (pass == 1 ? ":slow-firstpass=0" : "");
        check(av_opt_set(enc->priv_data, "x265-params", params.c_str(), 0),
              "Could not give x265 its pass file");
    } else if (pass == 2) {
        // The other encoders exchange the analysis in memory: the first pass needs no more than
        // its flag, and fillReport hands out the collected text, which comes back here as statsIn
        // for the second.
        if (!t_.pass.statsIn || t_.pass.statsIn->empty())
            throw MediaError(std::string("The encoder ") + name + " left no analysis in its first pass");
        // Read, not freed, by the encoder; the string outlives the pass.
        enc->stats_in = const_cast<char*>(t_.pass.statsIn->c_str());
    }
}

// The number of active sound slots before this one. It must count just as fillReport does when it
// lists the loudness, or a track would get another track's correction.
int TaskRun::audioOrder(int slot) const {
    int order = 0;
    for (int k = 0; k < slot; ++k)
        order += t_.streams[k].active && t_.streams[k].type == AVMEDIA_TYPE_AUDIO && !t_.streams[k].cover;
    return order;
}

void TaskRun::fillReport() {
    if (!report_)
        return;
    PassReport& r = *report_;
    r.duration = t_.currentTime();
    r.container = t_.oc->oformat->name;
    // Moves the statistics out of the context, so the report can be filled once per run.
    r.stats = std::move(t_.stats);
    // The caller may pass the same report for several runs; without the clearing, the tracks would
    // pile up and their places shift.
    r.loudness.clear();
    for (const OutputStream& s : t_.streams) {
        if (!s.active)
            continue;
        if (s.type == AVMEDIA_TYPE_VIDEO && !s.cover) {
            r.videoBytes = s.bytes;
            r.videoPackets = s.packets;
            if (s.enc)
                r.frameRate = av_q2d(s.enc->framerate);
        } else if (s.type == AVMEDIA_TYPE_AUDIO) {
            r.loudness.push_back(s.loudness);
        }
    }
}

// Starts the two consumers. Each takes items until pop returns nothing, which happens once its
// queue has been closed and emptied, or cancelled.
void TaskRun::startStages() {
    filterThread_ = std::thread([this] {
        runStage([this] {
            while (std::optional<FilterItem> item = t_.filterQueue.pop()) {
                t_.ctl.proceed();
                filter_.work(*item);
            }
            // Passes the end on to the encode thread when the filter loop has run out. After an
            // exception this line is skipped, and runStage cancels both queues instead.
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
    // Both queues are cancelled before the first join, because either thread may be waiting on
    // either queue. Calling this again is harmless, as a joined thread is no longer joinable.
    t_.filterQueue.cancel();
    t_.encodeQueue.cancel();
    if (filterThread_.joinable())
        filterThread_.join();
    if (encodeThread_.joinable())
        encodeThread_.join();
}

// The frame around each stage thread. No exception may leave a thread's function, or the program
// would end, so the error is stored for the task's own thread. A cancellation is not stored, being
// the result of a failure or stop elsewhere.
template <class Body> void TaskRun::runStage(Body body) {
    stageThread = true;
    try {
        body();
        return;
    } catch (const StageCancelled&) {
    } catch (...) {
        std::lock_guard lock(stageMutex_);
        // Keeps the first error, which is the cause; a second stage often fails just because of
        // it.
        if (!stageError_)
            stageError_ = std::current_exception();
    }
    {
        std::lock_guard lock(stageMutex_);
        // Set under the mutex that endPiece holds while it tests its condition, so the wake-up
        // that follows cannot fall between its test and its wait.
        stageFailed_ = true;
    }
    pieceFiltered_.notify_all();
    // Cancelling both queues frees whoever is waiting at the other end: the reading thread that
    // pushes frames as well as the other stage.
    t_.filterQueue.cancel();
    t_.encodeQueue.cancel();
}

// Does nothing when no stage has stored an error. The pointer is copied under the lock and thrown
// outside it.
void TaskRun::rethrowStageError() {
    std::exception_ptr error;
    {
        std::lock_guard lock(stageMutex_);
        error = stageError_;
    }
    if (error)
        std::rethrow_exception(error);
}

// Gathers the whole description into one text and logs it in one call, so that lines of other
// tasks cannot come between. It reads the opened encoders and built graphs and is valid only after
// the first openPiece.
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
    for (int slot = 0; slot < t_.slotCount(); ++slot) {
        const OutputStream& s = t_.streams[slot];
        const AVStream* in = decode_.piece(slot).in;
        if (!s.active || !in)
            continue;
        const PieceGraphs& graphs = filter_.piece(slot);
        const char* kind = s.cover ? "cover picture" : av_get_media_type_string(s.type);
        t += std::string("  ") + kind;
        if (t_.slotCount() > 2)
            t += " track " + std::to_string(in->index);
        if (const AVDictionaryEntry* lang = av_dict_get(in->metadata, "language", nullptr, 0))
            t += std::string(" (") + lang->value + ")";
        t += std::string(": ") + avcodec_get_name(in->codecpar->codec_id);
        // Tracks drawn in or copied must be dealt with before the encoder is mentioned, since they
        // have none.
        if (s.burn) {
            t += " drawn into the picture\n";
            continue;
        }
        if (s.copy) {
            t += " copied\n";
            continue;
        }
        if (s.type == AVMEDIA_TYPE_SUBTITLE) {
            t += std::string(" -> ") + s.encoder->name + "\n";
            continue;
        }
        const AVCodecContext* e = s.enc.get();
        t += std::string(" -> ") + s.encoder->name;
        if (s.type == AVMEDIA_TYPE_VIDEO) {
            t += " " + std::to_string(e->width) + "x" + std::to_string(e->height) + " at " +
                 ratioText(e->framerate) + " fps";
            if (graphs.chain.frameRate.num == 0)
                t += " (variable, the source's frame times kept)";
            if (opt.VideoQuality > 0)
                t += ", quality " + std::to_string(opt.VideoQuality) + " (" +
                     qualitySetting(s.encoder->name, opt.VideoQuality) + ")";
            if (!t_.plan.preset.empty())
                t += ", preset " + t_.plan.preset;
            if (filter_.hook(slot).on)
                t += ", frame hook";
            if (graphs.chain.fields != FieldOrder::Progressive)
                t += std::string(", interlaced source (") + fieldOrderText(graphs.chain.fields) +
                     ") deinterlaced";
            if (!graphs.chain.orientation.upright())
                t += ", source " + describeOrientation(graphs.chain.orientation) + " to show upright";
            if (burnText_ >= 0)
                t += ", subtitles drawn into the picture";
        } else {
            t += " " + std::to_string(e->sample_rate) + " Hz " + layoutName(e->ch_layout);
        }
        // A bit rate of 0 means that neither the options nor the encoder fixed one, as with
        // constant quality.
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

// Opens and analyses a file and hands its context to the caller, who owns it. Used for the
// chapters of joined inputs as well as by callers elsewhere; throws a MediaError for an unknown
// format, an empty path or a file without sound or picture.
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
    std::string refusal;
    const int opened = openLocalInput(&raw, path, forced, &refusal);
    // A stated refusal is reported before the error code, because it says more than the general
    // message.
    if (!refusal.empty())
        throw MediaError(refusal);
    check(opened, [&] { return "Could not open \"" + path + "\""; });
    // From here on the context has an owner, so the throws below close the file.
    InputContextPtr ic(raw);
    check(avformat_find_stream_info(raw, nullptr), [&] { return "Could not analyse \"" + path + "\""; });
    // A file with nothing but subtitles or data is refused; a cover picture alone passes, as it
    // counts as a video stream here.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVMediaType type = raw->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO)
            return ic;
    }
    throw MediaError("\"" + path + "\" holds no audio or video stream");
}

// Records what a join compares: every sound and subtitle track in file order, and the form of the
// first picture and first sound. Old values are cleared first, so the same TaskInput can be noted
// again. Fields that do not apply to a kind are 0 and so compare equal.
void noteStreams(const AVFormatContext* ic, TaskInput& input) {
    input.HasVideo = input.HasAudio = false;
    input.AudioShapes.clear();
    input.SubtitleCodecs.clear();
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
        const AVStream* st = ic->streams[i];
        const AVCodecParameters* par = st->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
            input.AudioShapes.push_back(
                {int(par->codec_id), 0, 0, par->sample_rate, par->ch_layout.nb_channels});
        else if (par->codec_type == AVMEDIA_TYPE_SUBTITLE)
            input.SubtitleCodecs.push_back(int(par->codec_id));
        // A cover picture does not make HasVideo true, in line with streamsOf, which leaves it out
        // when the streams are planned.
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

// Tells from the noted facts, without opening a file, why a join by copy cannot work; an empty
// text means no objection. The first differing input is named, and the picture goes before the
// sound. setUpCopy makes a similar check on the opened streams.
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

// Explains why an input would give neither picture nor sound; an empty text means that at least
// one remains.
std::string missingStreamText(const TaskInput& input, const TOutputOptions& output) {
    bool videoOff = output.NoVideo, audioOff = false;
    // The input's options "vn" and "an" switch off picture and sound unless their value is "0". A
    // "vn" of "0" does not bring back a picture that the output leaves out.
    for (const auto& [name, value] : parseOptionLines(input.Options.ExtraOptionsText)) {
        if (name == "vn")
            videoOff = videoOff || value != "0";
        else if (name == "an")
            audioOff = value != "0";
    }
    // One usable stream is enough. Past this point each kind is either missing or switched off,
    // and the cases below choose the wording by what the file holds.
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

// Returns a complaint when constant quality is asked of an encoder without such a scale, and an
// empty text when quality is not in use, no picture is encoded or the encoder has one.
std::string qualityModeText(const TOutputOptions& output) {
    if (output.VideoQuality <= 0 || output.NoVideo)
        return {};
    std::string encoder = translateEncoderName(output.VideoEncoderName);
    if (encoder == "copy")
        return {};
    if (encoder.empty()) {
        const AVOutputFormat* format =
            av_guess_format(output.ContainerFormat.empty() ? nullptr : output.ContainerFormat.c_str(),
                            output.OutputPath.c_str(), nullptr);
        const AVCodec* codec = format ? avcodec_find_encoder(format->video_codec) : nullptr;
        encoder = codec ? codec->name : "of the container";
    }
    if (hasQualityScale(encoder))
        return {};
    return "The video encoder " + encoder + " has no constant quality mode; choose a bit rate";
}

// Two inputs of 60 s and 40 s, the second with a seek to 10 s, make 90 s; an output start of 5 s
// leaves 85 s, and a maximum of 30 s gives 30 s. Each input is held at 0 or more by itself, so a
// seek past one's end takes nothing from the others.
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

// True on the filter and encode threads, false on the task's own thread, which reads and decodes.
bool onStageThread() {
    return stageThread;
}

// Blocks until the task has ended. The stage threads are joined inside, at the latest by the
// destructor, so none of them uses the caller's references after the return.
TaskResult runTask(int taskIndex, const std::vector<TaskInput>& inputs, const TOutputOptions& output,
                   const std::string& writePath, TaskControl& control, const PassSettings& pass,
                   PassReport* report) {
    TaskRun run(taskIndex, inputs, output, writePath, control, pass, report);
    return run.run();
}

// Judged by the first input, which also decides the streams of a joined output. A copied picture,
// or one for which no encoder can be found, counts as not encoded.
bool picturesEncoded(const std::vector<TaskInput>& inputs, const TOutputOptions& output) {
    if (output.NoVideo || inputs.empty() || !inputs[0].HasVideo)
        return false;
    const auto options = parseOptionLines(inputs[0].Options.ExtraOptionsText);
    if (const auto vn = options.find("vn"); vn != options.end() && vn->second != "0")
        return false;
    const std::string encoder = videoEncoderOf(output);
    return !encoder.empty() && encoder != "copy";
}

// The name of the encoder the picture would get, found without opening an output: the one chosen,
// which can be "copy", or else the container's default or its substitute. Empty when the container
// is unknown or no encoder fits.
std::string videoEncoderOf(const TOutputOptions& output) {
    const std::string named = translateEncoderName(output.VideoEncoderName);
    if (!named.empty())
        return named;
    // A container named in the options decides alone; the output's file name is used only when
    // none is named.
    const AVOutputFormat* format = output.ContainerFormat.empty()
                                       ? av_guess_format(nullptr, output.OutputPath.c_str(), nullptr)
                                       : av_guess_format(output.ContainerFormat.c_str(), nullptr, nullptr);
    if (!format)
        return {};
    const AVCodec* codec = avcodec_find_encoder(
        av_guess_codec(format, nullptr, output.OutputPath.c_str(), nullptr, AVMEDIA_TYPE_VIDEO));
    if (!codec)
        codec = substituteEncoder(AVMEDIA_TYPE_VIDEO, format);
    return codec ? codec->name : std::string();
}

} // namespace media
