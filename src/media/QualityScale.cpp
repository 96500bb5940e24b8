/*
 * Turns one quality number into the setting of a particular encoder. scaleOf does the mapping, and
 * the three public functions build on it, so the text from qualitySetting and the value
 * applyQuality sets agree.
 */
#include "media/QualityScale.h"

#include "media/MediaError.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace media {

namespace {

enum class Kind { None, Crf, CrfNoBitRate, QScale };

// The value has a meaning only when kind is not None.
struct Scale {
    Kind kind = Kind::None;
    int value = 0;
};

Scale scaleOf(const std::string& encoder, int quality) {
    const double q = std::clamp(quality, LowestQuality, HighestQuality);
    // Shifts the encoder's balanced value by the distance from 23, rounds, then clamps: VP9 at 51
    // gives 32 + 42 = 74, cut to 63.
    auto steps = [q](double balanced, double perStep, int low, int high) {
        return std::clamp(int(std::lround(balanced + perStep * (q - 23))), low, high);
    };
    if (encoder == "libx264")
        return {Kind::Crf, steps(23, 1, 0, 51)};
    if (encoder == "libx265")
        return {Kind::Crf, steps(28, 1, 0, 51)};
    if (encoder == "libvpx-vp9")
        return {Kind::CrfNoBitRate, steps(32, 1.5, 0, 63)};
    if (encoder == "libsvtav1")
        return {Kind::Crf, steps(35, 1.5, 1, 63)};
    if (encoder == "libaom-av1")
        return {Kind::CrfNoBitRate, steps(32, 1.5, 0, 63)};
    // Exponential, unlike the crf scales: 29 gives 8, and 41 gives 32, cut to 31.
    if (encoder == "mpeg4" || encoder == "libxvid")
        return {Kind::QScale, std::clamp(int(std::lround(4 * std::exp2((q - 23) / 6))), 2, 31)};
    return {};
}

} // namespace

bool hasQualityScale(const std::string& encoder) {
    // The kind depends on the name alone, so any quality would do here.
    return scaleOf(encoder, 23).kind != Kind::None;
}

std::string qualitySetting(const std::string& encoder, int quality) {
    const Scale s = scaleOf(encoder, quality);
    switch (s.kind) {
    case Kind::None:
        return {};
    case Kind::QScale:
        return "qscale " + std::to_string(s.value);
    default:
        return "crf " + std::to_string(s.value);
    }
}

void applyQuality(AVCodecContext* enc, const std::string& encoder, int quality) {
    const Scale s = scaleOf(encoder, quality);
    switch (s.kind) {
    case Kind::None:
        throw MediaError("The encoder " + encoder + " has no constant quality mode; choose a bit rate");
    case Kind::QScale:
        enc->flags |= AV_CODEC_FLAG_QSCALE;
        // FFmpeg expects global_quality in lambda units, hence the factor on the quantiser.
        enc->global_quality = FF_QP2LAMBDA * s.value;
        break;
    case Kind::CrfNoBitRate:
        // Must be cleared before crf is set for these encoders, as a remaining bit rate would
        // limit the quality.
        enc->bit_rate = 0;
        [[fallthrough]];
    case Kind::Crf:
        // A negative return means the encoder lacks the option or rejects the value; going on
        // would encode at some other quality unnoticed.
        if (av_opt_set(enc->priv_data, "crf", std::to_string(s.value).c_str(), 0) < 0)
            throw MediaError("The encoder " + encoder + " refused crf " + std::to_string(s.value));
        break;
    }
}

} // namespace media
