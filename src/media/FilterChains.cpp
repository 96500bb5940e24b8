/*
 * Turns settings into the comma-separated text libavfilter parses, and reads numbers, sizes,
 * ratios and option lines from text. videoFilterChain starts with the result of uprightFilterChain
 * and appends steps in a fixed order that matters, as each works on the picture size the previous
 * one left. loudnessFilter writes a loudnorm step in the form audioFilterChain takes as its
 * loudness text. The functions share no state. An impossible crop, frame rate or aspect throws
 * MediaError, while a bad frame size returns false.
 */
#include "media/FilterChains.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace media {

namespace {

std::string ratio(AVRational r) {
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

// Strips spaces and tabs only. Text of nothing else gives an empty string; without the early
// return, substr would throw on npos.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Our own texts carry a decimal point; from_chars reads it whatever LC_NUMERIC says, where strtod would
// stop at the point under a locale that writes a comma.
bool parseDecimal(std::string text, double& value) {
    // The whole text must be one number: "23,976" reads as 23.976, but "1,234.5" becomes
    // "1.234.5", where from_chars stops at the second point and the result is false. The value may
    // have been written even then.
    text = trim(text);
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty())
        return false;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

} // namespace

std::string uprightFilterChain(FieldOrder fields, const Orientation& orientation) {
    std::string chain;
    // One frame out per frame in, on the fields as they are stored, so before any turn.
    if (fields != FieldOrder::Progressive)
        chain = std::string("bwdif=mode=send_frame:parity=") +
                (fields == FieldOrder::TopFirst ? "tff" : "bff") + ":deint=all";
    const std::string turn = orientationFilters(orientation);
    if (!turn.empty())
        chain += (chain.empty() ? "" : ",") + turn;
    return chain;
}

std::string videoFilterChain(const VideoChainSettings& s) {
    std::string chain = uprightFilterChain(s.fields, s.orientation);
    auto add = [&chain](const std::string& step) {
        if (!chain.empty())
            chain += ',';
        chain += step;
    };
    // The crop runs after the turn, so margins are checked against the turned size: a stored
    // 1920x1080 picture whose sides swap counts as 1080x1920.
    const int shownWidth = s.orientation.swapsSides() ? s.sourceHeight : s.sourceWidth;
    const int shownHeight = s.orientation.swapsSides() ? s.sourceWidth : s.sourceHeight;
    const int top = std::max(0, s.cropTop), bottom = std::max(0, s.cropBottom);
    const int left = std::max(0, s.cropLeft), right = std::max(0, s.cropRight);
    int w = shownWidth - left - right;
    int h = shownHeight - top - bottom;
    if (w <= 0 || h <= 0)
        throw MediaError("The crop margins leave no picture of the " + std::to_string(shownWidth) + "x" +
                         std::to_string(shownHeight) + " source");
    // Without exact=1 the filter may round to the chroma grid of a subsampled format, and the
    // picture would no longer have the w and h the later steps count on.
    if (top || bottom || left || right)
        add("crop=w=" + std::to_string(w) + ":h=" + std::to_string(h) + ":x=" + std::to_string(left) +
            ":y=" + std::to_string(top) + ":exact=1");

    int pw = s.pictureWidth > 0 ? s.pictureWidth : w;
    int ph = s.pictureHeight > 0 ? s.pictureHeight : h;
    if (s.evenSize && s.pictureWidth <= 0) {
        // Chroma-subsampled encoders refuse odd sizes; lose a column or row rather than fail.
        pw &= ~1;
        ph &= ~1;
    }
    // Rounding to even sizes can also bring a scale step: 853x480 with no size asked for becomes
    // 852x480.
    if (pw != w || ph != h)
        add("scale=w=" + std::to_string(pw) + ":h=" + std::to_string(ph) + ":flags=bicubic");
    if (!s.subtitleFilter.empty())
        add(s.subtitleFilter);

    const int pt = std::max(0, s.padTop), pb = std::max(0, s.padBottom);
    const int pl = std::max(0, s.padLeft), pr = std::max(0, s.padRight);
    if (pt || pb || pl || pr) {
        char colour[16];
        // The setting keeps red in its low byte while the filter reads RGB, so 0x00FF8040 is
        // written as 0x4080FF.
        std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", s.padColour & 0xff, (s.padColour >> 8) & 0xff,
                      (s.padColour >> 16) & 0xff);
        add("pad=w=" + std::to_string(pw + pl + pr) + ":h=" + std::to_string(ph + pt + pb) +
            ":x=" + std::to_string(pl) + ":y=" + std::to_string(pt) + ":color=" + colour);
    }
    if (s.frameRate.num > 0 && s.frameRate.den > 0)
        add("fps=fps=" + ratio(s.frameRate));
    // setdar derives the sample aspect from the frame size it sees, so it must follow the scale
    // and the pads.
    if (s.displayAspect.num > 0 && s.displayAspect.den > 0)
        add("setdar=dar=" + ratio(s.displayAspect));
    if (!s.pixelFormat.empty())
        add("format=pix_fmts=" + s.pixelFormat);
    return chain;
}

