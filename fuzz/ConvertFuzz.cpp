/*
 * Runs one conversion task per input, from adding the file to the end of the queue, and checks
 * that the reported outcome agrees with what lies on disk. A refused input ends the run early;
 * otherwise the terminate callback stores the task's result under a mutex and the main path reads
 * it only after the queue has ended.
 */
#include "FuzzFiles.h"
#include "media/Converter.h"
#include "media/LibraryCheck.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    media::quietLibraryLog();
    return 0;
}

// Any bytes taken through a whole task into a tiny MPEG-4/MP3 AVI: it ends, within a bound, as finished
// with a file or as failed with a reason.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = fuzzfiles::write("input.mp4", data, size);
    const std::string output = fuzzfiles::folder() + "/output.avi";
    // The output name is the same for every input, so a file left by an earlier one would pass for
    // this task's result in the size check below.
    std::remove(output.c_str());

    media::Converter converter;
    const int task = converter.AddTask(input, {});
    if (task < 0) {
        fuzzfiles::require(!converter.LastErrorMessage().empty(), "a refused input says why");
        return 0;
    }
    media::TOutputOptions o;
    o.VideoEncoderName = "mpeg4";
    o.AudioEncoderName = "libmp3lame";
    o.FrameSizeText = "64x48";
    o.FrameRateText = "10";
    o.VideoBitRate = 64000;
    o.AudioSampleRate = 22050;
    o.AudioChannelCount = 1;
    o.AudioBitRate = 32000;
    o.MaxDuration = 1'000'000;
    fuzzfiles::require(converter.SetOutputFile(task, output, o), "the output file is reserved");

    std::mutex mutex;
    std::condition_variable ended;
    bool queueEnded = false;
    media::TerminateInfo result;
    converter.SetOnLog([](const std::string&) {});
    converter.SetOnTerminate([&](const media::TerminateInfo& info) {
        std::lock_guard lock(mutex);
        if (info.TaskIndex == task)
            result = info;
        // Index -1 reports the end of the whole queue, apart from the task's own report. Only this
        // one wakes the waiter.
        if (info.TaskIndex == -1) {
            queueEnded = true;
            ended.notify_all();
        }
    });
    fuzzfiles::require(converter.StartTask(), "the task starts");
    {
        // The predicate covers an end that came before the wait began as well as a spurious
        // wake-up. After 30 seconds without an end, wait_for gives false and the check aborts.
        std::unique_lock lock(mutex);
        fuzzfiles::require(ended.wait_for(lock, std::chrono::seconds(30), [&] { return queueEnded; }),
                           "the task ends within its bound");
    }
    // Equal flags fail the check, whether both are set or both are clear.
    fuzzfiles::require(result.Finished != result.Exception, "a task either finishes or fails");
    struct stat st {};
    // An output of zero bytes counts as not written, so it fails a finished task but is accepted
    // from a failed one.
    const bool written = ::stat(output.c_str(), &st) == 0 && st.st_size > 0;
    if (result.Exception)
        fuzzfiles::require(!result.ErrorMessage.empty() && !written,
                           "a failed task says why and leaves no file");
    else
        fuzzfiles::require(written, "a finished task leaves its file");
    return 0;
}
