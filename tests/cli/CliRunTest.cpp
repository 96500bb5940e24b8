// Runs the real quorvel-cli from a folder of its own and checks what it writes with ffprobe.

#include "CommaLocale.h"
#include "MediaFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <filesystem>

#include <signal.h>

namespace {

// exitCode stays -1 when the program could not be started, crashed, or was killed for taking too
// long, so it matches none of the codes 0, 1, 2 and 130 the tests expect. On a failed start or a
// timeout both texts stay empty as well.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// GoogleTest builds a new fixture object for each test, so a test gets its own folder with a copy
// of the program, its data file and an empty "out", and sees nothing another test wrote. The tests
// start the program in that folder, which lets relative names and default folders land there too.
class CliRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can rely on
        // the program, the data file and the output folder being in place.
        ASSERT_TRUE(home_.isValid());
        // QFile::copy also carries over the permissions, which is what keeps the copy executable.
        // QStringLiteral needs a literal, so the build has to define QUORVEL_CLI_BIN and the other
        // path macros as quoted strings.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_CLI_BIN), exe()));
        // The data file goes beside the copied program, which is also the working directory that
        // run() sets.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), home_.filePath(QStringLiteral("format.dat"))));
        // The folder has to exist beforehand: the program is expected to refuse a missing output
        // folder with exit status 2, as the table of failures below checks.
        ASSERT_TRUE(QDir(home_.path()).mkdir(QStringLiteral("out")));
    }

    QString exe() const { return home_.filePath(QStringLiteral("quorvel-cli")); }
    // A text file named as a video, which nothing can open; empty when it could not be written.
    QString notMedia() const {
        const QString path = home_.filePath(QStringLiteral("notes.mp4"));
        QFile text(path);
        if (!text.open(QIODevice::WriteOnly) || text.write("no video in here\n") < 0)
            return {};
        // The QFile is closed and flushed when it goes out of scope on return, so a program
        // started afterwards reads the complete line.
        return path;
    }
    QString out() const { return home_.filePath(QStringLiteral("out")); }
    // Several tests compare this path as text with what the program prints, so it has to be
    // spelled just as the program builds it from the "-o" folder: the folder, one slash, the name.
    QString outFile(const QString& name) const { return out() + QLatin1Char('/') + name; }

    // Blocks until the program ends and returns its exit code and both texts. It returns a value,
    // so the fatal ASSERT macros cannot be used inside; a timeout is recorded with ADD_FAILURE and
    // the caller's check of exitCode does the rest.
    RunResult run(const QStringList& args,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess p;
        p.setWorkingDirectory(home_.path());
        p.setProcessEnvironment(env);
        // The arguments go to the program as a list with no shell between, so spaces, parentheses
        // and "@" in names need no quoting.
        p.start(exe(), args);
        RunResult r;
        // A program that does not start records no failure here; the caller notices it by the exit
        // code -1.
        if (!p.waitForStarted(10000))
            return r;
        // While waiting, QProcess keeps draining both pipes into its own buffers, so a program
        // that writes a lot does not block on a full pipe.
        if (!p.waitForFinished(60000)) {
            p.kill();
            // Waits for the killed process to be collected, so that the QProcess is not destroyed
            // while its child still runs.
            p.waitForFinished(5000);
            ADD_FAILURE() << "quorvel-cli did not finish: " << args.join(' ').toStdString();
            return r;
        }
        // After a crash exitCode() holds no meaningful status, so a run ended by a signal is
        // reported as -1 and cannot pass for an ordinary failure.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Bytes that are not valid UTF-8 would turn into replacement characters here, so tests
        // about odd file names look for the escaped form the program prints.
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The catalogue number of a profile, read from the program's own listing.
    int profileNumber(const QString& name) {
        // The exit code is not looked at: a listing that failed has no matching line, and the
        // result is then -1 as for an unknown name.
        const RunResult r = run({QStringLiteral("profiles")});
        for (const QString& line : r.out.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            // A listing line holds number, extension and name with tabs between, so the name is
            // the third field. The comparison is exact, with case, unlike the "-p" option, which
            // other tests give a lower-case name.
            if (fields.size() == 3 && fields[2] == name)
                return fields[0].toInt();
        }
        return -1;
    }

    // Deletes the folder and all its contents when the fixture is destroyed at the end of the
    // test, outputs included.
    QTemporaryDir home_;
};

std::string s(const QString& q) {
    return q.toStdString();
}

// Mean of the RGB bytes of one picture row of a first frame.
double rowMean(const std::string& rgb, int width, int row) {
    // The caller must make sure that the buffer holds at least (row + 1) * width * 3 bytes, since
    // nothing is checked here; the tests assert the size of the whole frame first.
    double sum = 0;
    // Rows lie one after another with three bytes per pixel. For width 320 and row 4 the sum
    // covers the 960 bytes from offset 3840. The cast to unsigned char matters where char is
    // signed: a byte of 255 would otherwise count as -1 and a bright row could look dark.
    for (int x = 0; x < width * 3; ++x)
        sum += static_cast<unsigned char>(rgb[static_cast<size_t>(row * width * 3 + x)]);
    return sum / (width * 3);
}

// Other tests find profiles by number or by name through this listing, so its form is pinned here:
// three tab-separated fields, numbered from 0 without gaps.
TEST_F(CliRun, ProfilesListsTheCatalogueOneLineEach) {
    const RunResult r = run({QStringLiteral("profiles")});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A lower bound leaves room for more profiles, while an empty or badly shortened listing fails
    // before the loop below could pass with nothing to check.
    EXPECT_GE(lines.size(), 70);
    // Digits, a tab, a dot with a lower-case extension, a tab, then a name that does not start
    // with white space. The anchors make the whole line match, not just a part of it.
    const QRegularExpression form(QStringLiteral("^(\\d+)\\t\\.[a-z0-9]+\\t\\S.*$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = form.match(lines[i]);
        ASSERT_TRUE(m.hasMatch()) << s(lines[i]);
        // The number must equal the line's position, so the first profile is 0. Tests that pass
        // "-p 0" or "-p 1" depend on that numbering.
        EXPECT_EQ(m.captured(1).toInt(), i);
    }
    EXPECT_TRUE(r.out.contains(QStringLiteral("\t.mp4\tMP4 H.264 Video\n")));
}

TEST_F(CliRun, InfoDescribesTheFileOrSaysWhyNot) {
    const RunResult r = run({QStringLiteral("info"), QString::fromStdString(fixtures::videoClip())});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    // The text stops at the decimal point, so whatever fraction of a second the encoder left in
    // the fixture is accepted.
    EXPECT_TRUE(r.out.contains(QStringLiteral("Duration: 00:00:02."))) << s(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Video: h264"))) << s(r.out);
    // Guards against carriage returns from the probe's text reaching the output, where they would
    // break a line-by-line reading.
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));

    const QString missing = home_.filePath(QStringLiteral("nothing-here.mp4"));
    const RunResult bad = run({QStringLiteral("info"), missing});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(missing)) << s(bad.err);
    // The message belongs on standard error alone; a script that reads standard output must not
    // take it for a description.
    EXPECT_TRUE(bad.out.isEmpty());
}

// After the probe's text: the tracks by the numbers the track options take, the chapters and the tags.
TEST_F(CliRun, InfoListsTracksChaptersAndTags) {
    const QString mkv = QString::fromStdString(fixtures::multiTrackMkv());
    const QString mp3 = QString::fromStdString(fixtures::coverMp3());
    const RunResult r = run({QStringLiteral("info"), mkv, mp3});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    // A blank line separates the files, so exactly two parts also proves that no listing has a
    // blank line inside it.
    const QStringList files = r.out.split(QStringLiteral("\n\n"));
    ASSERT_EQ(files.size(), 2) << s(r.out);
    // The probe's own lines stay first.
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("File Name: ") + mkv + QLatin1Char('\n'))) << s(files[0]);
    // The block opens with the end of the probe's last stream line, so the "Tracks:" heading has
    // to follow it directly, and the sections must come in this order with nothing between them.
    // The split above removed both newlines of the blank line, so the newline after the title here
    // also needs a further line of the same file behind it.
    const QString listing = QStringLiteral("Stream #0:3: Subtitle: subrip,\n"
                                           "Tracks:\n"
                                           "  0: video h264, 320x240\n"
                                           "  1: audio aac, 2 channels, 48000 Hz, eng, \"English\", default\n"
                                           "  2: audio aac, 2 channels, 48000 Hz, ger, \"Deutsch\"\n"
                                           "  3: subtitle subrip (text), eng\n"
                                           "Chapters:\n"
                                           "  1: 00:00:00.000 - 00:00:01.500 \"Opening\"\n"
                                           "  2: 00:00:01.500 - 00:00:03.000 \"Ending\"\n"
                                           "Tags:\n"
                                           "  title: Tracks Test\n");
    EXPECT_TRUE(files[0].contains(listing)) << s(files[0]);

    // The cover picture is numbered like any other track, but is named "cover art" and not video,
    // and it has no frame rate or language to show.
    EXPECT_TRUE(files[1].contains(QStringLiteral("Tracks:\n"
                                                 "  0: audio mp3, 2 channels, 44100 Hz, 128 kb/s\n"
                                                 "  1: cover art png, 64x64\n"
                                                 "Tags:\n"
                                                 "  title: Cover Song\n"
                                                 "  artist: Quorvel Band\n"
                                                 "  album: Test Album\n")))
        << s(files[1]);
    // No chapters, no heading.
    EXPECT_FALSE(files[1].contains(QStringLiteral("Chapters:")));
}

