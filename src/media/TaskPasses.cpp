#include "media/TaskRunner.h"

#include "media/FilterChains.h"
#include "media/MediaError.h"
#include "media/OutputFiles.h"
#include "media/SizeFit.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace media {

namespace {

// Encodes after the first that still miss the limit before the task gives up.
constexpr int kSmallerPasses = 2;
// What a pass that came out too big aims at, a little further below the limit than the first aim.
constexpr double kSmallerAim = 0.95;
// An output below this part of the limit, from an encoder that could spend more, is encoded once more larger.
constexpr double kShortfall = 0.9;

// A folder of its own for the pass files of x264 and x265, so that two runs at once never share one; removed
// with everything in it when the task ends.
class PassFolder {
public:
    PassFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "quorvel-pass-XXXXXX").string();
        if (ec)
            pattern = "/tmp/quorvel-pass-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            throw MediaError("Could not make a folder for the pass files in " +
                             std::filesystem::path(pattern).parent_path().string());
        path_ = pattern;
    }
    ~PassFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PassFolder(const PassFolder&) = delete;
    PassFolder& operator=(const PassFolder&) = delete;
    std::string file(const char* name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string oneDecimal(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1).ptr);
}

// A first guess of what the output holds besides the picture, for the first encode: each sound track at the
// rate asked for, or at the usual 128 kbit/s.
SizeBudgetInput guessBudget(const std::vector<TaskInput>& inputs, const TOutputOptions& output) {
    SizeBudgetInput in;
    in.limit = output.SizeLimit;
    in.duration = expectedDuration(inputs, output);
    const std::size_t tracks =
        output.AudioStreams ? output.AudioStreams->size() : (!inputs.empty() && inputs[0].HasAudio ? 1 : 0);
    in.audioBitRate = std::int64_t(tracks) * (output.AudioBitRate > 0 ? output.AudioBitRate : 128000);
    in.audioPackets = double(tracks) * 44100.0 / 1024;
    if (!output.FrameRateText.empty())
        in.frameRate = std::max(1.0, std::atof(output.FrameRateText.c_str()));
    const std::string& path = output.OutputPath;
    in.container = output.ContainerFormat.empty() ? path.substr(path.rfind('.') + 1) : output.ContainerFormat;
    if (in.container == "mkv")
        in.container = "matroska";
    return in;
}

} // namespace

