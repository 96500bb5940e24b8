// Frames per second of each frame effect beside FFmpeg's nearest filter on the same picture, one thread each.
//
//   quorvel-frame-effects WIDTHxHEIGHT [old-film-clip] [seconds-per-measure]
//
// One line per effect and FFmpeg filter: "size effect ours-fps filter format theirs-fps ratio class", where
// ratio is ours / theirs and class is "table" (goal: ratio 1 or more), "neighbourhood" (goal: 0.5 or more),
// "noise" or "-" (nothing to compare with). Times are the thread's processor time, so other work on the
// machine disturbs the figures less; each side is measured five times, alternately, and its best run taken.

#include "editing/FrameEffects.h"
#include "media/Probe.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Counts only the calling thread. Work handed to other threads would go unseen, which is why
// buildGraph holds the filter graph to one thread.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Runs step until `seconds` of processor time have gone, at least 5 times; frames per second.
double measure(double seconds, const std::function<int()>& step) {
    const double start = cpuSeconds();
    long frames = 0, calls = 0;
    double spent = 0;
    // Both conditions must be met: with 0.4 s asked for, a 10 ms step runs about 40 times, while a
    // 200 ms step still runs 5 times and spends 1 s. The rate uses the time really spent, so
    // overshooting the limit does not distort it.
    while (spent < seconds || calls < 5) {
        // Adds what step reports rather than counting calls, since a filter may give no frame for
        // one call and several for another.
        frames += step();
        ++calls;
        spent = cpuSeconds() - start;
    }
    return frames / spent;
}

// A picture with smooth gradients, edges and fine grain, like a frame of a film.
media::RgbImage testPicture(int w, int h) {
    media::RgbImage p;
    p.Width = w;
    p.Height = h;
    // Rounds the row up to a multiple of 64 bytes: 100 pixels take 300 bytes and get a stride of
    // 320, while 1920 pixels take 5760, already a multiple.
    p.Stride = (w * 3 + 63) & ~63;
    p.Pixels.assign(std::size_t(p.Stride) * h + 64, 0);
    // A fixed seed gives the same grain on each run, so figures from different runs are for the
    // same picture.
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain lies between -8 and 7.
            const int grain = int(seed >> 28) - 8;
            // Cells of 64 by 48 pixels; those whose column and row numbers add up to a multiple of
            // 3 are bright, which makes diagonal steps. In the top row these are the cells
            // starting at x = 0, 192, 384.
            const bool box = (x / 64 + y / 48) % 3 == 0;
            std::uint8_t* q = p.Pixels.data() + y * p.Stride + x * 3;
            // The clamp comes before the narrowing: at x = 0 a grain of -8 would otherwise wrap to
            // 248, a bright speck on the dark side.
            q[0] = std::uint8_t(std::clamp(x * 255 / w + grain, 0, 255));
            q[1] = std::uint8_t(std::clamp(y * 255 / h + grain, 0, 255));
            q[2] = std::uint8_t(std::clamp((box ? 220 : 60) + grain, 0, 255));
        }
    return p;
}

// av_frame_free wants the address of a pointer so that it can null it; here that is the by-value
// parameter, and the unique_ptr itself is not touched.
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// Converts the test picture once, ahead of the measuring, so the conversion does not count against
// the filter. Gives null when the frame's buffer cannot be allocated, and main then leaves that
// filter out.
FramePtr frameIn(const media::RgbImage& rgb, AVPixelFormat format) {
    FramePtr f(av_frame_alloc());
    f->width = rgb.Width;
    f->height = rgb.Height;
    // Size and format must be set before av_frame_get_buffer, which works out the planes from
    // them.
    f->format = format;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    SwsContext* sws = sws_getContext(rgb.Width, rgb.Height, AV_PIX_FMT_RGB24, rgb.Width, rgb.Height, format,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    const std::uint8_t* src[4] = {rgb.Pixels.data(), nullptr, nullptr, nullptr};
    // The stride, not width times 3, is passed so that the padding at the end of each row is
    // skipped.
    const int srcStride[4] = {rgb.Stride, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, rgb.Height, f->data, f->linesize);
    sws_freeContext(sws);
    return f;
}

// buffer → filter → buffersink in one pixel format, single-threaded. Null when the filter does not take that
// format as it is (FFmpeg would put a conversion in front of it).
struct Graph {
    // Owns the two contexts below as well: freeing the graph frees them, so src and sink must not
    // be used after it.
    GraphPtr graph;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
};

// On failure the result is an empty Graph, recognised by its null graph pointer; the half-built
// one is freed as g goes out of scope.
Graph buildGraph(const std::string& filter, AVPixelFormat format, int w, int h) {
    Graph g;
    g.graph.reset(avfilter_graph_alloc());
    // Has to be set before the filters are created, as they take their threading from the graph.
    g.graph->nb_threads = 1;
    char args[200];
    // The time base of 1/25 makes one tick one frame, which fits the pts that main raises by one
    // per frame.
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", w, h,
                  int(format));
    if (avfilter_graph_create_filter(&g.src, avfilter_get_by_name("buffer"), "in", args, nullptr,
                                     g.graph.get()) < 0 ||
        avfilter_graph_create_filter(&g.sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                     g.graph.get()) < 0)
        return {};
    // Pins the sink to the source's format. Otherwise a filter could hand out another format
    // without a conversion showing up in the filter count below.
    const AVPixelFormat formats[] = {format, AV_PIX_FMT_NONE};
    av_opt_set_int_list(g.sink, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN);
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    // The names are seen from the outside of the filter text: the source's open output feeds its
    // input, labelled "in", and its output, labelled "out", goes to the sink. The labels are
    // duplicated because avfilter_inout_free frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = g.src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = g.sink;
    const bool ok =
        avfilter_graph_parse_ptr(g.graph.get(), filter.c_str(), &inputs, &outputs, nullptr) >= 0 &&
        avfilter_graph_config(g.graph.get(), nullptr) >= 0;
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    // Source, filter and sink make three. Configuring the graph adds a scale filter where formats
    // do not fit, so a fourth means the filter refused this format. A filter text chaining two
    // filters would be turned down here too.
    if (!ok || g.graph->nb_filters != 3)
        return {};
    return g;
}