// A title or tag that holds line breaks and direction marks cannot make a line of its own.
TEST_F(CliRun, InfoEscapesWhatCouldForgeALine) {
    // The track title carries a line break followed by "  9:", the very shape of a track line, and
    // the comment holds a carriage return, a line break, a heading, a tab and U+202E, which
    // reverses the direction of displayed text. In the C++ literal the "!" also ends the hex
    // escape, as it is not a hex digit.
    const QString forged = QString::fromStdString(fixtures::make(
        "forged-title.mkv", "-i " + fixtures::quote(fixtures::multiTrackMkv()) +
                                " -map 0 -c copy -metadata:s:a:0 " +
                                fixtures::quote("title=Good\n  9: audio aac, forged") + " -metadata " +
                                fixtures::quote("comment=x\r\nTags:\t\xE2\x80\xAE!")));
    const RunResult r = run({QStringLiteral("info"), forged});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    // The line break has to come out as a backslash and an "n", leaving the whole title inside the
    // quotes of track 1. The first audio track is number 1 because the video track is 0.
    EXPECT_TRUE(r.out.contains(QStringLiteral(
        "\n  1: audio aac, 2 channels, 48000 Hz, eng, \"Good\\n  9: audio aac, forged\", default\n")))
        << s(r.out);
    // An escaped value is printed in quotes, whereas a plain one such as "title: Tracks Test" in
    // the test above is not.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\n  COMMENT: \"x\\r\\nTags:\\t\\u202E!\"\n"))) << s(r.out);
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // Counts whole lines equal to "Tags:", so the real heading gives 1 and a heading that escaped
    // from the comment would make it 2.
    EXPECT_EQ(lines.count(QStringLiteral("Tags:")), 1);
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(QStringLiteral("  9:"))) << s(r.out);
    // The raw control characters must be gone from the whole output, not merely escaped in one of
    // the places where they appear.
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));
    EXPECT_FALSE(r.out.contains(QChar(0x202E)));
}

// File names are bytes: one that is not UTF-8, one FFmpeg would take for a protocol, one holding a line
// break. Each names its own file, and the lines that name them cannot be forged.
TEST_F(CliRun, NamesAreFilesWhateverTheyHold) {
    // Paths are kept as std::string here because the single byte E9 is not valid UTF-8 and would
    // be lost on a trip through QString.
    const std::string home = s(home_.path());
    for (const char* name : {"cache:clip.mp4", "caf\xE9.mp4", "a\nb.mp4"})
        std::filesystem::copy_file(fixtures::videoClip(), home + "/" + name);

    // The name is given relative to the working directory: with a folder in front, "cache:" would
    // no longer stand at the start, where FFmpeg looks for a protocol. The "--" ends the options.
    const RunResult info =
        run({QStringLiteral("info"), QStringLiteral("--"), QStringLiteral("cache:clip.mp4")});
    EXPECT_EQ(info.exitCode, 0) << s(info.err);
    EXPECT_TRUE(info.out.startsWith(QStringLiteral("File Name: cache:clip.mp4\nFile Size: "))) << s(info.out);

    // Through the shell, which passes the bytes QProcess cannot.
    ASSERT_TRUE(QDir().mkpath(out()));
    QProcess p;
    p.setWorkingDirectory(home_.path());
    // For "sh -c" the argument after the script becomes $0, so exe() is what exec runs, and since
    // exec replaces the shell, the exit code below is the program's own. printf turns the octal
    // \351 into the byte E9 (3*64 + 5*8 + 1 = 233), and the double quotes keep the line break in
    // the second name from splitting it into two arguments.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec \"$0\" convert -p 'MP4 H.264 Video' -o out \"$(printf 'caf\\351.mp4')\" "
                            "\"$(printf 'a\\nb.mp4')\""),
             exe()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString said = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << s(QString::fromUtf8(p.readAllStandardError()));
    EXPECT_TRUE(said.contains(QStringLiteral("\"caf\\xE9.mp4\" -> \""))) << s(said);
    EXPECT_TRUE(said.contains(QStringLiteral("\"a\\nb.mp4\" -> \""))) << s(said);
    // A line break printed raw from the second name would raise this count above 2.
    EXPECT_EQ(said.count(QLatin1Char('\n')), 2) << "one line each: " << s(said);
    // Escaping concerns the printed lines only: on disk the outputs keep the source's raw bytes,
    // with "_(new)" put before the extension.
    for (const char* name : {"caf\xE9_(new).mp4", "a\nb_(new).mp4"}) {
        const std::string written = home + "/out/" + name;
        ASSERT_TRUE(std::filesystem::exists(written)) << name;
        EXPECT_EQ(fixtures::ffprobe(written).get("streams.stream.0.width"), "320") << name;
    }
}

// A 16:9 source into a 4:3 frame by profile name: black bars above and below, the clip's length, and the
// window's names for two outputs of the same source.
TEST_F(CliRun, ConvertsByNameWithSizeAndClipIntoNumberedNames) {
    // The picture has to be 320x180 with two seconds of length, as both the bar heights and the
    // clip times below are worked out from that.
    const QString wide = QString::fromStdString(
        fixtures::make("wide.mp4", "-f lavfi -i testsrc2=size=320x180:rate=25:duration=2 -f lavfi -i "
                                   "sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:v libx264 "
                                   "-preset ultrafast -pix_fmt yuv420p -c:a aac -shortest"));
    // The profile name is given in lower case while the catalogue has "MP4 H.264 Video", so this
    // also checks that the option ignores case. The same source appears twice to make the two
    // outputs compete for one name.
    const RunResult r =
        run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("mp4 h.264 video"),
             QStringLiteral("-o"), out(), QStringLiteral("--size"), QStringLiteral("320x240"),
             QStringLiteral("--clip"), QStringLiteral("00:00:00.500-00:00:01.500"), wide, wide});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    EXPECT_TRUE(r.out.contains(QStringLiteral(" -> %1\n").arg(outFile(QStringLiteral("wide_(new).mp4")))))
        << s(r.out);
    // Not a terminal: plain progress lines.
    EXPECT_TRUE(r.err.contains(QStringLiteral("[2/2] wide.mp4"))) << s(r.err);
    // The newline right after "left" shows that a progress line ends normally when standard error
    // is a pipe, instead of being redrawn in place.
    EXPECT_TRUE(r.err.contains(QStringLiteral("left\n"))) << s(r.err);

    for (const char* name : {"wide_(new).mp4", "wide_(new_1).mp4"}) {
        SCOPED_TRACE(name);
        const std::string path = s(outFile(QString::fromLatin1(name)));
        const fixtures::ProbeFacts f = fixtures::ffprobe(path);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.stream("video", "codec_name"), "h264");
        EXPECT_EQ(f.stream("audio", "codec_name"), "aac");
        EXPECT_EQ(f.stream("video", "width"), "320");
        EXPECT_EQ(f.stream("video", "height"), "240");
        // The clip runs from 0.5 s to 1.5 s, so 1.0 s is due; the tolerance leaves room for whole
        // frames and audio packets at the ends.
        EXPECT_NEAR(f.duration(), 1.0, 0.15);
        // 320 / (16/9) = 180 rows of picture: 30 black rows above and below.
        const std::string rgb = fixtures::firstFrameRgb(path);
        // This has to be asserted before rowMean indexes the buffer: 320 * 240 * 3 = 230400 bytes.
        ASSERT_EQ(rgb.size(), 320u * 240u * 3u);
        // The bars cover rows 0 to 29 and 210 to 239, so rows 4 and 235 lie inside them and row
        // 120 is in the middle of the picture. The limits of 20 and 40 leave room for black that
        // is not exactly 0 after encoding.
        EXPECT_LT(rowMean(rgb, 320, 4), 20.0);
        EXPECT_LT(rowMean(rgb, 320, 235), 20.0);
        EXPECT_GT(rowMean(rgb, 320, 120), 40.0);
    }
}

// The crop takes 30 rows off the top and the bottom of a 4:3 source, so the 4:3 frame needs bars again.
TEST_F(CliRun, CropMarginsShapeThePicture) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    // Here the options are written as one word with "=", where the test before gives the value as
    // a separate argument; both forms must work. The crop leaves 240 - 30 - 30 = 180 rows, which
    // makes the picture 16:9.
    const RunResult r =
        run({QStringLiteral("convert"), QStringLiteral("--profile=MP4 H.264 Video"), QStringLiteral("-o"),
             out(), QStringLiteral("--size=160x120"), QStringLiteral("--crop=0,30,0,30"),
             QStringLiteral("--clip=00:00:00-00:00:00.400"), clip});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const std::string path = s(outFile(QStringLiteral("clip_(new).mp4")));
    const fixtures::ProbeFacts f = fixtures::ffprobe(path);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.stream("video", "width"), "160");
    EXPECT_EQ(f.stream("video", "height"), "120");
    // 160 / (320/180) = 90 rows of picture: 14 black rows above and below.
    const std::string rgb = fixtures::firstFrameRgb(path);
    ASSERT_EQ(rgb.size(), 160u * 120u * 3u);
    // Row 3 lies well inside the upper bar and row 60 is the middle of the picture, so a rounding
    // of the bar height by a row or so does not matter.
    EXPECT_LT(rowMean(rgb, 160, 3), 20.0);
    EXPECT_GT(rowMean(rgb, 160, 60), 40.0);
}

