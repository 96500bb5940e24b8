/*
 * Answers what an output container can hold by asking FFmpeg's muxers. Each public function first
 * resolves the container to a muxer and gives a negative or empty answer when there is none. Codec
 * and subtitle questions then go through takes, while cover art is decided from a fixed list of
 * muxer names.
 */
#include "media/Tracks.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstring>

namespace media {

namespace {

// A given container name decides alone: if FFmpeg does not know it, the result is null and the
// path is not tried. The muxer belongs to FFmpeg and is not freed.
const AVOutputFormat* guessFormat(const std::string& containerFormat, const std::string& outputPath) {
    if (!containerFormat.empty())
        return av_guess_format(containerFormat.c_str(), nullptr, nullptr);
    if (outputPath.empty())
        return nullptr;
    return av_guess_format(nullptr, outputPath.c_str(), nullptr);
}

// The format must not be null, which callers check first. A codec name FFmpeg has no descriptor
// for counts as not taken.
bool takes(const AVOutputFormat* format, const char* codec) {
    const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(codec);
    // Only a plain yes counts: muxers that cannot tell (a negative answer) get nothing they may refuse.
    return desc && avformat_query_codec(format, desc->id, FF_COMPLIANCE_NORMAL) > 0;
}

} // namespace

bool ContainerTakesCodec(const std::string& containerFormat, const std::string& outputPath,
                         const std::string& codec) {
    const AVOutputFormat* format = guessFormat(containerFormat, outputPath);
    return format && takes(format, codec.c_str());
}

std::string SubtitleTarget(const std::string& containerFormat, const std::string& outputPath,
                           const std::string& codec, bool text) {
    const AVOutputFormat* format = guessFormat(containerFormat, outputPath);
    if (!format)
        return {};
    if (takes(format, codec.c_str()))
        return "copy";
    // Pictures cannot be turned into text by an encoder, so a bitmap track is copied or not held
    // at all.
    if (!text)
        return {};
    // The order is the preference, and the first match wins. Each name serves both as encoder and
    // as codec; an encoder absent from the FFmpeg build is passed over.
    for (const char* target : {"mov_text", "subrip", "ass", "webvtt"})
        if (avcodec_find_encoder_by_name(target) && takes(format, target))
            return target;
    return {};
}

bool ContainerTakesCoverArt(const std::string& containerFormat, const std::string& outputPath,
                            const std::string& codec) {
    const AVOutputFormat* format = guessFormat(containerFormat, outputPath);
    if (!format)
        return false;
    // The muxers that write an attached picture as the file's cover.
    static const char* const covers[] = {"mp3", "ipod", "mp4", "mov", "flac"};
    bool known = false;
    // Compares muxer names, not extensions: an .m4a path resolves to ipod.
    for (const char* name : covers)
        known = known || std::strcmp(format->name, name) == 0;
    return known && (codec == "mjpeg" || codec == "png");
}

} // namespace media
