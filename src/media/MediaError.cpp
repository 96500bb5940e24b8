/*
 * Builds the text of media errors, adding FFmpeg's description to the caller's words when there is
 * a code.
 */
#include "media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace media {

namespace {

std::string composeMessage(const std::string& what, int code) {
    if (code == 0)
        return what;
    return what + ": " + errorText(code);
}

} // namespace

MediaError::MediaError(const std::string& what, int code)
    : std::runtime_error(composeMessage(what, code)), code_(code) {}

std::string errorText(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // For a code it does not know, av_strerror still writes a generic text into buf.
    av_strerror(code, buf, sizeof buf);
    return buf;
}

void throwMediaError(int code, const std::string& what) {
    throw MediaError(what, code);
}

} // namespace media