// A sound-only profile by number, with its own channels and rate, into the program's output folder.
TEST_F(CliRun, ConvertsSoundByNumberIntoTheDefaultFolder) {
    // The number is looked up instead of being written down, so adding profiles to the catalogue
    // does not break the test. A name that is not found gives -1 and stops the test on the next
    // line.
    const int wav = profileNumber(QStringLiteral("WAV Audio"));
    ASSERT_GE(wav, 0);
    const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-p"), QString::number(wav),
                             QStringLiteral("--channels"), QStringLiteral("1"), QStringLiteral("--rate"),
                             QStringLiteral("22050"), QString::fromStdString(fixtures::audioOnly())});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    // Without "-o" the output goes to a folder named "Output" in the program's folder, which SetUp
    // does not create, so the program has to do it.
    const fixtures::ProbeFacts f =
        fixtures::ffprobe(s(home_.filePath(QStringLiteral("Output/tone_(new).wav"))));
    ASSERT_TRUE(f.ok) << s(r.err);
    EXPECT_EQ(f.get("format.format_name"), "wav");
    EXPECT_EQ(f.stream("audio", "channels"), "1");
    EXPECT_EQ(f.stream("audio", "sample_rate"), "22050");
    // A missing stream gives an empty string here, so this says that the file has no video stream
    // at all.
    EXPECT_TRUE(f.stream("video", "codec_name").empty());
    EXPECT_NEAR(f.duration(), 2.0, 0.1);
}

// Failures: the exit status, a message that names the cause, and no stray output.
TEST_F(CliRun, FailuresSayWhyAndLeaveNothingBehind) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    const QString tone = QString::fromStdString(fixtures::audioOnly());
    const QString mute = QString::fromStdString(fixtures::redVideo());
    const QString still =
        QString::fromStdString(fixtures::make("still.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"));
    // This file serves twice: as an input that nothing can decode and as an "output folder" that
    // is in fact a file.
    const QString text = home_.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, and so flushes it, before the program is started on it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a film\n");
    }
    // Exit status 2 goes with an unusable command line, such as an unknown profile or a clip that
    // ends before it starts; 1 goes with files that do not convert, such as a source without a
    // picture for a video profile.
    const struct {
        QStringList args;
        int exitCode;
        QString message;
        // The exact list of files that may remain in the output folder. It is empty except for the
        // run with one good source out of two, where the good one still has to be converted.
        QStringList outputs;
    } cases[] = {
        {{"convert", "-p", "No Such Profile", "-o", out(), clip}, 2, "unknown profile 'No Such Profile'", {}},
        {{"convert", "-p", "100000", "-o", out(), clip}, 2, "there is no profile number 100000", {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", home_.filePath("missing"), clip},
         2,
         "the output folder " + home_.filePath("missing") + " does not exist",
         {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", text, clip}, 2, "is not a folder", {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", out(), text}, 1, text, {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", out(), tone},
         1,
         "the profile 'MP4 H.264 Video' needs a video source",
         {}},
        {{"convert", "-p", "MP3 Audio", "-o", out(), "--size", "320x240", tone}, 2, "writes sound only", {}},
        {{"convert", "-p", "MP3 Audio", "-o", out(), "--quality", "23", tone},
         2,
         "--quality cannot apply",
         {}},
        {{"convert", "-p", "WMV Video", "-o", out(), "--quality", "23", clip},
         1,
         "The video encoder wmv2 has no constant quality mode; choose a bit rate",
         {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", out(), "--crop", "200,0,200,0", clip},
         1,
         "leaves nothing of the 320x240 picture",
         {}},
        {{"convert", "-p", "WAV Audio", "-o", out(), "--clip", "00:00:02-00:00:01", tone},
         2,
         "must end after it starts",
         {}},
        {{"convert", "-p", "WAV Audio", "-o", out(), text, tone},
         1,
         "1 of 2 files converted",
         {"tone_(new).wav"}},
        {{"convert", "-p", "WAV Audio", "-o", out(), "--clip", "00:00:05-00:00:06", tone},
         1,
         "after the end of the file",
         {}},
        {{"convert", "-p", "MP4 H.264 Video", "-o", out(), still}, 1, "is a still picture, not a video", {}},
        {{"convert", "-p", "MP3 Audio", "-o", out(), mute},
         1,
         "\"red.mp4\" has no sound to convert with an audio profile",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(c.args.join(' ')));
        // The folder is rebuilt for each case, so a leftover of one case is not charged to the
        // next and the numbering of names starts again at "_(new)".
        QDir(out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out()));
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.message)) << s(r.err);
        // Hidden files are listed too, because an unfinished output is kept under a name that
        // starts with a dot and would go unnoticed otherwise.
        EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), c.outputs);
    }
}

// Ctrl+C finishes the output being written and deletes the files reserved for the ones not started; a
// file that was there before is left alone, and the next run takes the names that were freed.
TEST_F(CliRun, InterruptKeepsAPlayablePartAndStopsTheQueue) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    {
        // This file occupies the second name the run would choose, so the three outputs have to be
        // clip_(new), clip_(new_2) and clip_(new_3). It shows that the clean-up after an interrupt
        // deletes only what the run itself reserved.
        QFile earlier(outFile(QStringLiteral("clip_(new_1).mkv")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("kept");
    }
    QProcess p;
    p.setWorkingDirectory(home_.path());
    p.start(exe(), {QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("HD MKV 1080p"),
                    QStringLiteral("-o"), out(), clip, clip, clip});
    ASSERT_TRUE(p.waitForStarted(10000));
    QString err;
    // Waits until the first file is being worked on. The check of the state ends the loop if the
    // program exits early, where it would spin for good otherwise. waitForReadyRead looks at
    // standard output, so its 100 ms limit is what brings the loop round to read standard error.
    while (!err.contains(QStringLiteral("[1/3] clip.mp4")) && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += QString::fromUtf8(p.readAllStandardError());
    }
    // The signal is sent with the system call because QProcess offers only terminate() and kill(),
    // which send SIGTERM and SIGKILL on Unix, not the SIGINT of Ctrl+C.
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += QString::fromUtf8(p.readAllStandardError());
    // A normal exit shows that the program handled the signal and ended by itself. The status 130
    // follows the shell convention of 128 plus the signal number, with SIGINT being 2.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(err.contains(QStringLiteral("interrupted; finishing the current output"))) << s(err);
    EXPECT_TRUE(err.contains(QStringLiteral("stopped; what was converted so far is in"))) << s(err);
    // Sorted by name because the lists are compared in order. The names reserved for the second
    // and third output must be gone, while the file from before stays.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files, QDir::Name),
              (QStringList{"clip_(new).mkv", "clip_(new_1).mkv"}));
    EXPECT_TRUE(fixtures::ffprobe(s(outFile(QStringLiteral("clip_(new).mkv")))).ok);
    // The name alone is not enough: the contents must still be the four bytes written before the
    // run.
    QFile earlier(outFile(QStringLiteral("clip_(new_1).mkv")));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(earlier.readAll(), QByteArray("kept"));

    const RunResult next = run({QStringLiteral("convert"), QStringLiteral("-p"),
                                QStringLiteral("HD MKV 1080p"), QStringLiteral("-o"), out(), clip});
    ASSERT_EQ(next.exitCode, 0) << s(next.err);
    // clip_(new) is taken by the partial output and clip_(new_1) by the earlier file, so the freed
    // clip_(new_2) is the first name left.
    EXPECT_TRUE(next.out.contains(outFile(QStringLiteral("clip_(new_2).mkv")))) << s(next.out);
}

