#pragma once

#include "media/ConverterOptions.h"
#include "media/FFmpegPtr.h"
#include "media/FilterChains.h"

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// What a running task asks of the converter that runs it. Called on the task's thread.
class TaskControl {
public:
    virtual ~TaskControl() = default;
    // Blocks while the conversion is paused; false when the task is to stop.
    virtual bool proceed() = 0;
    virtual void progress(std::int64_t current, std::int64_t total) = 0;
    // Snapshot taken once per task: the hook costs an RGB conversion per frame, so it is set up only when
    // someone listens.
    virtual bool hookWanted() const = 0;
    // May throw; the frame is then kept as decoded.
    virtual void hook(CustomHookInfo& info) = 0;
    virtual bool previewWanted() const = 0;
    virtual void preview(PreviewInfo& info) = 0;
    virtual void log(const std::string& text) = 0;
    // A task run in passes starts pass `pass` of the `passes` planned (a pass beyond them encodes again
    // smaller, or larger); progress counts from there on.
    virtual void passStarted(int pass, int passes, bool larger) {
        (void)pass;
        (void)passes;
        (void)larger;
    }
};

// How one pass of a task differs from a plain run.
struct PassSettings {
    // 0 a plain encode; 1 the picture's analysis pass; 2 the encode that uses it.
    int videoPass = 0;
    // The analysis of encoders that keep it in a file of their own (x264, x265).
    std::string statsFile;
    // The analysis of the other encoders, as pass 1 gave it.
    const std::string* statsIn = nullptr;
    // Bits per second for the picture; -1 as the options say.
    std::int64_t videoBitRate = -1;
    // Checked before anything is written: the sound and the container must leave the picture room.
    std::int64_t sizeLimit = 0;
    bool measureLoudness = false;
    // Per sound track in output order: the measure that the output's loudness is set from.
    const std::vector<LoudnessMeasure>* loudness = nullptr;
};

// What a pass wrote.
struct PassReport {
    std::int64_t duration = 0;
    std::int64_t videoBytes = 0;
    std::int64_t videoPackets = 0;
    double frameRate = 0;
    std::string container;
    // The analysis pass's output for encoders that give it through the codec context.
    std::string stats;
    std::vector<LoudnessMeasure> loudness;
};

enum class TaskResult { Finished, Stopped };

// Opens and analyses an input; throws MediaError when it cannot be read or holds no audio or video.
InputContextPtr openInputFile(const std::string& path, const std::string& format);

// Notes in input.HasVideo and input.HasAudio what an opened input holds.
void noteStreams(const AVFormatContext* ic, TaskInput& input);

// Empty when the input gives the output a stream to write; otherwise what is missing, in words for the
// user ("clip.mp4" has no sound to convert with an audio profile).
std::string missingStreamText(const TaskInput& input, const TOutputOptions& output);

// Empty unless the output asks for a constant quality of a video encoder that has no such mode; then why, in
// words for the user.
std::string qualityModeText(const TOutputOptions& output);

// Empty when the inputs of a joining output can be written one after another by stream copy; otherwise
// why not. Streams that are re-encoded need no agreement.
std::string joinByCopyText(const std::vector<TaskInput>& inputs, const TOutputOptions& output);

// The expected output length of a task, microseconds; 0 when unknown.
std::int64_t expectedDuration(const std::vector<TaskInput>& inputs, const TOutputOptions& output);

// True on the threads a task starts for its later stages, where the frame hook and the preview run; a
// handler there must not wait for the task to end.
bool onStageThread();

// Demux, decode, filter, encode and mux one task into the file `writePath` (the output's part file; the
// container is still chosen by output.OutputPath). Throws MediaError when the task cannot run; the file is
// finalised whenever its header was written, also after a stop or a failure.
TaskResult runTask(int taskIndex, const std::vector<TaskInput>& inputs, const TOutputOptions& output,
                   const std::string& writePath, TaskControl& control, const PassSettings& pass = {},
                   PassReport* report = nullptr);

// The encoder the output's picture gets: the one named, or the container's own; empty when none is known.
std::string videoEncoderOf(const TOutputOptions& output);

// The task encodes pictures: its first input has a picture it does not ignore, and the output an encoder
// for it other than a copy.
bool picturesEncoded(const std::vector<TaskInput>& inputs, const TOutputOptions& output);

class PartFile;

// runTask for an output with a size limit or loudness normalizing: the measuring pass, the encode, and while
// the output is above the limit, encodes again smaller. The output is left in the part only when it fits;
// a stop in the measuring pass, or a stopped output above the limit, leaves the part empty. Throws MediaError
// when the limit cannot be kept. Other outputs run once, as runTask.
TaskResult runTaskPasses(int taskIndex, const std::vector<TaskInput>& inputs, const TOutputOptions& output,
                         PartFile& part, TaskControl& control);

} // namespace media
