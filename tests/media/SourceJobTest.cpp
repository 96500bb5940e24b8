#include "BuiltInCatalogue.h"
#include "MediaFixtures.h"
#include "jobs/JobRecords.h"
#include "jobs/OptionsBuilder.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "profiles/Catalogue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

// Sources whose pictures need more than scaling: stored on their side, or interlaced. Each goes the way a
// job goes: probe, job record, a profile of the catalogue, the options builder, the converter. The written
// file is checked with the ffmpeg command line.
namespace {

struct Converted {
    TTree job;
    std::string output;
    media::TerminateInfo end;
    std::string log;
};

// Adds the file as the job list does, gives it the profile, lets `edit` change the job as a window would,
// and converts it.
Converted convertAsJob(const std::string& source, const QString& profileName, const std::string& folder,
                       const std::function<void(TTree&)>& edit = {}) {
    Converted result;
    const int index = profileNamed(profileName);
    EXPECT_GE(index, 0) << profileName.toStdString();
    if (index < 0)
        return result;
    media::Probe probe;
    EXPECT_TRUE(probe.Open(source)) << probe.LastErrorMessage();
    result.job = jobs::makeJobRecord(probe, 0);
    probe.Close();
    EXPECT_TRUE(jobs::applyProfileToJob(result.job, builtInCatalogue().at(index), index));
    if (edit)
        edit(result.job);

    jobs::BuildSettings settings;
    settings.outputFolder = QString::fromStdString(fixtures::scratchDir(folder));
    settings.exeDir = settings.outputFolder + QLatin1Char('/');
    TTree job = result.job;
    const media::TInputOptions in = jobs::BuildInputOptions(job, true);
    const auto built = jobs::BuildOutputOptions(job, settings);
    EXPECT_TRUE(built);
    if (!built)
        return result;
    const media::TOutputOptions* out = &built->options;
    result.output = out->OutputPath;

    media::Converter converter;
    std::mutex m;
    std::condition_variable ended;
    bool queueEnded = false;
    converter.SetOnLog([&](const std::string& text) {
        std::lock_guard lock(m);
        result.log += text + "\n";
    });
    converter.SetOnTerminate([&](const media::TerminateInfo& info) {
        std::lock_guard lock(m);
        if (info.TaskIndex == 0)
            result.end = info;
        if (info.TaskIndex < 0) {
            queueEnded = true;
            ended.notify_all();
        }
    });
    const int task = converter.AddTask(in.InputPath, in);
    EXPECT_EQ(task, 0) << converter.LastErrorMessage();
    EXPECT_TRUE(converter.SetOutputFile(task, out->OutputPath, *out)) << converter.LastErrorMessage();
    EXPECT_TRUE(converter.StartTask());
    std::unique_lock lock(m);
    EXPECT_TRUE(ended.wait_for(lock, std::chrono::minutes(3), [&] { return queueEnded; }));
    return result;
}

const QString kProfile = QStringLiteral("MP4 H.264 Video");

} // namespace

