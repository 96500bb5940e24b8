/*
 * Registers a test for each profile of the catalogue at run time and puts each through a real
 * conversion. A test probes a small generated clip, turns it into a job record, applies the
 * profile, queues the job and waits for the converter to report the end of its queue. It then
 * compares what ffprobe says of the written file with the options the job was queued with and with
 * the profile's frame size. The catalogue and the clip's path are made on first use and shared by
 * the tests of the process; the clip itself stays on disk for later runs.
 */
#include "jobs/JobQueue.h"
#include "jobs/JobRecords.h"
#include "jobs/OptionsBuilder.h"
#include "media/Converter.h"
#include "media/Probe.h"
#include "profiles/Catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

// Every built-in profile converts a short clip through the options builder and the converter, and the
// written file is checked with ffprobe. A profile that fails here is a catalogue fault.
namespace {

// Loaded once, at the first call, which main makes while registering. It is handed out as const
// and lives as long as the process, so a reference to one of its profiles stays valid throughout a
// test.
const profiles::Catalogue& catalogue() {
    static profiles::Catalogue c = [] {
        profiles::Catalogue loaded;
        loaded.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
        return loaded;
    }();
    return c;
}

// Makes the clip only when no earlier run or other process has left one: 0.6 seconds of a 320x240
// test picture at 25 frames a second, about 15 frames, with a stereo tone.
QString source() {
    static const QString path = [] {
        const QString dir = QStringLiteral(QUORVEL_FIXTURE_DIR);
        QDir().mkpath(dir);
        const QString file = dir + QStringLiteral("/profile-source.mp4");
        if (!QFile::exists(file)) {
            // Tests run as parallel processes: write under a name of this process's own, then rename.
            const QString part = file + QStringLiteral(".%1.mp4").arg(QCoreApplication::applicationPid());
            QProcess p;
            // The temporary name ends in .mp4 as well, because ffmpeg picks the container by the
            // extension.
            p.start(QStringLiteral("ffmpeg"), {"-v",
                                               "error",
                                               "-y",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "testsrc2=size=320x240:rate=25",
                                               "-f",
                                               "lavfi",
                                               "-i",
                                               "sine=frequency=440:sample_rate=44100",
                                               "-ac",
                                               "2",
                                               "-t",
                                               "0.6",
                                               "-c:v",
                                               "libx264",
                                               "-c:a",
                                               "aac",
                                               "-shortest",
                                               part});
            p.waitForFinished(60000);
            // QFile::rename does not overwrite, so when another process was quicker this one
            // fails, and the spare copy is removed. If ffmpeg wrote nothing, the clip is still
            // missing and opening it in the test fails.
            if (!QFile::rename(part, file))
                QFile::remove(part);
        }
        return file;
    }();
    return path;
}

// ffprobe's "flat" output as key/value pairs.
std::map<QString, QString> ffprobe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-of", "flat", path});
    p.waitForFinished(30000);
    std::map<QString, QString> facts;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A line such as streams.stream.0.codec_type="video" is cut at its first "=", so a value
        // may hold further ones. Empty lines have none and are skipped. If ffprobe gives no output
        // the map is empty, which the caller checks.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            facts[line.left(eq)] = line.mid(eq + 1).remove(QLatin1Char('"'));
    }
    return facts;
}

// The stream of a kind: its "streams.stream.N." prefix, or empty.
QString streamPrefix(const std::map<QString, QString>& facts, const QString& type) {
    // Takes the first stream of the kind among the first eight; a gap in the numbers does not end
    // the search.
    for (int i = 0; i < 8; ++i) {
        const QString prefix = QStringLiteral("streams.stream.%1.").arg(i);
        auto it = facts.find(prefix + QStringLiteral("codec_type"));
        if (it != facts.end() && it->second == type)
            return prefix;
    }
    return {};
}

