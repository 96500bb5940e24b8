#pragma once

#include "media/FFmpegPtr.h"

#include <string>

struct AVFilterContext;

namespace media {

// A filter graph from one source to one sink: `filters` in libavfilter's text form between the source
// ("buffer" or "abuffer" with `args`) and the sink. Throws MediaError when it cannot be built.
void buildGraph(FilterGraphPtr& graph, AVFilterContext*& src, AVFilterContext*& sink, const char* sourceName,
                const std::string& args, const char* sinkName, const std::string& filters);

} // namespace media
