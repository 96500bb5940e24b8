/*
 * Refuses paths that are not regular files and opens the rest through FFmpeg's file protocol
 * alone. openLocalInput asks localFileRefusal first, so a pipe or device is turned away before
 * FFmpeg opens it.
 */
#include "media/LocalFile.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace media {

std::string localFileRefusal(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes.
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                       : S_ISFIFO(st.st_mode)                       ? "a pipe"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a regular file";
    return "\"" + path + "\" is " + kind + ", not a media file";
}

int openLocalInput(AVFormatContext** ctx, const std::string& path, const AVInputFormat* format,
                   std::string* refusal) {
    std::string why = localFileRefusal(path);
    if (!why.empty()) {
        if (refusal)
            *refusal = std::move(why);
        // avformat_open_input frees the context it was given when it fails; doing the same here
        // leaves callers one rule for both failures.
        avformat_free_context(*ctx);
        *ctx = nullptr;
        return AVERROR(EINVAL);
    }
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    // In /v the name cache:x.mp4 becomes file:/v/cache:x.mp4, where its own colon no longer
    // selects a protocol.
    const std::string url = "file:" + (ec ? path : absolute.string());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int ret = avformat_open_input(ctx, url.c_str(), format, &options);
    // FFmpeg hands back the options it did not use, so the dictionary is freed after success and
    // failure alike.
    av_dict_free(&options);
    return ret;
}

} // namespace media
