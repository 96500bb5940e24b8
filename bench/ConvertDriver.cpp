// Converts one file with the media component, for timing against the ffmpeg command line.
// Usage: quorvel-convert INPUT OUTPUT [Field=value ...] with fields of the output options record.

#include "media/Converter.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Field names match exactly, case included; an unknown one gives false, which makes main stop
// before touching the output. Numbers go through atoi, so text without leading digits becomes 0,
// and the two flags turn on only for the exact value 1: NoVideo=true leaves it false.
bool setField(media::TOutputOptions& o, const std::string& name, const std::string& value) {
    auto num = [&value] { return std::atoi(value.c_str()); };
    if (name == "VideoEncoderName")
        o.VideoEncoderName = value;
    else if (name == "VideoPresetName")
        o.VideoPresetName = value;
    else if (name == "AudioEncoderName")
        o.AudioEncoderName = value;
    else if (name == "FrameSizeText")
        o.FrameSizeText = value;
    else if (name == "FrameRateText")
        o.FrameRateText = value;
    else if (name == "AspectText")
        o.AspectText = value;
    else if (name == "VideoBitRate")
        o.VideoBitRate = num();
    else if (name == "AudioBitRate")
        o.AudioBitRate = num();
    else if (name == "AudioSampleRate")
        o.AudioSampleRate = num();
    else if (name == "AudioChannelCount")
        o.AudioChannelCount = num();
    else if (name == "ContainerFormat")
        o.ContainerFormat = value;
    else if (name == "NoVideo")
        o.NoVideo = value == "1";
    else if (name == "FrameHookOn")
        o.FrameHookOn = value == "1";
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT [Field=value ...]\n", argv[0]);
        return 2;
    }
    media::TOutputOptions out;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        // Split at the first equals sign, so the value may hold more of them. An argument such as
        // =5 gives an empty name, which setField refuses.
        const auto eq = arg.find('=');
        if (eq == std::string::npos || !setField(out, arg.substr(0, eq), arg.substr(eq + 1))) {
            std::fprintf(stderr, "unknown setting %s\n", argv[i]);
            return 2;
        }
    }
    // The converter never writes over a file; the output is replaced here, as ffmpeg -y does beside it.
    std::remove(argv[2]);
    media::Converter converter;
    const int task = converter.AddTask(argv[1], {});
    // A negative index means the task was not added; the short circuit then keeps it from reaching
    // SetOutputFile.
    if (task < 0 || !converter.SetOutputFile(task, argv[2], out)) {
        std::fprintf(stderr, "%s\n", converter.LastErrorMessage().c_str());
        return 1;
    }
    std::mutex m;
    std::condition_variable cv;
    bool ended = false, ok = false;
    // Set before StartTask so that no report can be missed. The report for our own index carries
    // the result; the one with index -1 ends the wait. If ours never comes, ok stays false and the
    // exit code is 1.
    converter.SetOnTerminate([&](const media::TerminateInfo& t) {
        std::lock_guard lock(m);
        if (t.TaskIndex == task)
            ok = t.Finished;
        if (t.TaskIndex == -1) {
            ended = true;
            cv.notify_all();
        }
    });
    converter.StartTask();
    std::unique_lock lock(m);
    // The predicate covers an end reported before this wait begins, and spurious wake-ups.
    cv.wait(lock, [&] { return ended; });
    if (!ok)
        std::fprintf(stderr, "%s\n", converter.LastErrorMessage().c_str());
    return ok ? 0 : 1;
}