struct Theirs {
    std::string filter;
    // Tried in this order; the first the filter takes unconverted is used.
    std::vector<AVPixelFormat> formats;
};

// An empty list of theirs is allowed and prints dashes in the comparison columns. The kind is only
// printed, not acted on.
struct Case {
    const char* name;
    const char* kind;
    editing::EffectValues values;
    std::vector<Theirs> theirs;
};

} // namespace

int main(int argc, char** argv) {
    int w = 0, h = 0;
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT [old-film-clip] [seconds-per-measure]\n", argv[0]);
        return 2;
    }
    const std::string clipPath = argc > 2 ? argv[2] : "";
    // The limit is for each single measure; with five rounds, a case with two filters takes about
    // 5 x 3 x 0.4 = 6 s by default.
    const double seconds = argc > 3 ? std::atof(argv[3]) : 0.4;
    av_log_set_level(AV_LOG_ERROR);

    // From packed and planar RGB down to subsampled YUV, so a filter is compared on RGB wherever
    // it takes it.
    const auto rgb =
        std::vector<AVPixelFormat>{AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRP, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P};
    const auto yuv = std::vector<AVPixelFormat>{AV_PIX_FMT_YUV420P};
    const std::string emboss = "-2 -1 0 -1 1 1 0 1 2", sharpen = "0 -1 0 -1 5 -1 0 -1 0";
    // Repeats the same 3 by 3 matrix for planes 0, 1 and 2, so that the three get equal treatment.
    const auto convolution = [](const std::string& m) {
        return "convolution=0m='" + m + "':1m='" + m + "':2m='" + m + "'";
    };
    // The settings of the filters are chosen to come near ours: for brightness 60, 60+val*196/256
    // takes 0 to 60 and 255 to 255, and 0.235 is about 60/255. For contrast, val*1.5-64 leaves the
    // middle value 128 where it is.
    const std::vector<Case> cases = {
        // The frame copy that every measure of ours includes, so that each starts from the same picture.
        {"copy-only", "-", {}, {}},
        {"brightness-60",
         "table",
         {.Brightness = 60},
         {{"eq=brightness=0.235", yuv},
          {"lutrgb=r='60+val*196/256':g='60+val*196/256':b='60+val*196/256'", rgb}}},
        {"contrast-60",
         "table",
         {.Contrast = 60},
         {{"eq=contrast=1.5", yuv}, {"lutrgb=r='val*1.5-64'", rgb}}},
        {"saturation-100", "table", {.Saturation = 100}, {{"eq=saturation=1.4", yuv}}},
        {"red-60", "table", {.Red = 60}, {{"lutrgb=r='60+val*196/256'", rgb}}},
        {"tables-5",
         "table",
         {.Brightness = 40, .Contrast = 30, .Red = 20, .Green = -20, .Blue = 10},
         {{"eq=brightness=0.15:contrast=1.2", yuv}, {"lutrgb=r='val*1.1':g='val*0.9':b='val+10'", rgb}}},
        {"mosaic-8", "neighbourhood", {.Mosaic = 8}, {{"pixelize=w=8:h=8", rgb}}},
        {"blur-1", "neighbourhood", {.Blur = 1}, {{"boxblur=1:1", rgb}}},
        {"blur-3", "neighbourhood", {.Blur = 3}, {{"boxblur=3:1", rgb}}},
        {"blur-10", "neighbourhood", {.Blur = 10}, {{"boxblur=10:1", rgb}}},
        {"sharpen-1",
         "neighbourhood",
         {.Sharpen = 1},
         {{"unsharp=3:3:1.0:3:3:1.0", rgb}, {convolution(sharpen), rgb}}},
        {"sharpen-5", "neighbourhood", {.Sharpen = 5}, {{"unsharp=11:11:1.0:11:11:1.0", rgb}}},
        {"emboss-2", "neighbourhood", {.Emboss = 2}, {{convolution(emboss), rgb}}},
        {"noise-40", "noise", {.Noise = 40}, {{"noise=alls=40:allf=t+u", rgb}}},
        {"old-film-15", "-", {.OldFilm = 15}, {}},
        {"all-twelve",
         "-",
         {.Brightness = 20,
          .Mosaic = 2,
          .Contrast = 20,
          .Saturation = 30,
          .Blur = 2,
          .Sharpen = 1,
          .Emboss = 1,
          .Noise = 10,
          .OldFilm = 5,
          .Red = 10,
          .Green = 5,
          .Blue = -5},
         {}},
    };

    const media::RgbImage source = testPicture(w, h);
    media::Probe clipProbe;
    // A clip that does not open is reported but does not end the run; the other cases do not
    // depend on the message.
    if (!clipPath.empty() && !clipProbe.Open(clipPath))
        std::fprintf(stderr, "old film clip: %s\n", clipProbe.LastErrorMessage().c_str());
    editing::ProbeFilmClip clip(clipProbe);
    editing::EffectState state(1);
    editing::RebuildOldLines(state, 15, w);
    const editing::EffectRegion whole{0, 0, w, h};

    for (const Case& c : cases) {
        media::RgbImage work = source;
        // Effects are applied in place, so the source is copied back first; without that each call
        // would work on the result of the one before. The copy fits because work began as a copy
        // of source and keeps its size.
        const auto ours = [&] {
            std::memcpy(work.Pixels.data(), source.Pixels.data(), source.Pixels.size());
            editing::ApplyFrameEffects(editing::viewOf(work), whole, c.values, state, &clip);
            return 1;
        };
        struct Run {
            std::string filter, format;
            Graph graph;
            FramePtr in, out;
            double fps = 0;
            // Kept in the run rather than in the measuring loop, because the same graph serves all
            // five rounds and its timestamps must go on rising.
            std::int64_t pts = 0;
        };
        std::vector<Run> runs;
        for (const Theirs& t : c.theirs) {
            Run r;
            r.filter = t.filter;
            // The search ends at the first format with a graph, even if making the input frame
            // then fails; the check below drops the filter in that case.
            for (AVPixelFormat f : t.formats) {
                r.graph = buildGraph(t.filter, f, w, h);
                if (r.graph.graph) {
                    r.format = av_get_pix_fmt_name(f);
                    r.in = frameIn(source, f);
                    break;
                }
            }
            if (!r.graph.graph || !r.in) {
                std::fprintf(stderr, "%s: no graph for %s\n", c.name, t.filter.c_str());
                continue;
            }
            r.out.reset(av_frame_alloc());
            runs.push_back(std::move(r));
        }
        double best = 0;
        // Taking turns within each round spreads a slow spell of the machine over both sides, and
        // the maximum then discards it.
        for (int round = 0; round < 5; ++round) {
            best = std::max(best, measure(seconds, ours));
            for (Run& r : runs)
                r.fps = std::max(r.fps, measure(seconds, [&] {
                                     r.in->pts = r.pts++;
                                     // KEEP_REF leaves r.in holding its picture; without it the
                                     // source would take the reference over and the next call
                                     // would send an empty frame.
                                     if (av_buffersrc_add_frame_flags(r.graph.src, r.in.get(),
                                                                      AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                                         std::exit(1);
                                     int got = 0;
                                     // Drains the sink until it has nothing more to give,
                                     // releasing each picture at once so that buffers do not pile
                                     // up.
                                     while (av_buffersink_get_frame(r.graph.sink, r.out.get()) >= 0) {
                                         av_frame_unref(r.out.get());
                                         ++got;
                                     }
                                     return got;
                                 }));
        }
        if (runs.empty())
            std::printf("%dx%d %-14s %8.1f %-50s %-8s %8s %6s %s\n", w, h, c.name, best, "-", "-", "-", "-",
                        c.kind);
        for (Run& r : runs) {
            // One word per column for the script that reads the lines.
            std::replace(r.filter.begin(), r.filter.end(), ' ', '_');
            // The ratio is our best over theirs: 120 against 100 frames per second prints 1.20.
            std::printf("%dx%d %-14s %8.1f %-50s %-8s %8.1f %6.2f %s\n", w, h, c.name, best, r.filter.c_str(),
                        r.format.c_str(), r.fps, best / r.fps, c.kind);
        }
        // Lets each case's lines appear as soon as it is done, even when the output goes to a
        // pipe.
        std::fflush(stdout);
    }
    return 0;
}