std::string audioFilterChain(const AudioChainSettings& s) {
    std::string chain;
    // Volume counts in 256ths: 128 halves the amplitude and 0 still adds a step, for silence. The
    // integer fraction keeps any locale's decimal comma out of the text. The trailing commas here
    // are fine because aformat always follows.
    if (s.volume >= 0 && s.volume != 256) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "volume=volume=%d/256:precision=float,", s.volume);
        chain += buf;
    }
    if (!s.loudness.empty())
        chain += s.loudness + ",";
    // Placed after volume and loudnorm, so it measures the sound as changed by them.
    if (s.measure)
        chain += "ebur128=peak=true:metadata=1,";
    chain += "aformat=sample_fmts=" + s.sampleFormat + ":sample_rates=" + std::to_string(s.sampleRate) +
             ":channel_layouts=" + s.channelLayout;
    return chain;
}

std::string loudnessFilter(const LoudnessMeasure& m) {
    // Below the gate of EBU R128 there is nothing to bring up.
    if (!m.valid || m.integrated <= -70)
        return {};
    // A target range no narrower than the sound's own keeps loudnorm linear unless the peak would clip.
    const double range = std::clamp(m.range + 1, 7.0, 50.0);
    // Written without the locale: a decimal comma would split the filter's options.
    auto number = [](double v) {
        // The clamped values need at most six characters, such as "-99.00". to_chars writes no
        // terminator, hence the string built from both ends.
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2).ptr;
        return std::string(buf, end);
    };
    // The clamps keep each measured value inside the range loudnorm accepts, since an option out
    // of range makes the graph fail. The threshold is derived, not measured: -23 integrated gives
    // -33.00. A measured range of 3 asks for LRA 7.00, one of 12 for 13.00.
    return "loudnorm=I=-16:TP=-1.5:LRA=" + number(range) +
           ":measured_I=" + number(std::clamp(m.integrated, -99.0, 0.0)) +
           ":measured_LRA=" + number(std::clamp(m.range, 0.0, 99.0)) +
           ":measured_TP=" + number(std::clamp(m.truePeak, -99.0, 99.0)) +
           ":measured_thresh=" + number(std::clamp(m.integrated - 10, -99.0, 0.0)) + ":offset=0:linear=true";
}

// Lines without "=" or with an empty name are skipped, and a repeated name keeps its last value.
// Only the first "=" splits, so "a=b=c" stores "b=c" under "a".
std::map<std::string, std::string> parseOptionLines(const std::string& text) {
    std::map<std::string, std::string> options;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            std::string name = trim(line.substr(0, eq));
            // tolower is undefined for negative values, so each char passes through unsigned char.
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (!name.empty())
                options[name] = trim(line.substr(eq + 1));
        }
        start = end + 1;
    }
    return options;
}

bool parseFrameSize(const std::string& text, int& width, int& height) {
    const std::string t = trim(text);
    const auto x = t.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    char* end = nullptr;
    const std::string ws = t.substr(0, x), hs = t.substr(x + 1);
    const long w = std::strtol(ws.c_str(), &end, 10);
    // strtol accepts an empty string without complaint, so that is tested apart; *end refuses
    // trailing text such as "720x1".
    if (ws.empty() || *end)
        return false;
    const long h = std::strtol(hs.c_str(), &end, 10);
    // strtol saturates on overflow, so a huge number fails the upper limit too. The outputs are
    // written only after every test has passed.
    if (hs.empty() || *end || w <= 0 || h <= 0 || w > 16384 || h > 16384)
        return false;
    width = int(w);
    height = int(h);
    return true;
}

AVRational parseFrameRate(const std::string& text) {
    double fps = 0;
    // Written as !(fps > 0) so that NaN, which from_chars can read from "nan", is refused as well.
    if (!parseDecimal(text, fps) || !(fps > 0) || fps > 1000)
        throw MediaError("Unusable frame rate \"" + text + "\"");
    // The common NTSC rates are meant exactly, not as the rounded decimal.
    for (const AVRational r : {AVRational{24000, 1001}, AVRational{30000, 1001}, AVRational{60000, 1001}})
        if (std::abs(fps - av_q2d(r)) < 0.006)
            return r;
    // 23.976 has already returned as 24000/1001, while 24 lies about 0.024 from it and arrives
    // here to become 24/1; 12.5 becomes 25/2.
    return av_d2q(fps, 1001000);
}

AVRational parseAspect(const std::string& text) {
    const std::string t = trim(text);
    const auto colon = t.find(':');
    double value = 0;
    if (colon != std::string::npos) {
        double a = 0, b = 0;
        if (parseDecimal(t.substr(0, colon), a) && parseDecimal(t.substr(colon + 1), b) && a > 0 && b > 0)
            value = a / b;
    } else if (!parseDecimal(t, value)) {
        // parseDecimal may leave 1.5 behind for "1.5x", so the value is cleared for the check
        // below to throw.
        value = 0;
    }
    if (!(value > 0) || value > 100)
        throw MediaError("Unusable aspect ratio \"" + text + "\"");
    // The small limit on both terms recovers the simple ratio from the quotient: "16:9" gives
    // 1.777… and then 16/9 again.
    return av_d2q(value, 255);
}

} // namespace media
