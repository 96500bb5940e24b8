#pragma once

#include "media/RgbImage.h"

#include <cstdint>
#include <string>

namespace media {

// Options of one input file of a task. Unset numbers are -1, unset texts empty.
struct TInputOptions {
    std::string InputPath;
    // Forced demuxer name; empty means found by probing.
    std::string InputFormat;
    // Microseconds; reading starts at the key frame at or before this position.
    std::int64_t SeekStart = -1;
    // One name=value pair per line. Understood: "vn=1" (ignore the video), "an=1" (ignore the audio),
    // "sn=1" (ignore subtitles).
    std::string ExtraOptionsText;
};

// Options of the output of a task. Unset numbers are -1, texts empty, flags false: the converter then
// uses the source's or the encoder's value.
struct TOutputOptions {
    std::string OutputPath;
    // Kept with the task for the caller; not interpreted.
    std::string OutputExtension;
    // Muxer name; empty means chosen from the extension of OutputPath.
    std::string ContainerFormat;
    // Encoder names as the caller knows them (translated by one table, "copy" copies the stream);
    // empty means the container's default.
    std::string AudioEncoderName;
    // 0 … 256, where 256 leaves the level unchanged; -1 unchanged.
    std::int32_t AudioVolume = -1;
    std::int32_t AudioChannelCount = -1;
    std::int32_t AudioSampleRate = -1;
    std::int32_t AudioBitRate = -1;
    std::string VideoEncoderName;
    std::string VideoPresetName;
    // Four characters written as the codec tag, e.g. "DIVX".
    std::string VideoFourCC;
    bool NoVideo = false;
    bool NoSubtitles = false;
    // Decimal number of frames per second.
    std::string FrameRateText;
    // Picture size "WxH", inside the pads.
    std::string FrameSizeText;
    // Display aspect of the whole frame, a ratio "4:3" or a decimal "1.777".
    std::string AspectText;
    std::int32_t PadTop = -1;
    std::int32_t PadBottom = -1;
    std::int32_t PadLeft = -1;
    std::int32_t PadRight = -1;
    // Colour value 0x00BBGGRR; 0 is black.
    std::uint32_t PadColour = 0;
    std::int32_t VideoBitRate = -1;
    // Microseconds of the input decoded and dropped before the output starts (exact).
    std::int64_t SeekStart = -1;
    // Microseconds of output after which the task ends.
    std::int64_t MaxDuration = -1;
    // 0 automatic, 1 PAL (25 fps), 2 NTSC (30000/1001 fps); used when FrameRateText is empty.
    std::int32_t TvNorm = 0;
    // Call OnCustomHook for every decoded video frame.
    bool FrameHookOn = false;
    // Write all inputs of the task one after another into this output.
    bool JoinInputs = false;
    // One name=value pair per line (CR LF or LF). Understood: croptop, cropbottom, cropleft, cropright,
    // the rows or columns removed at each edge before scaling.
    std::string ExtraOptionsText;
    // Carried with the task for the caller.
    std::int32_t JobTag = -1;

    bool operator==(const TOutputOptions&) const = default;
};

// What a stream copy carries over unchanged: copies joined into one output must agree on all of it.
struct StreamShape {
    int Codec = 0;
    int Width = 0;
    int Height = 0;
    int SampleRate = 0;
    int Channels = 0;
    bool operator==(const StreamShape&) const = default;
};

// One input of a task as the converter keeps it.
struct TaskInput {
    std::string Path;
    TInputOptions Options;
    // Microseconds, as analysed when the input was added; 0 when unknown.
    std::int64_t Duration = 0;
    // A picture that is more than a cover image, and sound, as analysed.
    bool HasVideo = false;
    bool HasAudio = false;
    // The first picture stream and the first sound stream, as analysed.
    StreamShape VideoShape;
    StreamShape AudioShape;
};

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

struct ProgressInfo {
    int TaskIndex = 0;
    // Microseconds of output written so far, and the expected length of the task's output.
    std::int64_t CurrentDuration = 0;
    std::int64_t TotalDuration = 0;
};

struct TerminateInfo {
    // -1 once after the last task of the queue.
    int TaskIndex = -1;
    // The task ran to its end.
    bool Finished = false;
    // The task failed; ErrorMessage says why.
    bool Exception = false;
    std::string ErrorMessage;
};

struct PreviewInfo {
    int TaskIndex = 0;
    std::int64_t FrameNumber = 0;
    // Output time of the picture, microseconds.
    std::int64_t Pts = 0;
    // The frame as it goes to the encoder.
    RgbImage Picture;
};

// One decoded video frame, as RGB24 at its decoded size, for the handler to change in place. A picture
// stored on its side comes turned upright, as the frame reader shows it; an interlaced one deinterlaced.
struct CustomHookInfo {
    int TaskIndex = 0;
    std::uint8_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    std::int64_t FrameNumber = 0;
    // Output time of the frame, microseconds.
    std::int64_t Pts = 0;
    // Left true, the changed picture is what gets encoded; set false to keep the frame as decoded.
    bool Update = true;
    // Set true to receive no further frames of this task.
    bool StopHooking = false;
};

} // namespace media
