/*
 * Builds a ready-to-run libavfilter graph between one source and one sink, replacing the graph
 * passed in. The two ends are created first, the filter text is then parsed between them, and
 * configuring comes last, when formats and links are settled. The graph owns src and sink, so they
 * must not be freed separately or used after it is gone.
 */
#include "media/FilterGraph.h"

#include "media/MediaError.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

#include <memory>
#include <new>

namespace media {

namespace {

struct InOutDeleter {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutDeleter>;

} // namespace

void buildGraph(FilterGraphPtr& graph, AVFilterContext*& src, AVFilterContext*& sink, const char* sourceName,
                const std::string& args, const char* sinkName, const std::string& filters) {
    graph.reset(avfilter_graph_alloc());
    if (!graph)
        throw std::bad_alloc();
    AVFilterGraph* g = graph.get();
    check(
        avfilter_graph_create_filter(&src, avfilter_get_by_name(sourceName), "in", args.c_str(), nullptr, g),
        "Could not create the filter source");
    check(avfilter_graph_create_filter(&sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr, g),
          "Could not create the filter sink");
    InOutPtr outputs(avfilter_inout_alloc());
    InOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs)
        throw std::bad_alloc();
    // The names look swapped because they are seen from outside the text: the source's open output
    // feeds the chain's input, labelled "in", and the chain's "out" feeds the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    // The parser consumes entries and may replace both list heads, so ownership is given up for
    // the call; whatever remains is taken back before check can throw.
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    const int ret = avfilter_graph_parse_ptr(g, filters.c_str(), &in, &out, nullptr);
    inputs.reset(in);
    outputs.reset(out);
    check(ret, [&] { return "Could not build the filters \"" + filters + "\""; });
    check(avfilter_graph_config(g, nullptr),
          [&] { return "Could not set up the filters \"" + filters + "\""; });
}

} // namespace media
