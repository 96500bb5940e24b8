#pragma once

#include "media/Orientation.h"

#include <map>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace media {

// How the two fields of a picture were taken; the output is always written progressive.
enum class FieldOrder { Progressive, TopFirst, BottomFirst };

// Everything the video filter graph of an output stream depends on.
struct VideoChainSettings {
    // As decoded.
    int sourceWidth = 0;
    int sourceHeight = 0;
    // Deinterlacing and the turn upright come first; crop, picture size and pads are of the upright picture.
    FieldOrder fields = FieldOrder::Progressive;
    Orientation orientation;
    // Rows or columns removed at each edge before scaling.
    int cropTop = 0, cropBottom = 0, cropLeft = 0, cropRight = 0;
    // Picture size inside the pads; 0 keeps the (cropped) source size.
    int pictureWidth = 0, pictureHeight = 0;
    int padTop = 0, padBottom = 0, padLeft = 0, padRight = 0;
    // 0x00BBGGRR.
    unsigned padColour = 0;
    // Output frame rate, so the encoder sees a constant rate; 0/0 leaves the frames their own times.
    AVRational frameRate{25, 1};
    // Display aspect of the whole frame; 0/0 leaves the sample aspect to the scaler.
    AVRational displayAspect{0, 0};
    // A step drawn on the scaled picture before the pads (subtitles), as a filter graph's text.
    std::string subtitleFilter;
    // The encoder's pixel format, and whether it needs even picture sizes.
    std::string pixelFormat;
    bool evenSize = false;
};

// "bwdif=…,transpose=…": what makes the decoded picture progressive and upright; empty for a progressive
// picture stored upright.
std::string uprightFilterChain(FieldOrder fields, const Orientation& orientation);

// "bwdif=…,transpose=…,crop=…,scale=…,pad=…,fps=…,setdar=…,format=…": only the steps that change
// something. Throws MediaError when the crop leaves no picture.
std::string videoFilterChain(const VideoChainSettings& chain);

struct AudioChainSettings {
    // 0 … 256, 256 and -1 mean unchanged.
    int volume = -1;
    // A loudnorm step after the volume, as a filter's text; empty for none.
    std::string loudness;
    // Measure the loudness (ebur128, whose values each frame carries) before the final format.
    bool measure = false;
    std::string sampleFormat;
    int sampleRate = 0;
    std::string channelLayout;
};

// "volume=…,loudnorm=…,ebur128=…,aformat=…": resampling and channel mixing follow from the final format.
std::string audioFilterChain(const AudioChainSettings& chain);

// What a pass measures of a sound track: EBU R128 integrated loudness (LUFS), loudness range (LU) and true
// peak (dBTP).
struct LoudnessMeasure {
    bool valid = false;
    double integrated = 0;
    double range = 0;
    double truePeak = 0;
};

// The loudnorm step that brings sound measured so to -16 LUFS with a true peak of -1.5 dBTP at most, linearly
// where the peak allows; empty for a measure of silence or none.
std::string loudnessFilter(const LoudnessMeasure& measured);

// name=value lines separated by CR LF or LF; names lower-cased, blanks around them dropped.
std::map<std::string, std::string> parseOptionLines(const std::string& text);
// "WxH" with positive numbers; false otherwise.
bool parseFrameSize(const std::string& text, int& width, int& height);
// A decimal number of frames per second (either decimal separator). Throws MediaError when unusable.
AVRational parseFrameRate(const std::string& text);
// "W:H" or a decimal number. Throws MediaError when unusable.
AVRational parseAspect(const std::string& text);

} // namespace media