// A portrait clip carrying a turn, converted at 640x480: the picture comes out upright, fitted by its shown
// shape, and the file asks for no further turn.
TEST(RotatedSource, ComesOutUprightInsideThePads) {
    const struct {
        const char* name;
        int rotate;
        int shownWidth, shownHeight;
        // Columns removed at the left of the shown picture.
        int cropLeft;
        // Where the picture lies in the 640x480 frame.
        int left, top, width, height;
    } cases[] = {
        {"rotate90", 90, 160, 96, 0, 0, 48, 640, 384},
        {"rotate180", 180, 96, 160, 0, 176, 0, 288, 480},
        {"rotate270", 270, 160, 96, 0, 0, 48, 640, 384},
        // The crop is of the upright picture: the squares at its left side go, grey is left.
        {"rotate90_cropped", 90, 160, 96, 40, 20, 0, 600, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = fixtures::rotatedClip(c.rotate);
        const fixtures::Picture original = fixtures::shownFrame(source);
        ASSERT_EQ(original.width, c.shownWidth);
        const Converted done = convertAsJob(source, kProfile, std::string("job-") + c.name, [&](TTree& job) {
            job.Width = 640;
            job.Height = 480;
            if (c.cropLeft > 0) {
                job.CropOn = true;
                job.CropLeft = c.cropLeft;
                job.CropTop = 0;
                job.CropRight = job.SourceWidth;
                job.CropBottom = job.SourceHeight;
            }
        });
        EXPECT_EQ(done.job.SourceWidth, c.shownWidth);
        EXPECT_EQ(done.job.SourceHeight, c.shownHeight);
        ASSERT_TRUE(done.end.Finished) << done.end.ErrorMessage;

        const auto facts = fixtures::ffprobe(done.output);
        EXPECT_EQ(facts.stream("video", "width"), "640");
        EXPECT_EQ(facts.stream("video", "height"), "480");
        for (const auto& [key, value] : facts.values)
            EXPECT_TRUE(key.find("displaymatrix") == std::string::npos &&
                        key.find("rotation") == std::string::npos &&
                        key.find("tags.rotate") == std::string::npos)
                << key << "=" << value;

        const fixtures::Picture out = fixtures::shownFrame(done.output);
        ASSERT_EQ(out.width, 640);
        ASSERT_EQ(out.height, 480);
        const std::string expected =
            c.cropLeft > 0 ? "NNNN" : fixtures::cornerColours(original, 0, 0, c.shownWidth, c.shownHeight);
        EXPECT_EQ(fixtures::cornerColours(out, c.left, c.top, c.width, c.height), expected);
        // The picture fills its area up to the pads, which stay black.
        const int midX = c.left + c.width / 2, midY = c.top + c.height / 2;
        if (c.top > 0) {
            EXPECT_EQ(fixtures::colourAt(out, midX, c.top + 3), 'N');
            EXPECT_EQ(fixtures::colourAt(out, midX, c.top + c.height - 4), 'N');
            EXPECT_EQ(fixtures::colourAt(out, midX, c.top - 4), 'K');
            EXPECT_EQ(fixtures::colourAt(out, midX, c.top + c.height + 3), 'K');
        } else {
            EXPECT_EQ(fixtures::colourAt(out, c.left + 3, midY), 'N');
            EXPECT_EQ(fixtures::colourAt(out, c.left + c.width - 4, midY), 'N');
            EXPECT_EQ(fixtures::colourAt(out, c.left - 4, midY), 'K');
            EXPECT_EQ(fixtures::colourAt(out, c.left + c.width + 3, midY), 'K');
        }
    }
}

// Interlaced frames with motion, converted with a common profile, come out progressive. The same fields
// in a stream that does not say it is interlaced keep their combing, which idet finds.
TEST(InterlacedSource, IsDeinterlacedWithACommonProfile) {
    const auto source = fixtures::detectInterlacing(fixtures::interlacedClip(true));
    ASSERT_EQ(source.total, 90);
    ASSERT_LT(source.progressive, 9) << "the fixture shows no combing";

    const Converted marked = convertAsJob(fixtures::interlacedClip(true), kProfile, "job-interlaced");
    ASSERT_TRUE(marked.end.Finished) << marked.end.ErrorMessage;
    EXPECT_NE(marked.log.find("interlaced source (top field first) deinterlaced"), std::string::npos)
        << marked.log;
    const auto deinterlaced = fixtures::detectInterlacing(marked.output);
    EXPECT_EQ(deinterlaced.total, 90);
    EXPECT_GE(deinterlaced.progressive * 10, deinterlaced.total * 9)
        << deinterlaced.progressive << " of " << deinterlaced.total;

    const Converted unmarked = convertAsJob(fixtures::interlacedClip(false), kProfile, "job-unmarked");
    ASSERT_TRUE(unmarked.end.Finished) << unmarked.end.ErrorMessage;
    EXPECT_EQ(unmarked.log.find("deinterlaced"), std::string::npos) << unmarked.log;
    const auto combed = fixtures::detectInterlacing(unmarked.output);
    EXPECT_EQ(combed.total, 90);
    EXPECT_LT(combed.progressive * 10, combed.total * 9) << combed.progressive << " of " << combed.total;
}

// A progressive source that stands upright gets no extra step.
TEST(PlainSource, GetsNoDeinterlacingOrTurn) {
    const Converted done = convertAsJob(fixtures::videoClip(), kProfile, "job-plain");
    ASSERT_TRUE(done.end.Finished) << done.end.ErrorMessage;
    for (const char* step : {"bwdif", "transpose", "hflip", "vflip", "deinterlaced", "upright"})
        EXPECT_EQ(done.log.find(step), std::string::npos) << step << " in " << done.log;
}
