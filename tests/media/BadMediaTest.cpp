// Broken, odd and awkward files taken the whole way through the main window: added to the job list,
// previewed, described by the information window and converted with the MP4 H.264/AAC profile.

#include "MediaFixtures.h"
#include "PlayingFixtures.h"
#include "ProgramFolder.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Player.h"
#include "media/Probe.h"
#include "preview/InfoWindow.h"
#include "preview/PreviewPane.h"
#include "preview/PreviewPlayer.h"
#include "preview/VideoPanel.h"
#include "profiles/ProfilePane.h"
#include "shell/MainWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace {

using fixtures::makeBytes;
using fixtures::readBytes;

// 2 s, 320x240 at 25 fps H.264 and stereo AAC, the index at the front so a cut-off file still opens.
std::string frontIndexed() {
    return fixtures::make("front.mp4",
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                          "sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:v libx264 "
                          "-preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -movflags +faststart");
}

// 2 s of MPEG-4 and MP2 in a transport stream, which a reader can pick up again after damage.
std::string transportStream() {
    return fixtures::make("clip.ts", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                     "sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:v mpeg4 "
                                     "-c:a mp2 -f mpegts");
}

// The length is rounded down to whole bytes, so a share of 0.45 keeps 45000 of 100000 bytes. A
// share below 1 always loses the end of the file, which is what makes the place of the index
// matter.
std::string firstPart(const std::string& path, double share) {
    const std::string all = readBytes(path);
    return all.substr(0, std::size_t(double(all.size()) * share));
}

// Overwrites a run of bytes in the middle third with a pattern.
std::string damagedMiddle(const std::string& path) {
    std::string all = readBytes(path);
    // The run starts at one third and covers at most a quarter of the file, so it ends by 7/12 of
    // it and the loop cannot pass the end. With 600000 bytes it covers 200000 to 230000, with
    // 60000 bytes 20000 to 35000. The start and the end of the file keep their bytes.
    const std::size_t from = all.size() / 3, count = std::min<std::size_t>(30000, all.size() / 4);
    for (std::size_t i = from; i < from + count; ++i)
        all[i] = char((i * 7) & 0xff);
    return all;
}

std::string randomBytes() {
    std::string bytes(50000, '\0');
    // The fixed seed gives the same noise on every run, so a failure can be repeated. It must not
    // be zero: the shifts and XORs below would then yield nothing but zeros.
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x & 0xff);
    }
    return bytes;
}

// The value decides how far the test body goes: Skipped, NoProfile and Fails each return early,
// while the two converting outcomes go on to the checks of the output file.
enum class Outcome {
    Skipped,     // not added; the log says why
    NoProfile,   // added, but the video profile does not fit it: never converted
    Converts,    // converts at about the source's length
    ConvertsCut, // the file holds less than it says: what is there converts, no longer than the source
    Fails,       // added, but the conversion fails with a message and leaves no file
};