// What ffprobe calls the stream an encoder writes.
QString codecOf(const std::string& encoder) {
    // Several encoders can write one codec, as libsvtav1 and libaom-av1 both do av1. An encoder
    // not listed gives an empty name, and the caller then leaves out the codec check.
    static const std::map<std::string, QString> names = {
        {"libx264", "h264"},
        {"libxvid", "mpeg4"},
        {"mpeg4", "mpeg4"},
        {"wmv2", "wmv2"},
        {"mpeg1video", "mpeg1video"},
        {"mpeg2video", "mpeg2video"},
        {"flv", "flv1"},
        {"h263", "h263"},
        {"rv10", "rv10"},
        {"rv20", "rv20"},
        {"libtheora", "theora"},
        {"libx265", "hevc"},
        {"libvpx-vp9", "vp9"},
        {"libvpx", "vp8"},
        {"libsvtav1", "av1"},
        {"libaom-av1", "av1"},
        {"dvvideo", "dvvideo"},
        {"libfaac", "aac"},
        {"aac", "aac"},
        {"libmp3lame", "mp3"},
        {"ac3", "ac3"},
        {"mp2", "mp2"},
        {"wmav2", "wmav2"},
        {"flac", "flac"},
        {"libvorbis", "vorbis"},
        {"libopus", "opus"},
        {"pcm_s16le", "pcm_s16le"},
        {"pcm_s16be", "pcm_s16be"},
        {"alac", "alac"},
    };
    auto it = names.find(encoder);
    return it == names.end() ? QString() : it->second;
}

// The container family ffprobe reports for an output extension.
QString containerOf(const QString& ext) {
    // The value is a part to look for, not the whole name, because ffprobe reports some containers
    // as a list: .mp4 files come back as "mov,mp4,m4a,3gp,3g2,mj2", which contains "mp4". The keys
    // are the builder's whole endings, so the RealMedia ones include "_rv10" or "_rv20".
    static const std::map<QString, QString> families = {
        {".mp4", "mp4"},   {".m4a", "mp4"},      {".m4v", "mp4"},      {".f4v", "mp4"},    {".mov", "mov"},
        {".3gp", "3gp"},   {".3g2", "3g2"},      {".avi", "avi"},      {".wmv", "asf"},    {".wma", "asf"},
        {".asf", "asf"},   {".mkv", "matroska"}, {".mka", "matroska"}, {".webm", "webm"},  {".flv", "flv"},
        {".swf", "swf"},   {".mpg", "mpeg"},     {".vob", "mpeg"},     {".ts", "mpegts"},  {".ogg", "ogg"},
        {".opus", "ogg"},  {".dv", "dv"},        {"_rv10.rm", "rm"},   {"_rv20.rm", "rm"}, {".mp3", "mp3"},
        {".mp2", "mp3"},   {".aac", "aac"},      {".ac3", "ac3"},      {".wav", "wav"},    {".flac", "flac"},
        {".aiff", "aiff"},
    };
    auto it = families.find(ext);
    return it == families.end() ? QString() : it->second;
}