// SIGHUP (the terminal closed) stops as Ctrl+C does; SIGKILL (or a second Ctrl+C) leaves only the hidden part
// being written, which the next run deletes. Neither leaves a file under an output's name that ffprobe
// rejects, nor an empty file for the outputs that were queued.
TEST_F(CliRun, HardStopsLeaveNoBrokenOrEmptyFileUnderAName) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    // The hidden name is a dot, the full output name, a number and ".quorvel-part". The
    // parentheses and dots are escaped since they have a meaning in a regular expression.
    const QRegularExpression part(QStringLiteral(R"(^\.clip_\(new\)\.mp4\.(\d+)\.quorvel-part$)"));
    // SIGHUP can be handled by the program, so it gets a chance to finish and tidy up. SIGKILL
    // cannot, so whatever is on disk at that moment is what remains.
    for (const int signal : {SIGHUP, SIGKILL}) {
        SCOPED_TRACE(signal);
        QDir(out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out()));
        QProcess p;
        p.setWorkingDirectory(home_.path());
        p.start(exe(), {QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("HD MP4 1080p"),
                        QStringLiteral("-o"), out(), clip, clip, clip});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Stopped once the first output holds something.
        const QRegularExpression started(QStringLiteral(R"(\[1/3\] clip\.mp4 +[1-9]\d*%)"));
        QString err;
        // The pattern wants a percentage that starts with 1 to 9, so "0%" does not end the wait
        // and the signal arrives only once the first output has made progress. If the program ends
        // early the state check leaves the loop.
        while (!started.match(err).hasMatch() && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), signal), 0);
        ASSERT_TRUE(p.waitForFinished(60000));
        err += QString::fromUtf8(p.readAllStandardError());
        // After SIGKILL the program can set no exit code and print no farewell, so these checks
        // apply to SIGHUP alone. The code is 130 here too, not 129 as the number of SIGHUP would
        // suggest.
        if (signal == SIGHUP) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 130);
            EXPECT_TRUE(err.contains(QStringLiteral("interrupted; finishing the current output"))) << s(err);
        }
        QStringList hidden;
        // Sorts the remains into two groups: hidden names are collected for the checks after the
        // loop, and a visible file has to be complete enough for ffprobe, whichever signal was
        // sent.
        for (const QFileInfo& f : QDir(out()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (f.fileName().startsWith(QLatin1Char('.'))) {
                hidden << f.fileName();
                continue;
            }
            EXPECT_GT(f.size(), 0) << s(f.fileName());
            EXPECT_TRUE(fixtures::ffprobe(s(f.filePath())).ok) << s(f.fileName());
        }
        // After SIGHUP the unfinished output has been completed and given its proper name, so one
        // visible file and no hidden one remain.
        if (signal == SIGHUP) {
            EXPECT_TRUE(hidden.isEmpty()) << s(hidden.join(' '));
            EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList{"clip_(new).mp4"});
            continue;
        }
        // One hidden part, not three: the outputs still in the queue must leave no trace. The
        // assertion also guards the use of hidden[0].
        ASSERT_EQ(hidden.size(), 1);
        EXPECT_TRUE(part.match(hidden[0]).hasMatch()) << s(hidden[0]);

        // The next run deletes it, and leaves nothing hidden of its own.
        const RunResult next = run({QStringLiteral("convert"), QStringLiteral("-p"),
                                    QStringLiteral("MP3 Audio"), QStringLiteral("-o"), out(), clip});
        ASSERT_EQ(next.exitCode, 0) << s(next.err);
        // The next run uses another profile and so another extension, which shows that the
        // clean-up goes by the hidden part in the output folder and not by the name this run is
        // about to write.
        EXPECT_TRUE(next.err.contains(
            QStringLiteral("removed %1, left by a run that was killed").arg(outFile(hidden[0]))))
            << s(next.err);
        // Exact equality covers two things at once: the old part is gone, and the new output has
        // moved from its hidden name to its final one.
        EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip_(new).mp3"});
    }
}

// `quorvel-cli ... | true`: the closed standard output is said on standard error and the command fails, but
// the conversion itself is done.
TEST_F(CliRun, ClosedStandardOutputIsReportedAndFails) {
    QProcess p;
    p.setWorkingDirectory(home_.path());
    // This has to be bash, as PIPESTATUS does not exist in a plain POSIX shell. The pipeline's own
    // status is that of "true"; PIPESTATUS[0] gives the status of the program in front of it.
    // exe() becomes $0 and the remaining arguments become "$@".
    p.start(QStringLiteral("/bin/bash"),
            {QStringLiteral("-c"), QStringLiteral(R"("$0" "$@" | true; exit ${PIPESTATUS[0]})"), exe(),
             QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("MP3 Audio"),
             QStringLiteral("-o"), out(), QString::fromStdString(fixtures::videoClip())});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Exit code 1 shows that the program saw the failed write and carried on. Ended by SIGPIPE, it
    // would make bash report 128 + 13 = 141.
    EXPECT_EQ(p.exitCode(), 1) << s(err);
    EXPECT_TRUE(err.contains(QStringLiteral("quorvel-cli: cannot write to standard output: Broken pipe")))
        << s(err);
    // The output must be whole even though the line announcing it could not be written.
    EXPECT_TRUE(fixtures::ffprobe(s(outFile(QStringLiteral("clip_(new).mp3")))).ok);
}

// An audio profile on a picture without sound is refused before anything is converted, in words that
// say what is missing; the other file still converts.
TEST_F(CliRun, SoundlessSourceIsRefusedBeforeConverting) {
    const QString mute = QString::fromStdString(fixtures::redVideo());
    const QString tone = QString::fromStdString(fixtures::audioOnly());
    const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("MP3 Audio"),
                             QStringLiteral("-o"), out(), mute, tone});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("quorvel-cli: \"red.mp4\" has no sound to convert with an audio "
                                      "profile\n")))
        << s(r.err);
    // The progress counter runs over the files that were queued, so it says 1, while the closing
    // summary checked below counts both files given on the command line.
    EXPECT_TRUE(r.err.contains(QStringLiteral("[1/1] tone.mp3")))
        << "only the sound file is queued: " << s(r.err);
    // This is the wording for a failure found once a conversion is under way; its absence shows
    // that the source was refused before that.
    EXPECT_FALSE(r.err.contains(QStringLiteral("gives no stream"))) << s(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("1 of 2 files converted"))) << s(r.err);
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList{QStringLiteral("tone_(new).mp3")});
}

// The general profiles keep the source's size (after crop and turn) and its rate, a variable one with its own
// frame times; a quality reaches each encoder on its own scale, as the encoder's own note in the file says.
TEST_F(CliRun, KeepsTheSourcesSizeAndRateAndTakesAQuality) {
    // A source larger than the other fixtures, so that an output held to some fixed size of the
    // profile would show up in the width and height.
    const QString hd = QString::fromStdString(
        fixtures::make("hd720.mp4", "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=1 -c:v libx264 "
                                    "-preset ultrafast -pix_fmt yuv420p"));
    // 25 frames in the first second, then 10 a second.
    const QString variable = QString::fromStdString(fixtures::make(
        "variable.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -vf "
                        "\"setpts='if(lt(N,25),N/25,1+(N-25)/10)/TB'\" -fps_mode passthrough -c:v libx264 "
                        "-preset ultrafast -pix_fmt yuv420p"));
    const QString clip = QString::fromStdString(fixtures::videoClip());
    // The size expected for this clip in the table is the one after the turn has been applied.
    const QString turned = QString::fromStdString(fixtures::rotatedClip(90));
    // Each row is one conversion and what ffprobe must report for it. In the row that gives
    // "--size" and "--fps" twice, the later "original" has to undo the earlier 640x480 and 30.
    const struct {
        QStringList args;
        QString output;
        const char* size;
        const char* rate;
        // Text to look for in the output's bytes, or null where no quality is asked for. The H.264
        // rows expect the number unchanged, 18 as "crf=18.0", while 23 for H.265 becomes
        // "crf=28.0", because the two encoders place the same quality at different values.
        const char* encoderNote;
    } cases[] = {
        {{"-p", "MP4 H.264 Video", hd}, "hd720_(new).mp4", "1280x720", "25/1", nullptr},
        {{"-p", "MKV Video", "--crop", "0,30,0,30", clip}, "clip_(new).mkv", "320x180", "25/1", nullptr},
        {{"-p", "MP4 H.264 Video", turned}, "portrait-rotate90_(new).mp4", "160x96", "25/1", nullptr},
        {{"-p", "MP4 H.264 Video", "--size", "640x480", "--fps", "30", "--size", "original", "--fps",
          "original", clip},
         "clip_(new).mp4",
         "320x240",
         "25/1",
         nullptr},
        {{"-p", "MP4 H.264 Video", "--quality", "18", clip}, "clip_(new).mp4", "320x240", "25/1", "crf=18.0"},
        {{"-p", "MP4 H.264 Video", "--quality", "30", clip}, "clip_(new).mp4", "320x240", "25/1", "crf=30.0"},
        {{"-p", "H.265 MP4 Video", "--quality", "23", "--size", "160x120", "--fps", "15", clip},
         "clip_(new).mp4",
         "160x120",
         "15/1",
         "crf=28.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(c.args.join(' ')));
        QDir(out()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out()));
        // The common options come first and the row's own follow, ending with the source file.
        const RunResult r = run(QStringList{QStringLiteral("convert"), QStringLiteral("-o"), out()} + c.args);
        ASSERT_EQ(r.exitCode, 0) << s(r.err);
        const std::string path = s(outFile(c.output));
        const fixtures::ProbeFacts f = fixtures::ffprobe(path);
        ASSERT_TRUE(f.ok);
        EXPECT_EQ(f.stream("video", "width") + "x" + f.stream("video", "height"), c.size);
        // ffprobe gives rates as fractions, so "25/1" is compared as text and a rate that is only
        // close to 25 does not pass.
        EXPECT_EQ(f.stream("video", "r_frame_rate"), c.rate);
        // The x264 and x265 encoders write their settings as readable text into the video stream,
        // so a search through the raw bytes of the file finds the value that was really used.
        if (c.encoderNote) {
            QFile file(QString::fromStdString(path));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().contains(c.encoderNote));
        }
    }

    // The variable rate keeps every frame at its own time.
    QDir(out()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(out()));
    const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-o"), out(), QStringLiteral("-p"),
                             QStringLiteral("MP4 H.264 Video"), variable});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const fixtures::PacketTimes source = fixtures::packetTimes(s(variable), "v");
    const fixtures::PacketTimes converted =
        fixtures::packetTimes(s(outFile(QStringLiteral("variable_(new).mp4"))), "v");
    // Two seconds at 25 frames a second make 50 frames; setpts changes only their times and
    // "passthrough" keeps any from being dropped or repeated.
    EXPECT_EQ(source.count, 50);
    // Frames 0 to 24 are 0.04 s apart, and from frame 25 on the step is 0.1 s. This makes sure
    // that the source really has a variable rate before the output is compared with it.
    EXPECT_GT(source.maxStep, 0.09) << "the steps grow from 0.04 s";
    EXPECT_EQ(converted.count, source.count);
    // An output forced to a constant rate would show another frame count or a different largest
    // step. The 2 ms allow for containers that round times differently.
    EXPECT_NEAR(converted.maxStep, source.maxStep, 0.002);
    // The last frame, number 49, stands at 1 + (49 - 25) / 10 = 3.4 s and lasts about 0.1 s, which
    // gives 3.5 s.
    EXPECT_NEAR(fixtures::ffprobe(s(outFile(QStringLiteral("variable_(new).mp4")))).duration(), 3.5, 0.15);
}

