/*
 * Estimates a video bit rate by encoding parts of the source with the output's own settings and
 * adding up the packets that come out. sampleQuality measures the source, calls runTask once per
 * sample on the same scratch path, and has countPackets read the file before it is deleted. The
 * counts gather in one Packets total, which is then scaled from the samples to the full length.
 * Exceptions derived from std::exception end here as the result's error text.
 */
#include "media/QualitySampler.h"

#include "media/CodecNames.h"
#include "media/FFmpegPtr.h"
#include "media/MediaError.h"
#include "media/TaskRunner.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace media {

namespace {

// In microseconds, like the durations and seek positions it is combined with below.
constexpr std::int64_t SampleLength = 2'000'000;
constexpr int SampleCount = 3;

class SampleControl : public TaskControl {
public:
    explicit SampleControl(const std::atomic<bool>& cancel) : cancel_(cancel) {}
    bool proceed() override { return !cancel_; }
    void progress(std::int64_t, std::int64_t) override {}
    bool hookWanted() const override { return false; }
    void hook(CustomHookInfo&) override {}
    bool previewWanted() const override { return false; }
    void preview(PreviewInfo&) override {}
    void log(const std::string&) override {}

private:
    // Held by reference, so a cancel set while an encode runs is seen at the next proceed(); the
    // flag must outlive this object.
    const std::atomic<bool>& cancel_;
};

// The video packets of one encoded sample.
struct Packets {
    int frames = 0;
    int keys = 0;
    std::int64_t keyBytes = 0;
    std::int64_t otherBytes = 0;
};

// Sizes are those of the video packets, read without decoding, so container overhead stays out of
// the sum. One packet counts as one picture.
Packets countPackets(const std::string& path) {
    InputContextPtr ic = openInputFile(path, {});
    const int video = av_find_best_stream(ic.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0)
        throw MediaError("The sample holds no picture");
    PacketPtr pkt(av_packet_alloc());
    if (!pkt)
        throw std::bad_alloc();
    Packets p;
    while (av_read_frame(ic.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == video) {
            ++p.frames;
            if (pkt->flags & AV_PKT_FLAG_KEY) {
                ++p.keys;
                p.keyBytes += pkt->size;
            } else {
                p.otherBytes += pkt->size;
            }
        }
        // av_read_frame hands over a new reference on each success; without this release the
        // packet data would leak.
        av_packet_unref(pkt.get());
    }
    return p;
}

// Pictures between two key pictures as each encoder makes them when left to its defaults, as the converter
// leaves it; 0 where the samples show it themselves (a short interval) or there is none.
int keyInterval(const std::string& encoder) {
    if (encoder == "libx264" || encoder == "libx265")
        return 250;
    if (encoder == "libvpx-vp9")
        return 128;
    if (encoder == "libsvtav1")
        return 160;
    return 0;
}

std::string extensionOf(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    return ext.empty() ? ".mkv" : ext;
}

} // namespace

