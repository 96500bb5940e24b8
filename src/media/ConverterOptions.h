#pragma once

#include "media/RgbImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
    // Audio tracks to write, by stream index of the (first) input, in output order; the first is the one
    // players start with. Unset: the input's best audio track alone.
    std::optional<std::vector<int>> AudioStreams;
    // Subtitle tracks to write, the same way; each is copied when the container takes its codec, a text
    // track converted to a text codec the container takes, and one that fits neither left out with a note
    // in the log. Unset: the input's first subtitle track when the container takes it (unless NoSubtitles).
    std::optional<std::vector<int>> SubtitleStreams;
    // Every audio and subtitle track of each input, in order (joining pieces that were converted with a
    // choice of their own). Pieces that do not agree on their layout join their first audio track only.
    bool AllTracks = false;
    // A subtitle stream of the input drawn into the picture, after crop and scale; -1 for none.
    std::int32_t BurnSubtitleStream = -1;
    // Chapters, moved onto a clip's time line; the ones outside it are dropped.
    bool KeepChapters = false;
    // The file's tags (title, artist, album, date, comment…) and each kept track's language and title.
    bool KeepTags = false;
    // The input's cover picture, where the container stores one beside the sound.
    bool KeepCoverArt = false;
    // Decimal number of frames per second.
    std::string FrameRateText;
    // The source's own frame times: a constant rate stays as it is, a variable one keeps its timing (no frame
    // is dropped or repeated). FrameRateText and TvNorm are not used then.
    bool KeepFrameTiming = false;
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
    // Constant quality on the common scale of QualityScale.h (23 balanced); -1 for none. It takes the place
    // of VideoBitRate.
    std::int32_t VideoQuality = -1;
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
    // Bytes the output may take at most; 0 for no limit. The video bit rate then follows from the limit, the
    // picture is encoded in two passes where the encoder can, and an output above the limit is encoded again
    // smaller; one that still does not fit fails the task.
    std::int64_t SizeLimit = 0;
    // Sound brought to -16 LUFS (EBU R128) with a true peak of -1.5 dBTP at most, measured in a pass of its
    // own.
    bool NormalizeLoudness = false;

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
    // Every sound stream and the codec of every subtitle stream, in the file's order.
    std::vector<StreamShape> AudioShapes;
    std::vector<int> SubtitleCodecs;
};

enum class ThreadPriority { Idle, Lowest, Lower, Normal, Higher, Highest };

struct ProgressInfo {
    int TaskIndex = 0;
    // Microseconds of output written so far, and the expected length of the task's output.
    std::int64_t CurrentDuration = 0;
    std::int64_t TotalDuration = 0;
    // A task run in passes counts them all in the durations above: the pass running (from 1) and how many
    // were planned; a pass beyond them encodes again smaller. Both 0 for a task of one pass.
    int Pass = 0;
    int Passes = 0;
    // A pass beyond those planned encodes again larger: the one before fell well short of the limit.
    bool Larger = false;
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