// Run under de_DE.UTF-8, whose numbers have a decimal comma, a rate of 29.97 fps and the automatic aspect
// still reach the converter as the program wrote them.
TEST_F(CliRun, ConvertsUnderACommaLocale) {
    fixtures::CommaLocale locale;
    // GTEST_SKIP leaves the test at once and reports it as skipped with the reason, so a machine
    // without such a locale does not count as a failure.
    if (!locale.active())
        GTEST_SKIP() << "no comma-decimal locale: " << locale.why();
    // The locale's variables are laid over a copy of the system environment, so the program still
    // finds everything else it needs there. Only the started program gets this copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : locale.environment())
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    const RunResult r =
        run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("--fps"),
             QStringLiteral("29.97"), QStringLiteral("--size"), QStringLiteral("640x480"),
             QStringLiteral("-o"), out(), QString::fromStdString(fixtures::videoClip())},
            env);
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const fixtures::ProbeFacts f = fixtures::ffprobe(s(outFile(QStringLiteral("clip_(new).mp4"))));
    ASSERT_TRUE(f.ok);
    // 30000/1001 is the exact form of 29.97. A number read by C functions under a comma locale
    // would stop at the point and give 29.
    EXPECT_EQ(f.stream("video", "r_frame_rate"), "30000/1001");
    // 640 by 480 is 4:3; an aspect value garbled by a decimal comma would show up here.
    EXPECT_EQ(f.stream("video", "display_aspect_ratio"), "4:3");
}

// Two sources of different size, frame rate, sample rate and channel count join into one output that plays
// through; the pieces are gone afterwards.
TEST_F(CliRun, MergeJoinsTheFilesInOrderIntoOneOutput) {
    const QString a = QString::fromStdString(
        fixtures::make("join_a.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                                     "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v libx264 "
                                     "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
    const QString b = QString::fromStdString(
        fixtures::make("join_b.mkv", "-f lavfi -i testsrc2=size=176x144:rate=30:duration=1.5 -f lavfi -i "
                                     "sine=frequency=660:sample_rate=22050:duration=1.5 -ac 1 -c:v mpeg4 "
                                     "-c:a libmp3lame"));
    // Apart from joining, this checks that "--name" replaces the source's name as the base of the
    // output, with "_(new)" still added.
    const RunResult r = run({QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("mp4 h.264 video"),
                             QStringLiteral("-o"), out(), QStringLiteral("--size"), QStringLiteral("160x120"),
                             QStringLiteral("--name"), QStringLiteral("both"), a, b});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const QString joined = outFile(QStringLiteral("both_(new).mp4"));
    EXPECT_TRUE(r.out.contains(QStringLiteral(" -> %1\n").arg(joined))) << s(r.out);
    // The total of 3 is made up of the two pieces and the joining step.
    EXPECT_TRUE(r.err.contains(QStringLiteral("[3/3] both_(new).mp4")))
        << "one bar over both stages: " << s(r.err);
    EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList{QStringLiteral("both_(new).mp4")});
    // A folder that does not exist also lists as empty, so it makes no difference whether the
    // program removes "Merge" itself or just the files in it.
    EXPECT_TRUE(QDir(home_.filePath(QStringLiteral("Merge"))).entryList(QDir::Files).isEmpty())
        << "the pieces are deleted";

    const fixtures::ProbeFacts f = fixtures::ffprobe(s(joined));
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.stream("video", "width"), "160");
    // 1 s and 1.5 s make 2.5 s. The tolerance is about one frame at 29.97 fps, 0.033 s, plus 0.03
    // s, which makes 0.063 s.
    EXPECT_NEAR(f.duration(), 2.5, 1.0 / 29.97 + 0.03);
    for (const char* stream : {"v", "a"}) {
        const fixtures::PacketTimes t = fixtures::packetTimes(s(joined), stream);
        EXPECT_GT(t.count, 20) << stream;
        // Packets that share a time at the join would mean that the second piece was not moved far
        // enough along.
        EXPECT_TRUE(t.distinct) << stream;
        // A step between packets may be at most twice the longest packet. With packets of 0.04 s a
        // step of 0.08 s passes, whereas a hole of 0.1 s at the join fails. The tiny addend
        // absorbs rounding in the floating-point numbers.
        EXPECT_LE(t.maxStep, 2 * t.maxDuration + 1e-6) << stream << ": a gap at the join";
    }
    EXPECT_TRUE(fixtures::decodesCleanly(s(joined)));

    const RunResult missing =
        run({QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("1"), QStringLiteral("-o"), out(),
             a, home_.filePath(QStringLiteral("nothing.mp4"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("nothing.mp4"))) << s(missing.err);
    // The count is still 1 because of the first merge's output, which this test leaves in the
    // folder.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 1) << "nothing more was written";
}

// A size limit holds for a converted file and for a merge of two; a limit too small for the sound is refused.
TEST_F(CliRun, MaxSizeKeepsEveryOutputUnderItsLimit) {
    // The noise over the picture makes it costly to encode, so the size limit is what decides the
    // size of the output and not how simple the picture is.
    const QString a = QString::fromStdString(fixtures::make(
        "fit_a.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4,noise=alls=20:allf=t "
                     "-f lavfi -i anoisesrc=d=4:c=pink:a=0.02 -c:v libx264 -preset ultrafast "
                     "-crf 18 -c:a flac -shortest"));
    const QString b = QString::fromStdString(fixtures::make(
        "fit_b.mkv", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=3,noise=alls=20:allf=t "
                     "-f lavfi -i sine=d=3 -c:v libx264 -preset ultrafast -crf 18 -c:a flac "
                     "-shortest"));
    // The suffixes count in thousands, not in steps of 1024: "400k" is 400000 bytes and "0.6M" is
    // 600000.
    const struct {
        QStringList args;
        int64_t limit;
    } cases[] = {
        {{QStringLiteral("convert"), QStringLiteral("--max-size"), QStringLiteral("400k"),
          QStringLiteral("--normalize"), a},
         400000},
        {{QStringLiteral("merge"), QStringLiteral("--max-size"), QStringLiteral("0.6M"), a, b}, 600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(c.args.join(QLatin1Char(' '))));
        QDir(out()).removeRecursively();
        QDir().mkpath(out());
        // The command has to stay in front, so the common options are put between it and the rest
        // of the row, giving for instance: convert -p 0 -o out --max-size 400k --normalize
        // fit_a.mkv.
        const RunResult r = run(QStringList{c.args.front(), QStringLiteral("-p"), QStringLiteral("0"),
                                            QStringLiteral("-o"), out()} +
                                c.args.mid(1));
        ASSERT_EQ(r.exitCode, 0) << s(r.err);
        // A limit on size has to switch on encoding in two passes, and the progress text is where
        // that shows.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Pass 2 of 2"))) << s(r.err);
        const QStringList files = QDir(out()).entryList(QDir::Files);
        ASSERT_EQ(files.size(), 1);
        const int64_t size = QFileInfo(outFile(files.front())).size();
        // The size has to lie between 80 and 100 percent of the limit, so 320000 to 400000 bytes
        // for the first row. The lower bound catches an output that keeps the limit only by
        // wasting quality.
        EXPECT_LE(size, c.limit);
        EXPECT_GE(size, c.limit * 8 / 10);
        EXPECT_TRUE(fixtures::decodesCleanly(s(outFile(files.front()))));
    }
    // 20000 bytes over 4 s leave 40 kb/s for picture and sound together. The program has to refuse
    // and name a limit that would work, with status 1 because the answer depends on the source.
    const RunResult small =
        run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("0"), QStringLiteral("-o"),
             out(), QStringLiteral("--max-size"), QStringLiteral("20k"), a});
    EXPECT_EQ(small.exitCode, 1);
    EXPECT_TRUE(small.err.contains(QStringLiteral("The smallest limit that can work is"))) << s(small.err);
    // A value that is no size at all is an error of the command line, hence status 2.
    const RunResult bad = run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("0"),
                               QStringLiteral("--max-size"), QStringLiteral("big"), a});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--max-size wants"))) << s(bad.err);
}