TaskResult runTaskPasses(int taskIndex, const std::vector<TaskInput>& inputs, const TOutputOptions& output,
                         PartFile& part, TaskControl& ctl) {
    const bool sizing = output.SizeLimit > 0;
    // Without sound to measure there is nothing to normalize.
    const bool loudness = output.NormalizeLoudness && !inputs.empty() && inputs[0].HasAudio &&
                          !(output.AudioStreams && output.AudioStreams->empty());
    if (!sizing && !loudness)
        return runTask(taskIndex, inputs, output, part.path(), ctl);

    const std::string encoder = videoEncoderOf(output);
    const bool picture = picturesEncoded(inputs, output);
    const bool twoPass = sizing && picture && twoPassEncoder(encoder);
    const int passes = twoPass || loudness ? 2 : 1;
    const std::string task = "Task " + std::to_string(taskIndex) + ": ";
    const std::int64_t limit = output.SizeLimit;

    std::optional<PassFolder> folder;
    if (twoPass)
        folder.emplace();
    PassSettings settings;
    settings.sizeLimit = limit;
    if (sizing && picture)
        settings.videoBitRate =
            std::max(kLeastVideoBitRate, sizeBudget(guessBudget(inputs, output)).videoBitRate);
    if (folder)
        settings.statsFile = folder->file("video.log");

    PassReport first;
    int pass = 1;
    if (passes == 2) {
        // The analysis pass: the picture's first pass where it has two, the sound's loudness where asked.
        TOutputOptions analysed = output;
        analysed.NoVideo = output.NoVideo || !twoPass;
        PassSettings analysis = settings;
        analysis.videoPass = twoPass ? 1 : 0;
        analysis.measureLoudness = loudness;
        ctl.passStarted(1, passes, false);
        ctl.log(task + passName(1, passes) + (twoPass ? ": analysing the picture" : "") +
                (twoPass && loudness ? " and" : "") + (loudness ? ": measuring the loudness" : ""));
        if (runTask(taskIndex, inputs, analysed, part.path(), ctl, analysis, &first) == TaskResult::Stopped) {
            part.clear();
            return TaskResult::Stopped;
        }
        pass = 2;
        settings.videoPass = twoPass ? 2 : 0;
        settings.statsIn = &first.stats;
        if (loudness) {
            settings.loudness = &first.loudness;
            for (std::size_t k = 0; k < first.loudness.size(); ++k) {
                const LoudnessMeasure& m = first.loudness[k];
                ctl.log("  sound track " + std::to_string(k + 1) +
                        (m.valid ? ": " + oneDecimal(m.integrated) + " LUFS, true peak " +
                                       oneDecimal(m.truePeak) + " dBTP"
                                 : ": no loudness measured"));
            }
        }
        if (twoPass && first.duration > 0)
            ctl.log(task + "the analysis pass wrote " + megabytesText(part.size()) + ", the picture at " +
                    std::to_string(first.videoBytes * 8 * 1000 / first.duration) + " kbit/s");
        // What the sound and the container took in the analysis pass is what they take again.
        if (sizing && picture && first.duration > 0) {
            const ContainerCost cost = containerCost(first.container);
            std::int64_t other = part.size() - first.videoBytes;
            if (first.videoPackets == 0)
                other += std::int64_t(double(first.duration) / 1e6 * first.frameRate * cost.perPacket) +
                         std::int64_t(double(part.size()) * cost.share);
            const double seconds = double(first.duration) / 1e6;
            const double videoBytes = double(limit) * kSizeAim - double(other);
            settings.videoBitRate = std::max(kLeastVideoBitRate, std::int64_t(videoBytes * 8 / seconds));
        }
    }

    // The analysis pass's picture rate against what it was asked for: an encoder that reached it can spend
    // more than a final pass that fell short did.
    const double firstRate = first.duration > 0 ? double(first.videoBytes) * 8e6 / double(first.duration) : 0;
    const bool firstReached = twoPass && firstRate >= kShortfall * double(settings.videoBitRate);
    bool larger = false;
    // The output that fits, kept while a larger one is tried.
    std::string kept;
    for (;; ++pass) {
        ctl.passStarted(pass, passes, larger);
        std::string line = task + passName(pass, passes, larger);
        if (sizing && picture)
            line += ", picture at " + std::to_string(settings.videoBitRate / 1000) + " kbit/s";
        ctl.log(line);
        PassReport report;
        const TaskResult result = runTask(taskIndex, inputs, output, part.path(), ctl, settings, &report);
        if (!sizing)
            return result;
        const std::int64_t size = part.size();
        if (!kept.empty() && (result == TaskResult::Stopped || size > limit)) {
            // The larger one did not fit: the one before stays.
            std::error_code ec;
            std::filesystem::copy_file(kept, part.path(), std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec)
                throw MediaError("Could not put back the output that fit: " + ec.message());
            ctl.log(task + megabytesText(size) + " is above the limit of " + megabytesText(limit) +
                    "; the output before it is kept, " + megabytesText(part.size()));
            return TaskResult::Finished;
        }
        if (size <= limit) {
            const double videoRate =
                report.duration > 0 ? double(report.videoBytes) * 8e6 / double(report.duration) : 0;
            if (result == TaskResult::Finished && firstReached && !larger && folder &&
                double(size) < kShortfall * double(limit) &&
                videoRate < kShortfall * double(settings.videoBitRate)) {
                // The encoder spent less than it was given though it could spend it: once more with the rate
                // raised by the shortfall, keeping this output in case the next does not fit.
                kept = folder->file("fit.kept");
                std::error_code ec;
                std::filesystem::copy_file(part.path(), kept,
                                           std::filesystem::copy_options::overwrite_existing, ec);
                if (!ec) {
                    const double wanted = double(limit) * kSizeAim - double(size - report.videoBytes);
                    ctl.log(task + megabytesText(size) + " of the limit of " + megabytesText(limit) +
                            ": encoding again larger");
                    settings.videoBitRate =
                        std::int64_t(double(settings.videoBitRate) * wanted / double(report.videoBytes));
                    larger = true;
                    continue;
                }
                kept.clear();
            }
            if (result == TaskResult::Finished)
                ctl.log(task + megabytesText(size) + " of the limit of " + megabytesText(limit));
            return result;
        }
        if (result == TaskResult::Stopped) {
            part.clear();
            ctl.log(task + "what was converted is above the size limit and is not kept");
            return result;
        }
        const std::int64_t other = size - report.videoBytes;
        const double wanted = double(limit) * kSmallerAim - double(other);
        if (!picture || pass >= passes + kSmallerPasses || wanted <= 0 || report.videoBytes <= 0)
            throw MediaError("The output came out at " + megabytesText(size) + ", above the size limit of " +
                             megabytesText(limit) + ", and could not be made smaller");
        // The picture's rate scaled down by its own overshoot: the rest of the file stays as it was.
        settings.videoBitRate = std::max<std::int64_t>(
            1000, std::int64_t(double(settings.videoBitRate) * wanted / double(report.videoBytes)));
        ctl.log(task + megabytesText(size) + " is above the limit of " + megabytesText(limit) +
                ": encoding again smaller");
    }
}

} // namespace media