QualitySample sampleQuality(const TInputOptions& inputOptions, const TOutputOptions& output,
                            const std::string& scratchFolder, const std::atomic<bool>& cancel) {
    QualitySample result;
    static std::atomic<int> serial{0};
    // Process id and counter keep the names of simultaneous calls apart, and the output's
    // extension is kept for the sample file.
    const std::string scratch =
        (std::filesystem::path(scratchFolder) / ("quorvel-sample-" + std::to_string(getpid()) + "-" +
                                                 std::to_string(++serial) + extensionOf(output.OutputPath)))
            .string();
    try {
        TaskInput input;
        {
            InputContextPtr ic = openInputFile(inputOptions.InputPath, inputOptions.InputFormat);
            input.Duration = ic->duration == AV_NOPTS_VALUE ? 0 : ic->duration;
            noteStreams(ic.get(), input);
        }
        input.Path = inputOptions.InputPath;
        input.Options = inputOptions;
        if (!input.HasVideo)
            throw MediaError("The source has no picture");
        const std::int64_t length = expectedDuration({input}, output);
        if (length <= 0)
            throw MediaError("The source's length is unknown");
        const std::int64_t start = std::max<std::int64_t>(0, output.SeekStart);

        // Works on a copy, so the caller's options stay untouched. Sound, subtitles and extras are
        // switched off because only video packets are counted.
        TOutputOptions sample = output;
        sample.AudioStreams = std::vector<int>{};
        sample.SubtitleStreams.reset();
        sample.NoSubtitles = true;
        sample.AllTracks = false;
        sample.KeepChapters = sample.KeepTags = sample.KeepCoverArt = false;
        sample.FrameHookOn = false;
        sample.JoinInputs = false;

        // A short part is encoded whole: its size is then the size.
        const bool whole = length <= SampleCount * SampleLength * 3 / 2;
        const int count = whole ? 1 : SampleCount;
        Packets total;
        std::int64_t periodic = 0;
        const int interval = keyInterval(translateEncoderName(output.VideoEncoderName));
        for (int i = 0; i < count; ++i) {
            // Centres each sample on its point: with 60 s to convert, the centres lie at 10, 30
            // and 50 s, so the samples start at 9, 29 and 49 s after the start. Lengths above 9 s
            // get here, which keeps every sample inside the part.
            sample.SeekStart =
                whole ? output.SeekStart : start + length * (2 * i + 1) / (2 * count) - SampleLength / 2;
            sample.MaxDuration = whole ? length : SampleLength;
            SampleControl control(cancel);
            const TaskResult ran = runTask(0, {input}, sample, scratch, control);
            // The flag is tested as well, since it can be set just after a run has finished; that
            // sample is then dropped uncounted.
            if (ran == TaskResult::Stopped || cancel) {
                std::filesystem::remove(scratch);
                result.cancelled = true;
                return result;
            }
            const Packets p = countPackets(scratch);
            std::filesystem::remove(scratch);
            total.frames += p.frames;
            total.keys += p.keys;
            total.keyBytes += p.keyBytes;
            total.otherBytes += p.otherBytes;
            // Key pictures due to the interval alone, not counting the sample's first: 240
            // pictures at an interval of 128 give 239 / 128 = 1.
            if (interval > 0 && p.frames > 0)
                periodic += (p.frames - 1) / interval;
        }
        if (total.frames == 0)
            throw MediaError("The samples hold no picture");
        const double seconds = double(length) / 1e6;
        if (whole) {
            result.videoBitRate = std::llround(double(total.keyBytes + total.otherBytes) * 8 / seconds);
            return result;
        }
        // Picture rate seen in the samples times the full length: 180 pictures in 6 s make 1800
        // for 60 s.
        const double frames = double(total.frames) / (count * double(SampleLength) / 1e6) * seconds;
        const double keySize = double(total.keyBytes) / total.keys;
        const int others = total.frames - total.keys;
        // When every picture is a key picture there is no other size to average, and the key size
        // stands in to avoid dividing by zero.
        const double otherSize = others > 0 ? double(total.otherBytes) / others : keySize;
        // Key pictures the encoder puts in of its own (scene cuts, a short interval), beyond each sample's
        // first, and the ones its interval gives the whole.
        const double ownKeys =
            double(std::max<std::int64_t>(0, total.keys - count - periodic)) / total.frames;
        // With 1800 pictures, an interval of 250 and 2 own keys among 180 sampled pictures, this
        // gives 1 + 20 + 7 = 28.
        double keys = 1 + frames * ownKeys + (interval > 0 ? std::floor((frames - 1) / interval) : 0);
        // Keeps the count of other pictures, frames - keys, from going negative.
        keys = std::min(keys, frames);
        result.videoBitRate = std::llround((keys * keySize + (frames - keys) * otherSize) * 8 / seconds);
    } catch (const std::exception& e) {
        // The non-throwing overload is needed here: an exception from the cleanup would escape the
        // handler and lose the first error.
        std::error_code ignored;
        std::filesystem::remove(scratch, ignored);
        result.error = e.what();
    }
    return result;
}

} // namespace media
