/*
 * Tests at run time whether the loaded FFmpeg libraries fit the headers the program was compiled
 * with and offer the encoders and muxers asked for. librariesLoaded does not stop at the first
 * failure: it gathers all that is wrong into one text through addMissing, so a single call tells
 * the whole story.
 */
#include "media/LibraryCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdio>

namespace media {

namespace {

// FFmpeg packs a version as major << 16 | minor << 8 | micro, so 0x3C1F66 reads as 60.31.102.
std::string versionText(const char* name, unsigned v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %u.%u.%u", name, v >> 16, (v >> 8) & 0xff, v & 0xff);
    return buf;
}

// Text the caller left in *missing stays in front of what is added. Null means the caller wants
// just the yes or no.
void addMissing(std::string* missing, const std::string& what) {
    if (!missing)
        return;
    if (!missing->empty())
        *missing += ", ";
    *missing += what;
}

} // namespace

bool librariesLoaded(const LibraryRequirements& needs, std::string* missing) {
    bool ok = true;
    // A library built for another major version than the headers would crash later; refuse it now.
    if ((avformat_version() >> 16) != LIBAVFORMAT_VERSION_MAJOR ||
        (avcodec_version() >> 16) != LIBAVCODEC_VERSION_MAJOR ||
        (avutil_version() >> 16) != LIBAVUTIL_VERSION_MAJOR ||
        (avfilter_version() >> 16) != LIBAVFILTER_VERSION_MAJOR ||
        (swscale_version() >> 16) != LIBSWSCALE_VERSION_MAJOR ||
        (swresample_version() >> 16) != LIBSWRESAMPLE_VERSION_MAJOR) {
        addMissing(missing, "libraries of a different version (" + libraryVersions() + ")");
        ok = false;
    }
    for (const auto& name : needs.encoders) {
        if (!avcodec_find_encoder_by_name(name.c_str())) {
            addMissing(missing, "encoder " + name);
            ok = false;
        }
    }
    for (const auto& name : needs.muxers) {
        // With no file name or MIME type given, the short name alone decides the match.
        if (!av_guess_format(name.c_str(), nullptr, nullptr)) {
            addMissing(missing, "muxer " + name);
            ok = false;
        }
    }
    return ok;
}

void quietLibraryLog() {
    av_log_set_level(AV_LOG_WARNING);
}

std::string libraryVersions() {
    return versionText("libavformat", avformat_version()) + ", " +
           versionText("libavcodec", avcodec_version()) + ", " + versionText("libavutil", avutil_version()) +
           ", " + versionText("libavfilter", avfilter_version());
}

} // namespace media