// The file is held as a function, not a path, so nothing is made while the static table is set up.
// The work happens inside the running test, under a deadline of its own.
struct Case {
    const char* name;
    std::function<std::string()> file;
    Outcome outcome;
    bool picture = true; // the preview shows a picture
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case Corpus[] = {
    {"ZeroBytes", [] { return makeBytes("empty.mp4", [] { return std::string(); }); }, Outcome::Skipped},
    {"TextNamedMp4",
     [] { return makeBytes("notes.mp4", [] { return std::string("just some notes, no video\n"); }); },
     Outcome::Skipped},
    {"RandomBytesAvi", [] { return makeBytes("noise.avi", randomBytes); }, Outcome::Skipped},
    {"TruncatedIndexAtEnd",
     [] { return makeBytes("cut-tail-index.mp4", [] { return firstPart(fixtures::videoClip(), 0.3); }); },
     Outcome::Skipped},
    {"TruncatedIndexAtFront",
     [] { return makeBytes("cut-front-index.mp4", [] { return firstPart(frontIndexed(), 0.45); }); },
     Outcome::ConvertsCut},
    {"TruncatedTransportStream",
     [] { return makeBytes("cut.ts", [] { return firstPart(transportStream(), 0.4); }); },
     Outcome::ConvertsCut},
    {"HeaderClaimsAnotherCodec", fixtures::wrongCodecClip, Outcome::Fails, false},
    {"DamagedInTheMiddleMp4",
     [] { return makeBytes("damaged.mp4", [] { return damagedMiddle(fixtures::videoClip()); }); },
     Outcome::Converts},
    {"DamagedInTheMiddleTs",
     [] { return makeBytes("damaged.ts", [] { return damagedMiddle(transportStream()); }); },
     Outcome::Converts},
    {"OddFrameSize",
     [] {
         // 4:4:4 pixels are used because H.264 with 4:2:0 chroma needs even sides, so libx264
         // would refuse 641x481 in yuv420p.
         return fixtures::make("odd-641x481.mkv",
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -vf "
                               "scale=641:481 -c:v libx264 -preset ultrafast -pix_fmt yuv444p");
     },
     Outcome::Converts},
    {"VariableFrameRate",
     [] {
         // Frames 0 to 24 are 1/25 s apart and the later ones 1/10 s: frame 25 lies at 1.0 s,
         // frame 26 at 1.1 s and the last, frame 49, at 3.4 s. The source is therefore longer than
         // the 2 s given to testsrc2.
         return fixtures::make("vfr.mkv",
                               "-f lavfi -i "
                               "\"testsrc2=size=320x240:rate=25:duration=2,setpts='if(lt(N,25),N/25,1+(N-"
                               "25)/10)/TB'\" -fps_mode vfr -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
     },
     Outcome::Converts},
    {"SurroundSound",
     [] {
         // One sine channel is copied to all six channels of a 5.1 layout, so the AAC source has
         // more than the usual two.
         return fixtures::make(
             "surround.mp4",
             "-f lavfi -i "
             "\"sine=frequency=440:sample_rate=48000:duration=2,pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|"
             "BL=c0|BR=c0\" -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -c:a aac "
             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
     },
     Outcome::Converts},
    {"Rotated", [] { return fixtures::rotatedClip(90); }, Outcome::Converts},
    {"SpacesQuotesAndNonLatinName",
     [] {
         return fixtures::make("my \"quoted\" 'clip' видео 映像.mp4",
                               "-i " + fixtures::quote(fixtures::videoClip()) + " -c copy");
     },
     Outcome::Converts},
    {"SoundWithCoverPicture",
     [] {
         // The cover is stored as a one-frame video stream marked attached_pic, so the file has a
         // video stream without being a video.
         return fixtures::make("cover.mp3",
                               "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -f lavfi "
                               "-i color=c=red:size=64x64:duration=1 -frames:v 1 -map 0:a -map 1:v -c:a "
                               "libmp3lame -c:v mjpeg -disposition:v attached_pic");
     },
     Outcome::NoProfile, false},
};

// Ends the test program with a message when one step of a test does not end in time: a hang is a fault
// of its own, and the suite's time-out would not say which step hung.
class Deadline {
public:
    // The thread starts in the constructor's body, when every member it uses already exists. It
    // takes its own copy of the limit, because the parameter is gone once the constructor returns.
    Deadline(std::string step, std::chrono::seconds limit) : step_(std::move(step)) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping and after each wake-up, so a step that ends
            // before the thread gets here is noticed and a spurious wake-up does no harm. The
            // result is false only when the limit passes with done_ still unset.
            if (!ended_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "%s did not end within %lld s\n", step_.c_str(),
                             static_cast<long long>(limit.count()));
                // Leaves at once without destructors or exit handlers, since the hung thread may
                // hold what they would wait for. The message is already out, as stderr is not
                // buffered.
                std::_Exit(2);
            }
        });
    }
    ~Deadline() {
        {
            // The flag is set under the mutex so that the change cannot fall between the watcher's
            // test and its sleep, where the notification would be lost.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        // The thread uses the members, so it must end before they are destroyed. Destroying a
        // std::thread that is still joinable would also end the program.
        watcher_.join();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    std::string step_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

// False both when the panel has no picture at all and when it holds an empty one.
bool shownPicture(const TForm1& w) {
    const auto picture = w.preview()->Panel1->shownPicture();
    return picture && !picture->empty();
}

class MediaRun : public ProgramFolderTest {
protected:
    QString outDir() const { return dir.filePath(QStringLiteral("out")); }
    // Lists plain files only. A folder that does not exist gives an empty list, so this also works
    // when no conversion has written anything.
    QStringList outputs() const { return QDir(outDir()).entryList(QDir::Files); }

    // The information window over one file: true when it filled itself, false when it closed.
    static bool describe(const QString& file, QString* name, QString* duration) {
        media::Probe probe;
        TForm_info info(probe, [file] { return file; });
        info.show();
        // The event is sent by hand, so the result does not hang on the window system giving the
        // window focus. sendEvent returns after the event is handled, so the fields can be read
        // straight away.
        QEvent activated(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&info, &activated);
        *name = info.Edit1->text();
        *duration = info.Edit2->text();
        // The two texts are written in either case; they mean something only when this is true.
        return info.isVisible();
    }

    // Converts the checked jobs; the conversion window closes itself at the end or after the time-out.
    static bool convert(TForm1& w, int ms) {
        // The limit is 30 s beyond the timer below, so 60000 ms gives 90 s. The timer needs a live
        // event loop, while this one runs on its own thread and also catches a blocked main
        // thread.
        const Deadline limit("converting", std::chrono::seconds(ms / 1000 + 30));
        bool ended = false;
        w.onQueueFinished = [&] {
            ended = true;
            // The click waits for the next turn of the event loop, so the window is not closed
            // from within the callback that reports the end of the queue.
            QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
        };
        // This is the way out when the queue does not finish. The window is the timer's context
        // object, so a timer still pending when the window is destroyed never fires.
        QTimer::singleShot(ms, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
        w.StartRun();
        // The handler refers to the local variable ended, so it must be removed before this
        // function returns. That relies on StartRun coming back only after the window has closed.
        w.onQueueFinished = {};
        return ended;
    }
};

class BadMedia : public MediaRun, public ::testing::WithParamInterface<Case> {};

// Runs once for each Corpus entry on a fresh main window. The order follows a user's: add,
// preview, play, describe, convert. ASSERT is used where later steps would make no sense after a
// failure, EXPECT elsewhere.
TEST_P(BadMedia, IsAddedPreviewedDescribedAndConvertedOrRefusedClearly) {
    const Case& c = GetParam();
    QString file;
    {
        const Deadline limit(std::string("making the file of ") + c.name, std::chrono::seconds(60));
        file = QString::fromStdString(c.file());
    }
    // Taken from the source before the program touches it, as the yardstick for the output's
    // length at the end.
    const double sourceSeconds = fixtures::ffprobe(file.toStdString()).duration();

    TForm1 w;
    ASSERT_TRUE(w.created());
    // The expected outcomes hold for this profile only, so another default stops the test here
    // instead of failing later in a confusing way.
    ASSERT_EQ(w.catalogue().at(w.profilePane()->currentProfileIndex()).Name,
              QStringLiteral("MP4 H.264 Video"));
    {
        const Deadline limit("adding " + file.toStdString(), std::chrono::seconds(30));
        w.jobList()->addPaths({file});
    }
    JobTree& tree = *w.jobList()->jobTree();

    QString name, duration;
    if (c.outcome == Outcome::Skipped) {
        EXPECT_EQ(tree.topLevelCount(), 0);
        EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(QFileInfo(file).fileName()))
            << "the log names the file: " << w.jobList()->mmoLog->toPlainText().toStdString();
        // A refused file is reported in the log alone, without a message box.
        EXPECT_TRUE(messages.isEmpty());
        const Deadline limit("describing " + file.toStdString(), std::chrono::seconds(30));
        EXPECT_FALSE(describe(file, &name, &duration)) << "nothing to describe";
        return;
    }
    ASSERT_EQ(tree.topLevelCount(), 1) << w.jobList()->mmoLog->toPlainText().toStdString();
    // This is a reference to the record in the tree, not a copy, so the later checks of State see
    // what the conversion changed.
    const TTree& job = tree.topLevel(0)->rec;
    EXPECT_EQ(job.Caption, QFileInfo(file).fileName());

    // The preview opens it paused on its first picture, or says in the log why it cannot.
    ASSERT_EQ(w.preview()->PreviewedFile, file);
    if (c.picture) {
        EXPECT_TRUE(fixtures::waitFor([&] { return shownPicture(w); }, 15000)) << "no picture shown";
    } else {
        // The result is ignored on purpose: this gives a late picture 1.5 s to turn up, and the
        // next line then fails if one did.
        fixtures::waitFor([&] { return shownPicture(w); }, 1500);
        EXPECT_FALSE(shownPicture(w));
        // The log line is required only of a job that counts as having video; a sound file without
        // a picture needs no explanation.
        if (job.HasVideo) {
            EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(QStringLiteral("Preview of ") + file))
                << "the log says why no picture shows: " << w.jobList()->mmoLog->toPlainText().toStdString();
        }
    }
    {
        const Deadline limit("playing " + file.toStdString(), std::chrono::seconds(30));
        w.preview()->YCLButton_playClick();
        // The condition never holds, so this simply lets the file play for 300 ms before it is
        // stopped.
        fixtures::waitFor([] { return false; }, 300);
        w.preview()->YCLButton_stopClick();
    }
    {
        const Deadline limit("describing " + file.toStdString(), std::chrono::seconds(30));
        ASSERT_TRUE(describe(file, &name, &duration));
    }
    EXPECT_EQ(name, QFileInfo(file).fileName());
    // The expected text is built from the job's own duration, so the job list and the information
    // window have to agree on the length.
    EXPECT_EQ(duration, QString::fromStdString(media::FormatTimeText(job.Duration)));

    if (c.outcome == Outcome::NoProfile) {
        EXPECT_EQ(job.ProfileName, QStringLiteral("---"));
        EXPECT_EQ(job.State, QStringLiteral("---"));
        // With no job fit to run, the queue never reports its end and convert() returns false.
        EXPECT_FALSE(convert(w, 30000)) << "nothing to convert";
        EXPECT_TRUE(outputs().isEmpty());
        return;
    }
    EXPECT_EQ(job.State, QStringLiteral("Ready"));
    const bool ended = convert(w, 60000);
    ASSERT_TRUE(ended) << "the run did not end in time";
    if (c.outcome == Outcome::Fails) {
        // The run itself did end, as asserted above: a failed task still lets the queue finish.
        // State alone cannot tell this from a job that was never tried, so the message is checked
        // as well.
        EXPECT_EQ(job.State, QStringLiteral("Ready")) << "ready again after the failure";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Current file can not be conversion!")));
        // Comparing with an empty list, rather than asking isEmpty(), makes a failure print the
        // names of the files left behind.
        EXPECT_EQ(outputs(), QStringList()) << "a failed task leaves no file";
        return;
    }
    EXPECT_EQ(job.State, QStringLiteral("Done")) << w.jobList()->mmoLog->toPlainText().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(outputs().size(), 1);
    const std::string out = QDir(outDir()).filePath(outputs().front()).toStdString();
    EXPECT_TRUE(fixtures::decodesCleanly(out)) << out;
    const fixtures::ProbeFacts facts = fixtures::ffprobe(out);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.stream("video", "codec_name"), "h264");
    // An output without sound has an empty codec name, which is replaced by "aac" so that silent
    // sources such as OddFrameSize pass. Any other codec name still fails.
    EXPECT_EQ(facts.stream("audio", "codec_name").empty() ? "aac" : facts.stream("audio", "codec_name"),
              "aac");
    if (c.outcome == Outcome::Converts) {
        // The tolerance of 0.15 s is a little under four frames at 25 fps.
        EXPECT_NEAR(facts.duration(), sourceSeconds, 0.15);
    } else {
        // The exact length depends on where the cut fell, so only bounds are checked: for a source
        // said to last 2.0 s, anything above 0.2 s and up to 2.1 s passes.
        EXPECT_GT(facts.duration(), 0.2);
        EXPECT_LE(facts.duration(), sourceSeconds + 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, BadMedia, ::testing::ValuesIn(Corpus),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs each name to be unique, so new entries in Corpus must keep to
                             // that.
                             return std::string(info.param.name);
                         });

// Two hours of a tiny picture: its length, estimate and picture show at once, and a clip from its middle
// converts to the clip's length.
TEST_F(MediaRun, TwoHourFileShowsItsLengthAndConvertsAClip) {
    // One 16x16 frame a second makes only 7200 frames, which keeps two hours cheap to encode. With
    // -g 600, keyframes are at most ten minutes apart.
    const QString file = QString::fromStdString(fixtures::make(
        "two-hours.mp4", "-f lavfi -i color=c=gray:size=16x16:rate=1:duration=7200 -f lavfi -i "
                         "anullsrc=r=8000:cl=mono -t 7200 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                         "-g 600 -c:a aac -b:a 8k"));
    TForm1 w;
    ASSERT_TRUE(w.created());
    {
        const Deadline limit("adding two hours", std::chrono::seconds(30));
        w.jobList()->addPaths({file});
    }
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    TTree& job = w.jobList()->jobTree()->topLevel(0)->rec;
    EXPECT_EQ(job.DurationText, QStringLiteral("02:00:00"));
    EXPECT_EQ(job.EstimatedSize, jobs::estimatedSizeText(job.Duration, job.Audio_Bitrate, job.Video_Bitrate));
    // Without this, the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(job.EstimatedSize.isEmpty());
    EXPECT_TRUE(fixtures::waitFor([&] { return shownPicture(w); }, 15000));
    QString name, duration;
    ASSERT_TRUE(describe(file, &name, &duration));
    EXPECT_TRUE(duration.startsWith(QStringLiteral("02:00:00"))) << duration.toStdString();

    job.ClipOn = true;
    // Clip times are in microseconds. The start is 3600000000, which does not fit a 32-bit int, so
    // the multiplication has to be done in 64 bits.
    job.ClipStart = 3600 * std::int64_t(1000000);
    job.ClipEnd = job.ClipStart + 2 * 1000000;
    ASSERT_TRUE(convert(w, 60000));
    EXPECT_EQ(job.State, QStringLiteral("Done"));
    ASSERT_EQ(outputs().size(), 1);
    const std::string out = QDir(outDir()).filePath(outputs().front()).toStdString();
    EXPECT_TRUE(fixtures::decodesCleanly(out));
    // Two seconds out of 7200 shows that both ends of the clip were obeyed; ignoring either would
    // give an hour or more.
    EXPECT_NEAR(fixtures::ffprobe(out).duration(), 2.0, 0.15);
}

} // namespace