// FILE@START-END joins that part of the file; a file whose own name ends so is joined whole.
TEST_F(CliRun, MergeCutsAFileToItsOwnClip) {
    const QString a = QString::fromStdString(
        fixtures::make("join_a.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i "
                                     "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v libx264 "
                                     "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
    // The name itself ends like a clip of half a second and has no ordinary extension. As a file
    // of this very name exists, the ending must not be read as a cut.
    const QString b = home_.filePath(QStringLiteral("b@00:00:00.000-00:00:00.500"));
    ASSERT_TRUE(QFile::copy(
        QString::fromStdString(fixtures::make(
            "join_b.mkv",
            "-f lavfi -i testsrc2=size=176x144:rate=30:duration=1.5 -f lavfi -i "
            "sine=frequency=660:sample_rate=22050:duration=1.5 -ac 1 -c:v mpeg4 -c:a libmp3lame")),
        b));
    const RunResult r = run({QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("MP4 H.264 Video"),
                             QStringLiteral("-o"), out(), QStringLiteral("--size"), QStringLiteral("160x120"),
                             QStringLiteral("--name"), QStringLiteral("cut"),
                             a + QStringLiteral("@00:00:00.500-00:00:01.000"), b});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const fixtures::ProbeFacts f = fixtures::ffprobe(s(outFile(QStringLiteral("cut_(new).mp4"))));
    ASSERT_TRUE(f.ok);
    // 0.5 s of the first file and all 1.5 s of the second. Had the second name been read as a
    // clip, the sum would be 0.5 + 0.5 = 1.0 s, far outside the tolerance.
    EXPECT_NEAR(f.duration(), 0.5 + 1.5, 0.1);

    // The first file lasts 1 s, so a clip starting at 5 s has nothing to give. The good second
    // file does not save the merge.
    const RunResult late =
        run({QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("1"), QStringLiteral("-o"), out(),
             a + QStringLiteral("@00:00:05.000-00:00:06.000"), b});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(
        late.err.contains(QStringLiteral("the clip starts at 00:00:05.000, after the end of the file")))
        << s(late.err);
}

// A file cut off after its index: what is there converts, and the run says the source ended early; a whole
// file converted beside it gets no such note.
TEST_F(CliRun, CutOffSourceConvertsWhatIsThereAndSaysSo) {
    // "+faststart" moves the index to the front of the file. With the index at the end, cutting
    // the file would remove it and nothing could be opened at all.
    const std::string whole =
        fixtures::make("front-index.mp4", "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx264 "
                                          "-preset ultrafast -pix_fmt yuv420p -movflags +faststart");
    // Keeps the first 40 percent of the bytes: the index, which still promises two seconds, and
    // only the beginning of the frames it lists.
    const QString cut = QString::fromStdString(fixtures::makeBytes("cut-front-index.mp4", [&] {
        const std::string all = fixtures::readBytes(whole);
        return all.substr(0, all.size() * 2 / 5);
    }));
    const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-p"),
                             QStringLiteral("MP4 H.264 Video"), QStringLiteral("-o"), out(),
                             QStringLiteral("--size=160x120"), cut, QString::fromStdString(whole)});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    // The whole file is converted in the same run, so exactly one note shows that the cut file got
    // it and the other did not. The run still counts as a success.
    EXPECT_EQ(r.err.count(QStringLiteral("the source ended at ")), 1) << s(r.err);
    EXPECT_TRUE(r.err.contains(QStringLiteral("of its stated 00:00:02.000"))) << s(r.err);
    const std::string converted = s(outFile(QStringLiteral("cut-front-index_(new).mp4")));
    EXPECT_TRUE(fixtures::decodesCleanly(converted));
    const double seconds = fixtures::ffprobe(converted).duration();
    // The bounds are wide because 40 percent of the bytes does not mean 40 percent of the time;
    // frames differ in size and the index takes its share.
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 1.5);
    EXPECT_NEAR(fixtures::ffprobe(s(outFile(QStringLiteral("front-index_(new).mp4")))).duration(), 2.0, 0.1);
}

// Whether a file cannot be opened or a piece fails to convert, nothing is joined and nothing is left.
TEST_F(CliRun, MergeWithABadFileJoinsNothing) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    const QString notes = notMedia();
    ASSERT_FALSE(notes.isEmpty());
    // This clip passes the opening checks and fails only during its conversion, unlike the text
    // file, which is refused at once. The two are expected to give different messages.
    const QString wrong = QString::fromStdString(fixtures::wrongCodecClip());
    const QString still =
        QString::fromStdString(fixtures::make("still.png", "-f lavfi -i color=c=red:size=64x48 -frames:v 1"));
    // Bad files are tried in both positions, since a failure in the second piece leaves a finished
    // first piece behind that has to be deleted as well.
    const struct {
        QStringList files;
        const char* said;
    } cases[] = {
        {{clip, notes}, "notes.mp4"},
        {{notes, clip}, "notes.mp4"},
        {{clip, wrong}, "not every file converted; nothing was merged"},
        {{wrong, clip}, "not every file converted; nothing was merged"},
        {{clip, still}, "is a still picture, not a video or sound file"},
    };
    for (const auto& c : cases) {
        // "-v" is needed for the last check in the loop, which looks for a line that only the
        // verbose mode prints.
        const RunResult r =
            run(QStringList{QStringLiteral("merge"), QStringLiteral("-v"), QStringLiteral("-p"),
                            QStringLiteral("MP4 H.264 Video"), QStringLiteral("-o"), out(),
                            QStringLiteral("--name"), QStringLiteral("joined")} +
                c.files);
        const std::string what = s(c.files.join(QLatin1Char(' ')));
        EXPECT_EQ(r.exitCode, 1) << what << "\n" << s(r.err);
        EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << what << "\n" << s(r.err);
        // The folder is not rebuilt between the cases, as each must leave it empty; a leftover
        // would fail the cases after it too.
        EXPECT_EQ(QDir(out()).entryList(QDir::Files), QStringList()) << what;
        EXPECT_EQ(QDir(home_.filePath(QStringLiteral("Merge"))).entryList(QDir::Files), QStringList())
            << what << ": the pieces are deleted";
        // Tasks are counted from 0, so "Task 1" is the second piece. This can be asked only where
        // the first file is the failing one.
        if (c.files.front() == wrong) {
            EXPECT_FALSE(r.err.contains(QLatin1String("Task 1 configuration")))
                << what << ": the piece after a failed one is not converted\n"
                << s(r.err);
        }
    }
}

// The key of the nth stream of a kind in ffprobe's facts, e.g. nthStream(f, "audio", 1) + ".codec_name".
std::string nthStream(const fixtures::ProbeFacts& f, const std::string& type, int n) {
    // n is lowered only when the type matches, as && skips the right side otherwise. For the types
    // video, audio, audio and n = 1, stream 1 lowers n to 0 and stream 2 is the answer. The search
    // covers the first 16 streams.
    for (int i = 0; i < 16; ++i)
        if (f.get("streams.stream." + std::to_string(i) + ".codec_type") == type && n-- == 0)
            return "streams.stream." + std::to_string(i);
    // Not an empty string, so that a key built from it, such as "none.codec_name", matches no fact
    // and reads as empty.
    return "none";
}