// The ASSERT lines return from this function at the first failure, so the later steps can rely on
// the earlier ones.
void convertWithProfile(int index) {
    const TFormat& profile = catalogue().at(index);
    SCOPED_TRACE(profile.Name.toStdString() + " (" + profile.Extension.toStdString() + ")");

    media::Probe probe;
    ASSERT_TRUE(probe.Open(source().toStdString())) << probe.LastErrorMessage();
    // Made while the probe is still open, and before the profile is applied, which works on the
    // finished record.
    TTree job = jobs::makeJobRecord(probe, index);
    probe.Close();
    ASSERT_TRUE(jobs::applyProfileToJob(job, profile, index));

    // Declared before the converter, so it is destroyed after it, and the folder is there as long
    // as the converter is.
    QTemporaryDir out;
    jobs::BuildSettings settings;
    settings.outputFolder = out.path();
    settings.exeDir = out.path() + QLatin1Char('/');
    media::Converter converter;
    std::mutex m;
    std::condition_variable ended;
    bool queueEnded = false;
    media::TerminateInfo result;
    // Index 0 is this test's one job and a negative index marks the end of the queue. Both are
    // written under the mutex, as the report may come from another thread.
    converter.SetOnTerminate([&](const media::TerminateInfo& info) {
        std::lock_guard lock(m);
        if (info.TaskIndex == 0)
            result = info;
        else if (info.TaskIndex < 0) {
            queueEnded = true;
            ended.notify_all();
        }
    });
    const jobs::QueuedJob queued = jobs::queueJob(converter, job, settings);
    ASSERT_EQ(queued.step, jobs::QueueStep::Queued) << queued.error;
    // The callback keeps the result of index 0 only, so any other number would leave the result
    // unfilled.
    ASSERT_EQ(queued.task, 0);
    const media::TOutputOptions* options = &queued.output;
    ASSERT_TRUE(converter.StartTask());
    {
        std::unique_lock lock(m);
        // The condition covers a queue that ended before the wait began, when the notification
        // found nobody waiting, as well as a wake-up without cause.
        ASSERT_TRUE(ended.wait_for(lock, std::chrono::minutes(3), [&] { return queueEnded; }))
            << "no queue end";
    }
    ASSERT_TRUE(result.Finished && !result.Exception) << result.ErrorMessage;

    const QString written = QString::fromStdString(options->OutputPath);
    // QFileInfo gives size 0 for a missing file, so this catches both no file and an empty one.
    ASSERT_TRUE(QFileInfo(written).size() > 0);
    const auto facts = ffprobe(written);
    ASSERT_FALSE(facts.empty()) << "ffprobe cannot read " << written.toStdString();

    const QString family = containerOf(QString::fromStdString(options->OutputExtension));
    if (!family.isEmpty()) {
        // A missing name becomes an empty string, which fails the comparison below with a message
        // instead of throwing from at().
        const QString format = facts.count("format.format_name") ? facts.at("format.format_name") : QString();
        EXPECT_TRUE(format.contains(family)) << "container " << format.toStdString();
    }

    const QString video = streamPrefix(facts, QStringLiteral("video"));
    if (!profile.isAudioOnly()) {
        // Has to stop the test here: with an empty prefix the at() calls below would look for keys
        // that do not exist and throw.
        ASSERT_FALSE(video.isEmpty()) << "no video stream";
        // "Keep Original" is the source's own size.
        EXPECT_EQ(facts.at(video + "width").toInt(), profile.Width > 0 ? profile.Width : job.SourceWidth)
            << "frame width with pads";
        EXPECT_EQ(facts.at(video + "height").toInt(), profile.Height > 0 ? profile.Height : job.SourceHeight)
            << "frame height with pads";
        const QString codec = codecOf(options->VideoEncoderName);
        if (!codec.isEmpty()) {
            EXPECT_EQ(facts.at(video + "codec_name"), codec);
        }
    } else {
        EXPECT_TRUE(video.isEmpty() || facts.at(video + "disposition.attached_pic") == QLatin1String("1"))
            << "an audio profile writes no picture";
    }

    const QString audio = streamPrefix(facts, QStringLiteral("audio"));
    ASSERT_FALSE(audio.isEmpty()) << "no audio stream";
    const QString audioCodec = codecOf(options->AudioEncoderName);
    if (!audioCodec.isEmpty()) {
        EXPECT_EQ(facts.at(audio + "codec_name"), audioCodec);
    }
    // Compared only when the options name a rate; with 0 there is no number to hold the file to.
    // The channel count below is treated alike.
    if (options->AudioSampleRate > 0) {
        EXPECT_EQ(facts.at(audio + "sample_rate").toInt(), options->AudioSampleRate);
    }
    if (options->AudioChannelCount > 0) {
        EXPECT_EQ(facts.at(audio + "channels").toInt(), options->AudioChannelCount);
    }
}

// Written out by hand instead of with TEST_F, since the number of tests is known only once the
// catalogue is loaded.
class ProfileTest : public ::testing::Test {
public:
    explicit ProfileTest(int index) : index_(index) {}
    void TestBody() override { convertWithProfile(index_); }

private:
    int index_;
};

} // namespace

// One test per profile of the shipped catalogue, so a run names each profile that fails.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Registration has to come after InitGoogleTest and before RUN_ALL_TESTS, which runs what is
    // registered by then.
    for (int i = 0; i < catalogue().size(); ++i) {
        // The index is padded to three digits, so 7 becomes profile_007 and the names sort in
        // catalogue order.
        const std::string name = QStringLiteral("profile_%1").arg(i, 3, 10, QLatin1Char('0')).toStdString();
        ::testing::RegisterTest("EveryProfile", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [i]() -> ::testing::Test* { return new ProfileTest(i); });
    }
    return RUN_ALL_TESTS();
}