// Runs one source with two audio tracks, subtitles, chapters and tags through several containers
// and checks what each can hold, both by its labels and by the sound itself.
TEST_F(CliRun, EveryTrackOfTheSourceReachesTheOutputItCanGoInto) {
    const QString source = QString::fromStdString(fixtures::multiTrackMkv());
    const struct {
        QString profile;
        QStringList options;
        // The folder is not cleared between the cases, so names depend on their order: the second
        // MKV conversion has to become "_(new_1)" because the first one took the plain name.
        QString output;
        int audio;
        // The expected codec differs by container because the text is converted to the form each
        // one can hold: subrip for MKV, mov_text for MP4, webvtt for WebM.
        const char* subtitle; // "" for none
        bool chapters;
    } cases[] = {
        {QStringLiteral("MKV Video"), {}, QStringLiteral("multi-track_(new).mkv"), 2, "subrip", true},
        {QStringLiteral("MP4 H.264 Video"), {}, QStringLiteral("multi-track_(new).mp4"), 2, "mov_text", true},
        {QStringLiteral("WebM VP8 Video"), {}, QStringLiteral("multi-track_(new).webm"), 2, "webvtt", true},
        {QStringLiteral("MKV Video"),
         {QStringLiteral("--audio"), QStringLiteral("lang:ger"), QStringLiteral("--subtitles"),
          QStringLiteral("none"), QStringLiteral("--no-chapters")},
         QStringLiteral("multi-track_(new_1).mkv"),
         1,
         "",
         false},
        {QStringLiteral("AVI Xvid Video"), {}, QStringLiteral("multi-track_(new).avi"), 1, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(s(c.profile + QLatin1Char(' ') + c.options.join(QLatin1Char(' '))));
        const RunResult r = run(QStringList{QStringLiteral("convert"), QStringLiteral("-p"), c.profile,
                                            QStringLiteral("-o"), out()} +
                                c.options + QStringList{source});
        ASSERT_EQ(r.exitCode, 0) << s(r.err);
        const std::string file = s(outFile(c.output));
        const fixtures::ProbeFacts f = fixtures::ffprobe(file);
        ASSERT_TRUE(f.ok) << file;
        const bool german = c.options.contains(QStringLiteral("lang:ger"));
        // AVI keeps no languages.
        if (!c.output.endsWith(QLatin1String(".avi"))) {
            EXPECT_EQ(f.get(nthStream(f, "audio", 0) + ".tags.language"), german ? "ger" : "eng");
        }
        // The English track holds a tone of 440 Hz and the German one 880 Hz, so this proves which
        // sound was taken even if its label were wrong or, as in AVI, missing.
        EXPECT_NEAR(fixtures::toneFrequency(file, 0), german ? 880 : 440, 20);
        if (c.audio == 2) {
            EXPECT_EQ(f.get(nthStream(f, "audio", 1) + ".tags.language"), "ger");
            EXPECT_NEAR(fixtures::toneFrequency(file, 1), 880, 20);
        } else {
            EXPECT_EQ(nthStream(f, "audio", 1), "none");
        }
        // Where no subtitle is expected, nthStream gives "none", the looked-up fact is empty and
        // equals the "" of the row.
        EXPECT_EQ(f.get(nthStream(f, "subtitle", 0) + ".codec_name"), c.subtitle);
        if (*c.subtitle) {
            EXPECT_EQ(f.get(nthStream(f, "subtitle", 0) + ".tags.language"), "eng");
        }
        // Chapters are counted from 0 in these keys, so number 1 is the second of the two,
        // "Ending". Without chapters the fact is empty.
        EXPECT_EQ(f.get("chapters.chapter.1.tags.title"), c.chapters ? "Ending" : "");
        if (c.profile == QLatin1String("MKV Video")) {
            EXPECT_EQ(f.get("format.tags.title"), "Tracks Test");
        }
    }
}

// The value 3 for "--burn" is the number that the info command prints for the subtitle track of
// this file.
TEST_F(CliRun, BurnedSubtitlesShowInThePicture) {
    const RunResult r =
        run({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("MP4 H.264 Video"),
             QStringLiteral("-o"), out(), QStringLiteral("--burn"), QStringLiteral("3"),
             QString::fromStdString(fixtures::multiTrackMkv())});
    ASSERT_EQ(r.exitCode, 0) << s(r.err);
    const std::string file = s(outFile(QStringLiteral("multi-track_(new).mp4")));
    const fixtures::ProbeFacts f = fixtures::ffprobe(file);
    // Burned text is part of the picture, so it must not be carried along as a selectable track as
    // well.
    EXPECT_EQ(nthStream(f, "subtitle", 0), "none");
    // The two moments are chosen so that the subtitle is on screen at 1.5 s and over at 2.5 s.
    // Comparing them shows that the bright pixels come from the text and not from the film.
    const fixtures::Picture shown = fixtures::frameAt(file, 1.5);
    const fixtures::Picture gone = fixtures::frameAt(file, 2.5);
    ASSERT_FALSE(shown.empty());
    EXPECT_GT(fixtures::brightPixels(shown, shown.height / 2), 50);
    EXPECT_EQ(fixtures::brightPixels(gone, gone.height / 2), 0);
}

TEST_F(CliRun, SoundOutputsKeepTheCoverAndTheTags) {
    for (const QString& profile : {QStringLiteral("MP3 Audio"), QStringLiteral("M4A Audio")}) {
        SCOPED_TRACE(s(profile));
        const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-p"), profile,
                                 QStringLiteral("-o"), out(), QString::fromStdString(fixtures::coverMp3())});
        ASSERT_EQ(r.exitCode, 0) << s(r.err);
    }
    for (const char* name : {"cover_(new).mp3", "cover_(new).m4a"}) {
        SCOPED_TRACE(name);
        const fixtures::ProbeFacts f = fixtures::ffprobe(s(outFile(QString::fromLatin1(name))));
        // A cover is stored as a video stream with the attached_pic flag. Without the flag players
        // would take it for a film of a single frame.
        EXPECT_EQ(f.get(nthStream(f, "video", 0) + ".disposition.attached_pic"), "1");
        EXPECT_EQ(f.get("format.tags.title"), "Cover Song");
        EXPECT_EQ(f.get("format.tags.artist"), "Quorvel Band");
        EXPECT_EQ(f.get("format.tags.album"), "Test Album");
    }
}

TEST_F(CliRun, BadCommandLinesPointToTheHelp) {
    // No arguments at all is a mistake with status 2 and a hint on standard error, while asking
    // for help is a success whose text goes to standard output.
    const RunResult none = run({});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(none.err.contains(QStringLiteral("Try 'quorvel-cli --help'"))) << s(none.err);

    const RunResult help = run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("quorvel-cli convert -p PROFILE"))) << s(help.out);
}

} // namespace

int main(int argc, char** argv) {
    // Qt expects an application object to exist before QProcess is used, so it is created ahead of
    // the tests and lives until they are done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Tests defined below this function run too, since the TEST_F macros register them during
    // static initialisation, before main is entered.
    return RUN_ALL_TESTS();
}

namespace {

// The events of a --json run, one object per line.
std::vector<QJsonObject> jsonEvents(const QString& out) {
    // A line that is not a JSON object is recorded as a failure but still adds an empty object, so
    // the number of events stays equal to the number of lines.
    std::vector<QJsonObject> events;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        EXPECT_TRUE(doc.isObject()) << s(line);
        events.push_back(doc.object());
    }
    return events;
}

} // namespace

TEST_F(CliRun, OutputModesPrintWhatTheyPromise) {
    const QString clip = QString::fromStdString(fixtures::videoClip());
    const QString notes = notMedia();
    ASSERT_FALSE(notes.isEmpty());
    const QStringList files{clip, notes};
    // Runs the same two files, one good and one unreadable, in the given output mode. The folder
    // is rebuilt first so that the good file gets the same output name each time and the texts of
    // the modes can be compared.
    auto convert = [&](const QString& mode) {
        QDir(out()).removeRecursively();
        EXPECT_TRUE(QDir().mkpath(out()));
        QStringList args{QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("MP4 H.264 Video"),
                         QStringLiteral("-o"), out()};
        // An empty mode must be left out, or the program would receive an empty argument in
        // addition to the two files.
        if (!mode.isEmpty())
            args << mode;
        return run(args + files);
    };
    const QString written = outFile(QStringLiteral("clip_(new).mp4"));

    const RunResult normal = convert({});
    EXPECT_EQ(normal.exitCode, 1);
    // Compares the whole of standard output: one line for the converted file and nothing about the
    // other, which is reported on standard error.
    EXPECT_EQ(normal.out, clip + QStringLiteral(" -> ") + written + QLatin1Char('\n'));
    // The unreadable file is turned down before the queue is built, hence 1 of 1 here and "1 of 2"
    // in the summary.
    EXPECT_TRUE(normal.err.contains(QStringLiteral("[1/1] clip.mp4"))) << s(normal.err);
    EXPECT_TRUE(normal.err.contains(QStringLiteral("1 of 2 files converted"))) << s(normal.err);
    EXPECT_FALSE(normal.err.contains(QStringLiteral("configuration"))) << s(normal.err);
    // Not a terminal: a line every tenth, not every percent.
    EXPECT_LE(normal.err.count(QStringLiteral("[1/1]")), 11) << s(normal.err);

    const RunResult verbose = convert(QStringLiteral("-v"));
    // The extra text of the verbose mode goes to standard error alone, so a script reading
    // standard output sees no difference.
    EXPECT_EQ(verbose.out, normal.out);
    EXPECT_TRUE(verbose.err.contains(QStringLiteral("Task 0 configuration:\n  input 1/1: ") + clip))
        << s(verbose.err);

    const RunResult quiet = convert(QStringLiteral("-q"));
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_TRUE(quiet.out.isEmpty()) << s(quiet.out);
    // The program's own error, beside what the media libraries say about the file.
    const QStringList errors = quiet.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .filter(QRegularExpression(QStringLiteral("^quorvel-cli: ")));
    // Quiet still means that errors are told: one line of the program's own, naming the file that
    // failed. The assertion guards errors[0] below.
    ASSERT_EQ(errors.size(), 1) << s(quiet.err);
    EXPECT_TRUE(errors[0].contains(notes)) << s(quiet.err);
    EXPECT_FALSE(quiet.err.contains(QStringLiteral("[1/1]")) ||
                 quiet.err.contains(QStringLiteral("converted")))
        << s(quiet.err);
    EXPECT_TRUE(QFileInfo::exists(written)) << "quiet, not idle";

    const RunResult json = convert(QStringLiteral("--json"));
    EXPECT_EQ(json.exitCode, 1);
    const std::vector<QJsonObject> events = jsonEvents(json.out);
    ASSERT_GE(events.size(), 5u) << s(json.out);
    // Collects the kinds of event in order, with repeats in a row counted once. For example
    // failed, started, progress, progress, done, summary gives the five kinds compared below,
    // however many progress events the machine's speed produces.
    QStringList kinds;
    for (const QJsonObject& e : events)
        if (kinds.isEmpty() || kinds.back() != e.value("event").toString())
            kinds << e.value("event").toString();
    EXPECT_EQ(kinds, (QStringList{"failed", "started", "progress", "done", "summary"})) << s(json.out);
    // The unreadable file is reported before any conversion starts, so its event comes first.
    EXPECT_EQ(events.front().value("input").toString(), notes);
    const auto done = std::find_if(events.begin(), events.end(),
                                   [](const QJsonObject& e) { return e.value("event") == "done"; });
    // Checked before the iterator is used, as a run without a "done" event would leave it at the
    // end.
    ASSERT_NE(done, events.end());
    EXPECT_EQ(done->value("input").toString(), clip);
    EXPECT_EQ(done->value("output").toString(), written);
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(events.back().value("converted").toInt(), 1);
    EXPECT_EQ(events.back().value("failed").toInt(), 1);
    for (const QJsonObject& e : events) {
        if (e.value("event") == "progress") {
            EXPECT_TRUE(e.value("percent").toInt() >= 0 && e.value("percent").toInt() <= 100);
        }
    }
}

TEST_F(CliRun, BashCompletesCommandsOptionsAndProfileNames) {
    // The completion runs the program named on the line to list the profiles.
    auto complete = [&](const QStringList& words) {
        QProcess bash;
        // Single quotes keep a word with spaces or backslashes together, as bash would hand it to
        // the completion. A word given here must not contain a single quote itself.
        QStringList quoted;
        for (const QString& w : words)
            quoted << QLatin1Char('\'') + w + QLatin1Char('\'');
        // Word 0 is the program, so the index of the word being completed equals the number of
        // words after it: for convert, -p and "MP4 H" it is 3. The three texts are filled in by
        // one arg() call, so a percent sign inside one of them is not taken for a placeholder; the
        // second call then fills %4. An empty reply prints one blank line, which the split drops.
        const QString script =
            QStringLiteral("source '%1'; COMP_WORDS=('%2' %3); COMP_CWORD=%4; _quorvel_cli; "
                           "printf '%s\\n' \"${COMPREPLY[@]}\"")
                .arg(QStringLiteral(QUORVEL_COMPLETION), exe(), quoted.join(QLatin1Char(' ')))
                .arg(words.size());
        bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        EXPECT_TRUE(bash.waitForFinished(30000));
        return QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    EXPECT_EQ(complete({QStringLiteral("con")}), QStringList{QStringLiteral("convert")});
    // The equality is exact and in order, so another option starting with "--no-" has to be added
    // here as well.
    EXPECT_EQ(complete({QStringLiteral("convert"), QStringLiteral("--no-")}),
              (QStringList{QStringLiteral("--no-chapters"), QStringLiteral("--no-tags")}));
    EXPECT_TRUE(complete({QStringLiteral("merge"), QStringLiteral("--")}).contains(QStringLiteral("--name")));
    EXPECT_EQ(complete({QStringLiteral("convert"), QStringLiteral("--jobs"), QStringLiteral("a")}),
              QStringList{QStringLiteral("auto")});
    // Merge takes its cuts with each file as FILE@START-END, so the clip option of convert must
    // not be offered for it.
    EXPECT_FALSE(
        complete({QStringLiteral("merge"), QStringLiteral("--")}).contains(QStringLiteral("--clip")));
    const QStringList names =
        complete({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("MP4 H")});
    // Names come back with their spaces escaped by backslashes, as the shell would otherwise split
    // the completed name into several arguments.
    EXPECT_TRUE(names.contains(QStringLiteral("MP4\\ H.264\\ Video"))) << s(names.join('|'));
    for (const QString& n : names)
        EXPECT_TRUE(n.startsWith(QStringLiteral("MP4\\ H"))) << s(n);
    // What has been typed may itself hold escaped spaces from an earlier completion, and it still
    // has to match the profile's plain name.
    EXPECT_EQ(
        complete({QStringLiteral("convert"), QStringLiteral("--profile"), QStringLiteral("MP4\\ H.264\\ V")}),
        QStringList{QStringLiteral("MP4\\ H.264\\ Video")});
}

// Files converted at once keep the names a run of one at a time gives them, each reported once.
TEST_F(CliRun, SimultaneousFilesKeepTheirOrderAndNames) {
    const QString shortClip = QString::fromStdString(
        fixtures::make("same_1s.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i "
                                      "sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:v libx264 "
                                      "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
    const QString longClip = QString::fromStdString(
        fixtures::make("same_3s.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 -f lavfi -i "
                                      "sine=frequency=440:sample_rate=44100:duration=3 -ac 2 -c:v libx264 "
                                      "-preset ultrafast -pix_fmt yuv420p -c:a aac"));
    // Two files of one name, from two folders, and a third file.
    QDir home(home_.path());
    // Two folders are needed to have two sources with the same file name, which then compete for
    // one output name.
    ASSERT_TRUE(home.mkpath(QStringLiteral("a")) && home.mkpath(QStringLiteral("b")));
    const QString first = home_.filePath(QStringLiteral("a/clip.mp4"));
    const QString second = home_.filePath(QStringLiteral("b/clip.mp4"));
    // The first source gets the long clip and the second the short one, so with two jobs the
    // second is likely to finish first. Names given out in order of completion would then be
    // swapped, and the lengths checked below would tell.
    ASSERT_TRUE(QFile::copy(longClip, first));
    ASSERT_TRUE(QFile::copy(shortClip, second));
    for (const char* jobs : {"2", "auto"}) {
        SCOPED_TRACE(jobs);
        QDir(out()).removeRecursively();
        ASSERT_TRUE(home.mkdir(QStringLiteral("out")));
        const RunResult r = run({QStringLiteral("convert"), QStringLiteral("-j"), QLatin1String(jobs),
                                 QStringLiteral("--json"), QStringLiteral("-p"), QStringLiteral("mp4 h.264 video"),
                                 QStringLiteral("-o"), out(), first, second, shortClip});
        ASSERT_EQ(r.exitCode, 0) << s(r.err);
        // The first file given takes the first name, though the shorter second one may finish before it.
        EXPECT_NEAR(fixtures::ffprobe(s(outFile(QStringLiteral("clip_(new).mp4")))).duration(), 3.0, 0.1);
        EXPECT_NEAR(fixtures::ffprobe(s(outFile(QStringLiteral("clip_(new_1).mp4")))).duration(), 1.0, 0.1);
        EXPECT_TRUE(fixtures::decodesCleanly(s(outFile(QStringLiteral("same_1s_(new).mp4")))));
        // Counts the events for each task number. Comparing whole maps catches a missing task, one
        // reported twice and a number outside 1 to 3. The order of the events is left open, since
        // it depends on which file finishes first.
        std::map<int, int> started, done;
        for (const QJsonObject& e : jsonEvents(r.out)) {
            if (e[QStringLiteral("event")] == QStringLiteral("started"))
                ++started[e[QStringLiteral("task")].toInt()];
            if (e[QStringLiteral("event")] == QStringLiteral("done"))
                ++done[e[QStringLiteral("task")].toInt()];
            if (e[QStringLiteral("event")] == QStringLiteral("summary")) {
                EXPECT_EQ(e[QStringLiteral("converted")].toInt(), 3);
            }
        }
        EXPECT_EQ(started, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
        EXPECT_EQ(done, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    }

    // A merge converts its pieces at once and joins them in the order given.
    const RunResult merged =
        run({QStringLiteral("merge"), QStringLiteral("-j2"), QStringLiteral("-p"), QStringLiteral("mp4 h.264 video"),
             QStringLiteral("-o"), out(), QStringLiteral("--name"), QStringLiteral("both"), first, second});
    // The merge writes into the folder the last round of the loop left behind; the name "both"
    // keeps it clear of the converted files there.
    ASSERT_EQ(merged.exitCode, 0) << s(merged.err);
    const std::string joined = s(outFile(QStringLiteral("both_(new).mp4")));
    // 3 s and 1 s make 4 s, so neither piece was lost or taken twice when the pieces were
    // converted at once.
    EXPECT_NEAR(fixtures::ffprobe(joined).duration(), 4.0, 0.15);
    EXPECT_TRUE(fixtures::decodesCleanly(joined));
    EXPECT_TRUE(QDir(home_.filePath(QStringLiteral("Merge"))).entryList(QDir::Files).isEmpty());
}
