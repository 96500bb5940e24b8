/*
 * Checks the way from command-line text to the job it changes, and the lines printed as progress.
 * Most tests are tables: a row holds an input with the expected values or a part of the expected
 * message, and one loop runs the rows. Where a job is needed, a helper builds a new one, so no
 * test depends on what another left behind. Several tests parse real arguments and apply the
 * result, and so cover both steps at once. Only the test of merge's own clips puts files on disk.
 */
#include "cli/CliOptions.h"
#include "cli/CliJob.h"
#include "cli/ProgressReport.h"
#include "jobs/OptionsBuilder.h"
#include "profiles/Catalogue.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures for the texts compared below.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using cli::Command;
using cli::CommandLine;

// Clip times are hours, minutes and seconds with up to three decimals, counted in microseconds:
// 01:02:03.004 is 3723 seconds and 4 milliseconds, so 3723004000. Hours may have three digits,
// while minutes and seconds must stay below 60. Spaces around the text are accepted; a missing
// part, a comma, a sign or a point with no digit after it is not.
TEST(ClipTime, ParsesTheClipTimeTextAndRefusesAnythingElse) {
    const struct {
        const char* text;
        int64_t us; // -1: refused
    } cases[] = {
        {"00:00:00", 0},
        {"00:00:00.000", 0},
        {"00:00:01.5", 1500000},
        {"00:00:01.25", 1250000},
        {"01:02:03.004", 3723004000},
        {"123:00:00.000", 123LL * 3600 * 1000000},
        {" 00:00:02.250 ", 2250000},
        {"", -1},
        {"00:01", -1},
        {"5", -1},
        {"00:60:00", -1},
        {"00:00:60.000", -1},
        {"00:00:01.2345", -1},
        {"00:00:01.", -1},
        {"00:00:01,5", -1},
        {"-1:00:00", -1},
        {"aa:bb:cc", -1},
        {"00:00:00:00", -1},
    };
    for (const auto& c : cases) {
        const auto t = cli::parseClipTime(QString::fromLatin1(c.text));
        // Zero is a valid time, so a refusal has to be an empty result and not 0. In the other
        // branch value_or(-1) turns a wrongly refused text into a plain mismatch instead of
        // reading an empty optional.
        if (c.us < 0)
            EXPECT_FALSE(t) << c.text;
        else
            EXPECT_EQ(t.value_or(-1), c.us) << c.text;
    }
}

// A row is either good or bad. A bad one may leave `check` as {}, because the loop calls it only
// when `error` is empty; a good one must supply it, since calling an empty std::function throws.
struct ParseCase {
    QStringList args;
    const char* error; // part of the expected message; empty when the line is good
    std::function<void(const CommandLine&)> check;
};

// Each row is a whole argument list without the program's name. Bad rows give only as much of the
// message as tells the refusal apart from others, so the rest of the wording may change without
// breaking them.
TEST(CommandLineParser, TableOfGoodAndBadLines) {
    const ParseCase cases[] = {
        {{"--help"}, "", [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Help); }},
        {{"convert", "-p", "1", "--help"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Help); }},
        {{"profiles"}, "", [](const CommandLine& l) { EXPECT_EQ(l.command, Command::Profiles); }},
        {{"info", "a.mp4", "b.mkv"},
         "",
         [](const CommandLine& l) {
             // The names after the command are kept in the order they were typed.
             EXPECT_EQ(l.command, Command::Info);
             EXPECT_EQ(l.infoFiles, QStringList({"a.mp4", "b.mkv"}));
         }},
        {{"convert", "-p", "MP4 H.264 Video", "a.mp4"},
         "",
         [](const CommandLine& l) {
             EXPECT_EQ(l.command, Command::Convert);
             const cli::ConvertRequest& r = l.convert;
             EXPECT_EQ(r.profile, "MP4 H.264 Video");
             EXPECT_EQ(r.files, QStringList({"a.mp4"}));
             // Options that are left out keep values no option can set: a width of 0, since --size
             // 0x0 is refused, and a volume of -1, since 0 is a volume one may ask for. Clip and
             // crop are optionals and stay empty.
             EXPECT_TRUE(r.outputDir.isEmpty());
             EXPECT_EQ(r.width, 0);
             EXPECT_EQ(r.volume, -1);
             EXPECT_FALSE(r.clip);
             EXPECT_FALSE(r.crop);
         }},
        {{"convert",     "a.mp4",
          "--profile=7", "-o",
          "out dir",     "--size",
          "640x360",     "--vbitrate",
          "800",         "--abitrate=96",
          "--fps",       "29.97",
          "--aspect",    "16:9",
          "--channels",  "1",
          "--rate",      "22050",
          "--volume",    "128",
          "--clip",      "00:00:01.000-00:00:02.5",
          "--crop",      "0,10,4,12",
          "b.mp4"},
         "",
         [](const CommandLine& l) {
             // This line mixes both spellings, "--profile=7" and "-o" with its value in the next
             // argument, and has a file before and after the options. Both files must end up in
             // the list, in that order.
             const cli::ConvertRequest& r = l.convert;
             EXPECT_EQ(r.profile, "7");
             EXPECT_EQ(r.outputDir, "out dir");
             EXPECT_EQ(r.width, 640);
             EXPECT_EQ(r.height, 360);
             // Bit rates are typed in thousands and kept in bits per second: 800 becomes 800000
             // and 96 becomes 96000.
             EXPECT_EQ(r.videoBitrate, 800000);
             EXPECT_EQ(r.audioBitrate, 96000);
             EXPECT_DOUBLE_EQ(r.frameRate, 29.97);
             EXPECT_EQ(r.aspect, "16:9");
             EXPECT_EQ(r.channels, 1);
             EXPECT_EQ(r.sampleRate, 22050);
             EXPECT_EQ(r.volume, 128);
             // An ASSERT, because the lines after it read through the optional. The times are in
             // microseconds, so 00:00:02.5 is 2500000.
             ASSERT_TRUE(r.clip);
             EXPECT_EQ(r.clip->start, 1000000);
             EXPECT_EQ(r.clip->end, 2500000);
             ASSERT_TRUE(r.crop);
             // The four numbers of "0,10,4,12" are taken as left, top, right and bottom. Four
             // different values make a swapped pair show up.
             EXPECT_EQ(r.crop->left, 0);
             EXPECT_EQ(r.crop->top, 10);
             EXPECT_EQ(r.crop->right, 4);
             EXPECT_EQ(r.crop->bottom, 12);
             EXPECT_EQ(r.files, QStringList({"a.mp4", "b.mp4"}));
         }},
        {{"convert", "-p", "1", "--aspect", "AUTO", "--volume", "0", "--", "-odd.mp4"},
         "",
         [](const CommandLine& l) {
             // The word is accepted in any case but stored in one spelling. The "--" before the
             // last argument ends the options; without it "-odd.mp4" would begin like one.
             EXPECT_EQ(l.convert.aspect, "Auto");
             // Zero was asked for here and must stay distinct from the -1 of a volume that was not
             // given.
             EXPECT_EQ(l.convert.volume, 0);
             EXPECT_EQ(l.convert.files, QStringList({"-odd.mp4"}));
         }},
        {{"merge", "-p", "1", "--name", "Holiday", "--size", "320x240", "a.mp4", "b.mkv"},
         "",
         [](const CommandLine& l) {
             // merge fills the same request as convert and adds the name of the merged file, so
             // the shared options are checked through l.convert here too.
             EXPECT_EQ(l.command, Command::Merge);
             EXPECT_EQ(l.convert.mergeName, "Holiday");
             EXPECT_EQ(l.convert.width, 320);
             EXPECT_EQ(l.convert.files, QStringList({"a.mp4", "b.mkv"}));
         }},
        {{"convert", "-p", "1", "--size", "Original", "--fps", "original", "--quality", "23", "a"},
         "",
         [](const CommandLine& l) {
             // "original" sets a flag of its own and leaves the number at 0. Code that reads the
             // request therefore has to look at the flag, since a 0 alone also means that the
             // option was not given.
             const cli::ConvertRequest& r = l.convert;
             EXPECT_TRUE(r.originalSize);
             EXPECT_TRUE(r.originalRate);
             EXPECT_EQ(r.width, 0);
             EXPECT_DOUBLE_EQ(r.frameRate, 0);
             EXPECT_EQ(r.quality, 23);
         }},
        {{"convert", "-p", "1", "--size", "original", "--size", "320x240", "a"},
         "",
         [](const CommandLine& l) {
             // The later number has to clear the flag set by the earlier "original" as well as set
             // the width; otherwise the request would ask for both.
             EXPECT_FALSE(l.convert.originalSize) << "the last --size counts";
             EXPECT_EQ(l.convert.width, 320);
         }},
        {{"convert", "-p", "1", "--quality", "0", "a"}, "--quality wants a number from 1 to 51", {}},
        {{"convert", "-p", "1", "--quality", "52", "a"}, "--quality wants a number from 1 to 51", {}},
        {{"convert", "-p", "1", "--quality", "high", "a"}, "--quality wants a number from 1 to 51", {}},
        {{"convert", "-p", "1", "--quality", "23", "--vbitrate", "800", "a"},
         "--quality and --vbitrate exclude each other",
         {}},
        {{"convert", "-p", "1", "--size", "source", "a"}, "--size wants 'original' or WIDTHxHEIGHT", {}},
        {{"convert", "-p", "1", "--fps", "keep", "a"}, "--fps wants 'original' or frames per second", {}},
        {{"merge", "-p", "1", "a.mp4"}, "merge needs at least two input files", {}},
        {{"merge", "a.mp4", "b.mp4"}, "merge needs a profile", {}},
        {{"merge", "-p", "1", "--clip", "00:00:01-00:00:02", "a", "b"}, "merge takes no --clip", {}},
        {{"merge", "-p", "1", "--crop", "1,2,3,4", "a", "b"}, "merge takes no --crop", {}},
        {{"merge", "-p", "1", "--name", "x/y", "a", "b"}, "without a folder", {}},
        {{"convert", "-p", "1", "--name", "x", "a"}, "unknown option '--name' for convert", {}},
        {{}, "no command", {}},
        {{"transcode"}, "unknown command 'transcode'", {}},
        {{"profiles", "x"}, "no arguments", {}},
        {{"info"}, "needs a file", {}},
        {{"convert", "a.mp4"}, "needs a profile", {}},
        {{"convert", "-p", "1"}, "at least one input file", {}},
        {{"convert", "a.mp4", "-p"}, "-p needs a value", {}},
        {{"convert", "-p", "1", "--bogus", "a"}, "unknown option '--bogus'", {}},
        {{"convert", "-p", "1", "--size", "641x480", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--size", "0x0", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--size", "640*480", "a"}, "--size wants", {}},
        {{"convert", "-p", "1", "--vbitrate", "fast", "a"}, "--vbitrate wants", {}},
        {{"convert", "-p", "1", "--abitrate", "-5", "a"}, "--abitrate wants", {}},
        {{"convert", "-p", "1", "--fps", "0", "a"}, "--fps wants", {}},
        {{"convert", "-p", "1", "--aspect", "4:0", "a"}, "--aspect wants", {}},
        {{"convert", "-p", "1", "--channels", "0", "a"}, "--channels wants", {}},
        {{"convert", "-p", "1", "--rate", "44.1", "a"}, "--rate wants", {}},
        {{"convert", "-p", "1", "--volume", "256", "a"}, "--volume wants", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01", "a"}, "--clip wants START-END", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01-00:61:00", "a"}, "'00:61:00' is no clip time", {}},
        {{"convert", "-p", "1", "--clip", "00:00:02.000-00:00:01.000", "a"}, "must end after it starts", {}},
        {{"convert", "-p", "1", "--clip", "00:00:01-00:00:01", "a"}, "must end after it starts", {}},
        {{"convert", "-p", "1", "--crop", "1,2,3", "a"}, "--crop wants", {}},
        {{"convert", "-p", "1", "a"},
         "",
         [](const CommandLine& l) {
             // Without a track option the three picks are empty optionals. That is not the same as
             // a pick of "none", which is a choice and is checked further down.
             const cli::ConvertRequest& r = l.convert;
             EXPECT_FALSE(r.audio || r.subtitles || r.burn || r.noChapters || r.noTags);
         }},
        {{"convert", "-p", "1", "--audio", "2,1", "--subtitles=lang:ENG,pt-BR", "--burn", "4",
          "--no-chapters", "--no-tags", "a"},
         "",
         [](const CommandLine& l) {
             const cli::ConvertRequest& r = l.convert;
             // The picks are read through their optionals below, so all three must be there before
             // the test goes on.
             ASSERT_TRUE(r.audio && r.subtitles && r.burn);
             EXPECT_EQ(r.audio->kind, cli::TrackPick::Kind::Numbers);
             // The order typed is kept, because it becomes the order of the tracks: "2,1" must not
             // be sorted to 1, 2.
             EXPECT_EQ(r.audio->numbers, QList<int>({2, 1}));
             EXPECT_EQ(r.subtitles->kind, cli::TrackPick::Kind::Languages);
             // Languages are stored in lower case. That is also why "lang:eng,ENG" is refused
             // further down as the same language twice.
             EXPECT_EQ(r.subtitles->languages, QStringList({"eng", "pt-br"}));
             EXPECT_EQ(r.burn->numbers, QList<int>({4}));
             EXPECT_TRUE(r.noChapters && r.noTags);
         }},
        {{"merge", "-p", "1", "--audio", "ALL", "--subtitles", "none", "--burn", "lang:ger", "a", "b"},
         "",
         [](const CommandLine& l) {
             const cli::ConvertRequest& r = l.convert;
             // "none" also gives a pick that is present, with a kind of its own, so this holds for
             // --subtitles although it asks for no track.
             ASSERT_TRUE(r.audio && r.subtitles && r.burn);
             EXPECT_EQ(r.audio->kind, cli::TrackPick::Kind::All);
             EXPECT_EQ(r.subtitles->kind, cli::TrackPick::Kind::None);
             EXPECT_EQ(r.burn->kind, cli::TrackPick::Kind::Languages);
             EXPECT_EQ(r.burn->languages, QStringList({"ger"}));
         }},
        {{"convert", "-p", "1", "--audio", "first", "a"},
         "--audio wants all, none, audio stream numbers (e.g. 1,2) or languages (e.g. lang:eng,ger), not "
         "'first'",
         {}},
        {{"convert", "-p", "1", "--audio", "1,,2", "a"}, "--audio wants", {}},
        {{"convert", "-p", "1", "--audio", "lang:", "a"}, "--audio wants", {}},
        {{"convert", "-p", "1", "--audio", "lang:english", "a"}, "--audio wants", {}},
        {{"convert", "-p", "1", "--audio", "1,2,1", "a"}, "--audio names stream 1 twice", {}},
        {{"convert", "-p", "1", "--subtitles", "lang:eng,ENG", "a"},
         "--subtitles names the language 'eng' twice",
         {}},
        {{"convert", "-p", "1", "--subtitles", "-3", "a"}, "--subtitles wants", {}},
        {{"convert", "-p", "1", "--burn", "3,4", "a"}, "--burn wants one subtitle stream number", {}},
        {{"convert", "-p", "1", "--burn", "all", "a"}, "--burn wants one subtitle stream number", {}},
        {{"convert", "-p", "1", "--burn", "lang:eng,ger", "a"}, "--burn wants", {}},
        {{"convert", "-p", "1", "--no-tags=yes", "a"}, "--no-tags takes no value", {}},
        {{"convert", "-p", "1", "-q", "-v", "a"}, "choose one of -v, -q and --json", {}},
        {{"convert", "-p", "1", "--json", "--quiet", "a"}, "choose one of -v, -q and --json", {}},
        {{"convert", "-p", "1", "--json=1", "a"}, "--json takes no value", {}},
        {{"convert", "-p", "1", "a", "--audio"}, "option --audio needs a value", {}},
        {{"convert", "-p", "1", "--max-size", "25M", "--normalize", "a"},
         "",
         [](const CommandLine& l) {
             // The units are decimal: 25M is 25 times 1000000 bytes, not 25 times 1048576.
             EXPECT_EQ(l.convert.maxSize, 25000000);
             EXPECT_TRUE(l.convert.normalize);
         }},
        {{"convert", "-p", "1", "--max-size=700k", "a"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.convert.maxSize, 700000); }},
        {{"convert", "-p", "1", "--max-size", "25MiB", "a"},
         "--max-size wants a size of at least 1k, such as 25M, 8.5M or 700k (k, M, G: 1000, 1000000, "
         "1000000000 bytes), not '25MiB'",
         {}},
        {{"convert", "-p", "1", "--max-size", "-5M", "a"}, "--max-size wants", {}},
        {{"convert", "-p", "1", "--normalize=yes", "a"}, "--normalize takes no value", {}},
        {{"convert", "-p", "1", "a"}, "", [](const CommandLine& l) { EXPECT_EQ(l.convert.simultaneous, 1); }},
        {{"convert", "-p", "1", "-j", "3", "a"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.convert.simultaneous, 3); }},
        {{"convert", "-p", "1", "-j4", "a"}, "", [](const CommandLine& l) { EXPECT_EQ(l.convert.simultaneous, 4); }},
        {{"merge", "-p", "1", "--jobs=auto", "a", "b"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.convert.simultaneous, 0); }},
        {{"convert", "-p", "1", "-jauto", "a"},
         "",
         [](const CommandLine& l) { EXPECT_EQ(l.convert.simultaneous, 0); }},
        {{"convert", "-p", "1", "-j", "0", "a"},
         "-j wants a number of files to convert at once from 1 to 64, or auto, not '0'",
         {}},
        {{"convert", "-p", "1", "-j", "65", "a"}, "-j wants a number", {}},
        {{"convert", "-p", "1", "--jobs", "many", "a"}, "-j wants a number", {}},
        {{"convert", "-p", "1", "a", "-j"}, "option -j needs a value", {}},
        {{"convert", "-p", "1", "--normalize", "--volume", "200", "a"},
         "--normalize sets the volume itself; leave out --volume",
         {}},
    };
    for (const ParseCase& c : cases) {
        // Adds the row's arguments to a failure message; without them the lines below would not
        // tell which row of the table failed.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const cli::ParseOutcome o = cli::parseCommandLine(c.args);
        // Tests the first character, so an empty string marks a good line. The message is searched
        // for the expected part, not compared as a whole.
        if (*c.error) {
            EXPECT_FALSE(o.ok());
            EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.error))) << o.error.toStdString();
        } else {
            // Stops the whole test at a good line that was refused, since its check would then
            // read a request that was not filled. Rows after it do not run until that one passes.
            ASSERT_TRUE(o.ok()) << o.error.toStdString();
            c.check(o.line);
        }
    }
}

// k, M and G stand for 1000, 1000000 and 1000000000 in either case, with an optional B and a space
// before the unit. The least size is 1000 bytes, so 999 and 0.5k, which is 500, are refused. So
// are binary units such as MiB, a decimal comma, a unit without a number and a unit beyond G.
TEST(ByteSize, DecimalUnitsAndNothingElse) {
    const struct {
        const char* text;
        int64_t bytes; // -1: refused
    } cases[] = {
        {"25M", 25000000},  {"8.5M", 8500000},   {"700k", 700000},     {"700K", 700000},
        {"1G", 1000000000}, {"2gb", 2000000000}, {"1500000", 1500000}, {"25 MB", 25000000},
        {"999", -1},        {"0.5k", -1},        {"25MiB", -1},        {"M", -1},
        {"", -1},           {"2,5M", -1},        {"25T", -1},
    };
    for (const auto& c : cases) {
        const auto bytes = cli::parseByteSize(QString::fromLatin1(c.text));
        // As with the clip times, a negative expectation stands for a refusal, and a good text
        // that is refused shows up as -1.
        if (c.bytes < 0)
            EXPECT_FALSE(bytes) << c.text;
        else
            EXPECT_EQ(bytes.value_or(-1), c.bytes) << c.text;
    }
}

// merge's FILE@START-END: a clip only when the text after the last '@' reads as one and no file has the
// whole name; after a file that is there, an '@' that does not read as a clip is refused.
TEST(CommandLineParser, MergeFilesMayCarryTheirOwnClip) {
    // The rule depends on which files exist, so real ones are made. The folder and its contents
    // are deleted when `dir` goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString x = dir.filePath(QStringLiteral("x.mp4"));
    const QString odd = dir.filePath(QStringLiteral("odd@00:00:01-00:00:02"));
    const QString mail = dir.filePath(QStringLiteral("mail@home.mp4"));
    // Empty files will do, because only their names matter here. Opening for writing creates each
    // one, and the destructor of `f` closes it at the end of the turn.
    for (const QString& path : {x, odd, mail}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // An empty optional for the rows whose argument is a file without a clip.
    const std::optional<cli::ClipRange> whole;
    const struct {
        QString arg;
        const char* error;
        QString file;
        std::optional<cli::ClipRange> clip;
    } cases[] = {
        {x + QStringLiteral("@00:00:01-00:00:02.5"), "", x, cli::ClipRange{1000000, 2500000}},
        {QStringLiteral("gone.mp4@00:01:00.000-00:01:30.000"), "", QStringLiteral("gone.mp4"),
         cli::ClipRange{60000000, 90000000}},
        {x, "", x, whole},
        {odd, "", odd, whole},
        {mail, "", mail, whole},
        {QStringLiteral("gone@home.mp4"), "", QStringLiteral("gone@home.mp4"), whole},
        {x + QStringLiteral("@1-2"), "x.mp4: '1' is no clip time", {}, whole},
        {x + QStringLiteral("@00:00:01"), "x.mp4: the clip after '@' wants START-END", {}, whole},
        {x + QStringLiteral("@00:00:02-00:00:01"), "x.mp4: the clip must end after it starts", {}, whole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg.toStdString());
        // merge wants at least two inputs, so the plain file `x` follows the argument under test.
        // It also shows that a clip stays with its own file.
        const cli::ParseOutcome o = cli::parseCommandLine(
            {QStringLiteral("merge"), QStringLiteral("-p"), QStringLiteral("1"), c.arg, x});
        if (*c.error) {
            EXPECT_TRUE(o.error.contains(QString::fromUtf8(c.error))) << o.error.toStdString();
            // A refused line has no request worth checking, so the rest of the turn is for good
            // rows only.
            continue;
        }
        ASSERT_TRUE(o.ok()) << o.error.toStdString();
        const cli::ConvertRequest& r = o.line.convert;
        EXPECT_EQ(r.files, QStringList({c.file, x}));
        // fileClips runs parallel to files, with one entry per input even where there is no clip.
        // The size is asserted before both entries are read by index.
        ASSERT_EQ(r.fileClips.size(), 2u);
        EXPECT_EQ(r.fileClips[0].has_value(), c.clip.has_value());
        // The line above has already reported a clip that is missing or unexpected; this test only
        // keeps the next two lines from reading an empty optional.
        if (c.clip && r.fileClips[0]) {
            EXPECT_EQ(r.fileClips[0]->start, c.clip->start);
            EXPECT_EQ(r.fileClips[0]->end, c.clip->end);
        }
        // The second input was given without a clip and must not take over the one of the first.
        EXPECT_FALSE(r.fileClips[1]);
    }
    // convert takes its files as they are.
    const cli::ParseOutcome convert =
        cli::parseCommandLine({QStringLiteral("convert"), QStringLiteral("-p"), QStringLiteral("1"),
                               x + QStringLiteral("@00:00:01-00:00:02")});
    ASSERT_TRUE(convert.ok());
    // The same text that merge splits is kept whole by convert, where a clip is asked for with
    // --clip.
    EXPECT_EQ(convert.line.convert.files, QStringList{x + QStringLiteral("@00:00:01-00:00:02")});
}

// A text may be a profile's number, counted from 0, or its whole name, with case and surrounding
// spaces ignored. Part of a name selects nothing, but the error lists the names that contain it,
// as "MP4" shows with profiles 0 and 4.
TEST(ProfileLookup, NumberOrWholeNameInAnyCase) {
    profiles::Catalogue catalogue;
    std::vector<TFormat> records(5);
    // "Twin" and "twin" differ only in case, so a lookup that ignores case finds two profiles and
    // must report both numbers, 2 and 3, instead of choosing one. The position in this array is
    // the number the rows expect.
    const char* names[] = {"MP4 H.264 Video", "MP3 Audio", "Twin", "twin", "MP4 MPEG-4 Video"};
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Name = QString::fromLatin1(names[i]);
    catalogue.setBuiltIn(records);

    const struct {
        const char* text;
        int index;
        const char* error;
    } cases[] = {
        {"1", 1, ""},
        {"4", 4, ""},
        {"mp3 audio", 1, ""},
        {"  MP4 H.264 VIDEO ", 0, ""},
        {"5", -1, "no profile number 5; the profiles are numbered 0 to 4"},
        {"Twin", -1, "ambiguous: profiles 2, 3 carry it"},
        {"MP4", -1,
         "unknown profile 'MP4'; names containing it: 'MP4 H.264 Video' (0), 'MP4 MPEG-4 Video' (4)"},
        {"Opus", -1, "unknown profile 'Opus'; 'quorvel-cli profiles' lists them all"},
    };
    for (const auto& c : cases) {
        const cli::ProfileMatch m = cli::findProfile(catalogue, QString::fromLatin1(c.text));
        EXPECT_EQ(m.index, c.index) << c.text;
        // Every text contains the empty string, so this line proves nothing for the good rows. The
        // check after it does: the error has to be empty exactly when an index was found.
        EXPECT_TRUE(m.error.contains(QString::fromLatin1(c.error)))
            << c.text << ": " << m.error.toStdString();
        EXPECT_EQ(m.error.isEmpty(), c.index >= 0) << c.text;
    }
}

// The source is 320x240 and the output 640x480, so a crop measured against the wrong one gives
// visibly different numbers. Duration is in microseconds, two seconds here, and a clip has to
// start before it. Tests change the copy they get, which leaves other tests alone.
TTree videoJob() {
    TTree job;
    job.FileName = QStringLiteral("/media/in/holiday.mp4");
    job.OutputBaseName = job.FileName;
    job.HasVideo = job.HasAudio = true;
    job.SourceWidth = 320;
    job.SourceHeight = 240;
    job.Duration = 2000000;
    job.Volume = -1;
    job.ProfileName = QStringLiteral("MP4 H.264 Video");
    job.Extension = QStringLiteral(".mp4");
    job.Width = 640;
    job.Height = 480;
    job.Video_Bitrate = 1500000;
    job.Audio_Bitrate = 128000;
    job.Sample_Rate = 44100;
    job.Channels = 2;
    job.Frame_Rate = 29.97;
    return job;
}

// The request counts the crop as margins from each side, while the job keeps the edges of the
// remaining rectangle in source pixels. The first half checks that conversion and the second the
// way back, so an error in one direction cannot hide behind the other.
TEST(RequestOnJob, CropMarginsBecomeTheKeptRectangleTheBuilderTurnsBackIntoMargins) {
    cli::ConvertRequest request;
    request.crop = cli::CropMargins{10, 20, 30, 40};
    TTree job = videoJob();
    QString error;
    ASSERT_TRUE(cli::applyRequest(job, request, &error)) << error.toStdString();
    EXPECT_TRUE(job.CropOn);
    EXPECT_EQ(job.CropLeft, 10);
    EXPECT_EQ(job.CropTop, 20);
    // Right and bottom are positions, not margins or sizes: 320 - 30 = 290 and 240 - 40 = 200.
    EXPECT_EQ(job.CropRight, 290);
    EXPECT_EQ(job.CropBottom, 200);

    jobs::BuildSettings settings;
    // The folder does not have to exist for this test, which compares just the path and the option
    // text that are built.
    settings.outputFolder = QStringLiteral("/nonexistent-out");
    const auto out = jobs::BuildOutputOptions(job, settings);
    ASSERT_TRUE(out);
    // The margins of the request are back: 320 - 290 = 30 on the right and 240 - 200 = 40 at the
    // bottom. The text is compared whole, so the order of the lines and their CRLF endings count
    // too.
    EXPECT_EQ(out->options.ExtraOptionsText,
              "croptop=20\r\ncropbottom=40\r\ncropleft=10\r\ncropright=30\r\n");
    // The name is the source's without its extension, then "_(new)" and the extension of the job.
    EXPECT_EQ(out->options.OutputPath, "/nonexistent-out/holiday_(new).mp4");
}

TEST(RequestOnJob, ValuesReplaceTheProfileOnlyWhereGiven) {
    // First an empty request: the profile's values in the job must come through unchanged, and
    // neither the clip nor the crop may be switched on by the defaults of the request.
    TTree untouched = videoJob();
    QString error;
    ASSERT_TRUE(cli::applyRequest(untouched, cli::ConvertRequest{}, &error));
    EXPECT_EQ(untouched.Width, 640);
    EXPECT_EQ(untouched.Video_Bitrate, 1500000);
    EXPECT_DOUBLE_EQ(untouched.Frame_Rate, 29.97);
    EXPECT_EQ(untouched.Volume, -1);
    EXPECT_FALSE(untouched.ClipOn);
    EXPECT_FALSE(untouched.CropOn);
    EXPECT_TRUE(untouched.AspectRatio.isEmpty());

    // Then a request with a value for each of these fields, each different from that of
    // videoJob(), so a field that was not carried over still shows its old number. It comes from
    // real arguments, which also proves that both steps agree on units.
    const cli::ParseOutcome parsed = cli::parseCommandLine(
        {"convert",    "-p",     "1",     "--size",   "320x180",  "--vbitrate", "600",
         "--abitrate", "64",     "--fps", "25",       "--aspect", "16:9",       "--channels",
         "1",          "--rate", "22050", "--volume", "200",      "--clip",     "00:00:00.500-00:00:01.250",
         "a.mp4"});
    ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
    TTree job = videoJob();
    ASSERT_TRUE(cli::applyRequest(job, parsed.line.convert, &error)) << error.toStdString();
    EXPECT_EQ(job.Width, 320);
    EXPECT_EQ(job.Height, 180);
    // 600 on the command line has become 600000 in the request, and the job takes it as it is;
    // multiplying once more here would give 600000000.
    EXPECT_EQ(job.Video_Bitrate, 600000);
    EXPECT_EQ(job.Audio_Bitrate, 64000);
    EXPECT_DOUBLE_EQ(job.Frame_Rate, 25);
    EXPECT_EQ(job.AspectRatio, "16:9");
    EXPECT_EQ(job.Channels, 1);
    EXPECT_EQ(job.Sample_Rate, 22050);
    EXPECT_EQ(job.Volume, 200);
    EXPECT_TRUE(job.ClipOn);
    // Half a second in microseconds. The end at 00:00:01.250 lies within the two seconds of the
    // source.
    EXPECT_EQ(job.ClipStart, 500000);
    EXPECT_EQ(job.ClipEnd, 1250000);
}

// Each row changes a new request, and the job where needed, through `setUp`. A request may be well
// formed and still be refused here, as the size and length of the source are known only to the
// job.
TEST(RequestOnJob, RefusesWhatDoesNotFitTheSource) {
    const struct {
        std::function<void(cli::ConvertRequest&, TTree&)> setUp;
        const char* error;
    } cases[] = {
        {[](cli::ConvertRequest& r, TTree&) {
             // 160 + 160 takes the whole width of 320, so no column is left.
             r.crop = cli::CropMargins{160, 0, 160, 0};
         },
         "the crop 160,0,160,0 leaves nothing of the 320x240 picture"},
        {[](cli::ConvertRequest& r, TTree&) {
             // 120 + 119 leaves one row of the 240, and that is still refused: a single line does
             // not count as a picture.
             r.crop = cli::CropMargins{0, 120, 0, 119};
         },
         "leaves nothing"},
        {[](cli::ConvertRequest& r, TTree& j) {
             // The margins are small, but with a source size of 0x0 there is no picture to take
             // them from.
             r.crop = cli::CropMargins{1, 1, 1, 1};
             j.SourceWidth = j.SourceHeight = 0;
         },
         "no picture"},
        {[](cli::ConvertRequest& r, TTree&) {
             // The clip starts exactly at the duration of 2000000. Nothing follows that point, so
             // the limit itself is refused too.
             r.clip = cli::ClipRange{2000000, 3000000};
         },
         "the clip starts at 00:00:02.000, after the end of the file (00:00:02.000)"},
    };
    for (const auto& c : cases) {
        cli::ConvertRequest request;
        TTree job = videoJob();
        c.setUp(request, job);
        QString error;
        EXPECT_FALSE(cli::applyRequest(job, request, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        // A refusal must not leave the job half changed: both switches stay off, as videoJob()
        // left them.
        EXPECT_FALSE(job.CropOn);
        EXPECT_FALSE(job.ClipOn);
    }
}

// The two formats differ only in name and picture size, and the one without a size is expected to
// count as sound only. The check needs no job, so unsuitable options can be refused before a file
// is looked at.
TEST(RequestOnJob, PictureOptionsDoNotGoWithSoundOnlyProfiles) {
    TFormat audio;
    audio.Name = QStringLiteral("MP3 Audio");
    TFormat video = audio;
    video.Name = QStringLiteral("MP4 H.264 Video");
    video.Width = 640;
    video.Height = 480;

    // Channels and volume concern the sound, so they go with either format.
    cli::ConvertRequest sound;
    sound.channels = 1;
    sound.volume = 100;
    EXPECT_TRUE(cli::checkRequestAgainstProfile(sound, audio).isEmpty());

    cli::ConvertRequest picture = sound;
    picture.width = 320;
    picture.height = 240;
    // A crop counts as given as soon as the optional holds a value, whatever its margins are.
    picture.crop = cli::CropMargins{};
    // All options that do not fit are named in one message, so the user need not find them one run
    // at a time.
    EXPECT_EQ(cli::checkRequestAgainstProfile(picture, audio),
              "--size, --crop cannot apply: the profile 'MP3 Audio' writes sound only");
    EXPECT_TRUE(cli::checkRequestAgainstProfile(picture, video).isEmpty());

    cli::ConvertRequest tracks = sound;
    // A pick as it is constructed counts as a wish for subtitles, which a sound file cannot meet.
    tracks.subtitles = cli::TrackPick{};
    tracks.burn = cli::TrackPick{cli::TrackPick::Kind::Numbers, {3}, {}};
    EXPECT_EQ(cli::checkRequestAgainstProfile(tracks, audio),
              "--subtitles, --burn cannot apply: the profile 'MP3 Audio' writes sound only");
    tracks.burn.reset();
    // Asking for no subtitles is no conflict with an output that has none, so "none" passes where
    // other kinds are refused.
    tracks.subtitles->kind = cli::TrackPick::Kind::None;
    EXPECT_TRUE(cli::checkRequestAgainstProfile(tracks, audio).isEmpty());
    // Here "none" is the problem: without its audio a sound-only output would be empty. The same
    // pick goes with the video format, where the picture is left.
    tracks.audio = cli::TrackPick{cli::TrackPick::Kind::None, {}, {}};
    EXPECT_EQ(cli::checkRequestAgainstProfile(tracks, audio),
              "--audio none leaves nothing to convert: the profile 'MP3 Audio' writes sound only");
    EXPECT_TRUE(cli::checkRequestAgainstProfile(tracks, video).isEmpty());
}

// Fills in what the track rules look at. The codec follows from the kind, and every subtitle track
// is marked as text, in keeping with "subrip". `index` is the stream number in the file, so a
// caller has to pass numbers that match the order of its list.
media::TrackInfo track(int index, media::TrackKind kind, const char* language, bool isDefault = false) {
    media::TrackInfo t;
    t.Index = index;
    t.Kind = kind;
    t.Codec = kind == media::TrackKind::Audio      ? "aac"
              : kind == media::TrackKind::Subtitle ? "subrip"
                                                   : "h264";
    t.Language = language;
    t.Default = isDefault;
    t.TextSubtitle = kind == media::TrackKind::Subtitle;
    return t;
}

// As the fixture multiTrackMkv() probes: an English default and a German audio track, English subtitles.
TTree multiTrackJob(const char* profile, const char* extension) {
    TTree job = videoJob();
    job.ProfileName = QString::fromLatin1(profile);
    job.Extension = QString::fromLatin1(extension);
    // Stream numbers run through all kinds: 0 is the picture, 1 and 2 are audio and 3 is the
    // subtitle track. The expected lists and messages of the tests below use these numbers, so a
    // track added in between would change them.
    job.SourceTracks = {track(0, media::TrackKind::Video, ""), track(1, media::TrackKind::Audio, "eng", true),
                        track(2, media::TrackKind::Audio, "ger"),
                        track(3, media::TrackKind::Subtitle, "eng")};
    job.SourceChapters = {{0, 1000000, "Opening"}};
    job.SourceHasTags = true;
    return job;
}

// One track option is enough to give the job a full choice of its own: what the row does not name
// is filled with the defaults of the container. The rows show these as audio 1, 2 and subtitle 3
// for MKV and MP4, but audio 1 and no subtitle for AVI. A language that is not found gives a note,
// not an error; when none of those named is found, the default tracks are kept.
TEST(TrackRequest, OptionsBecomeTheJobsOwnChoice) {
    const struct Case {
        QStringList args;
        const char* profile;
        const char* extension;
        QList<int32_t> audio, subtitles;
        // The stream drawn into the picture, or -1 for none. A sentinel is needed because 0 is a
        // stream number.
        int32_t burn;
        const char* note; // all notes joined by "|"
    } cases[] = {
        {{"--audio", "2"}, "MKV Video", ".mkv", {2}, {3}, -1, ""},
        {{"--audio", "all"}, "MKV Video", ".mkv", {1, 2}, {3}, -1, ""},
        {{"--audio", "none", "--subtitles", "none"}, "MKV Video", ".mkv", {}, {}, -1, ""},
        {{"--audio", "lang:ger,eng"}, "MKV Video", ".mkv", {2, 1}, {3}, -1, ""},
        {{"--audio", "lang:fre,ger"}, "MKV Video", ".mkv", {2}, {3}, -1, "no audio track in language 'fre'"},
        {{"--audio", "lang:fre,spa"},
         "MKV Video",
         ".mkv",
         {1, 2},
         {3},
         -1,
         "no audio track in the languages 'fre', 'spa'; keeping the default audio tracks"},
        {{"--subtitles", "lang:und"},
         "MKV Video",
         ".mkv",
         {1, 2},
         {3},
         -1,
         "no subtitle track in language 'und'; keeping the default subtitle tracks"},
        // A burned track is not kept beside the picture too, unless named.
        {{"--burn", "lang:eng"}, "MP4 H.264 Video", ".mp4", {1, 2}, {}, 3, ""},
        {{"--burn", "3", "--subtitles", "3"}, "MP4 H.264 Video", ".mp4", {1, 2}, {3}, 3, ""},
        {{"--burn", "lang:ger"},
         "MP4 H.264 Video",
         ".mp4",
         {1, 2},
         {3},
         -1,
         "no subtitle track in language 'ger'; none is burned in"},
        {{"--audio", "2,1", "--subtitles", "all"},
         "AVI Xvid Video",
         ".avi",
         {2, 1},
         {3},
         -1,
         "the profile's output holds one audio track: stream 2 only|the profile's output cannot hold "
         "subtitle "
         "stream 3; it is left out"},
        {{"--no-chapters"}, "AVI Xvid Video", ".avi", {1}, {}, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // convert refuses a line without a profile or a file, so the row's options are put between
        // both. The profile that counts is the one in the job, not the "1" given here.
        const cli::ParseOutcome parsed =
            cli::parseCommandLine(QStringList{"convert", "-p", "1"} + c.args + QStringList{"a.mkv"});
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        TTree job = multiTrackJob(c.profile, c.extension);
        QString error;
        QStringList notes;
        ASSERT_TRUE(cli::applyTrackRequest(job, parsed.line.convert, &error, &notes)) << error.toStdString();
        // The switch tells that the lists in the job are a choice. An empty list then means no
        // such track, as in the row with "none" for both kinds.
        EXPECT_TRUE(job.TracksOn);
        // The order counts: "lang:ger,eng" gives 2, 1, following the languages as typed and not
        // the streams in the file.
        EXPECT_EQ(job.AudioTracks, c.audio);
        EXPECT_EQ(job.SubtitleTracks, c.subtitles);
        EXPECT_EQ(job.BurnSubtitle, c.burn);
        // The expected value is read from the row's own arguments, so the flag has to be set for
        // the row that names the option and clear for the others.
        EXPECT_EQ(job.NoChapters, c.args.contains("--no-chapters"));
        // Compares all notes at once, so an extra note fails as well as a missing one. The AVI row
        // yields two, for the second audio track and for the subtitle.
        EXPECT_EQ(notes.join(QLatin1Char('|')).toStdString(), c.note);
    }

    // Without a track option the job keeps the defaults of its container.
    TTree job = multiTrackJob("MKV Video", ".mkv");
    QString error;
    QStringList notes;
    // Here no choice is made: the switch stays off and no note is given, even though the file has
    // several tracks.
    ASSERT_TRUE(cli::applyTrackRequest(job, cli::ConvertRequest{}, &error, &notes));
    EXPECT_FALSE(job.TracksOn);
    EXPECT_TRUE(notes.isEmpty());
}

// A number names one exact stream, so a wrong one is an error, while a language without a match
// gives a note. Stream 3 exists but is a subtitle track, and 9 does not exist; both get the same
// message, with the numbers that would be right. In "1,3" the valid 1 does not save the request.
TEST(TrackRequest, NumbersMustBeTracksOfTheirKind) {
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"--audio", "1,3"},
         "--audio 3: stream 3 is not an audio track of the file; its audio tracks are 1, 2"},
        {{"--audio", "9"},
         "--audio 9: stream 9 is not an audio track of the file; its audio tracks are 1, 2"},
        {{"--subtitles", "1"},
         "--subtitles 1: stream 1 is not a subtitle track of the file; its subtitle tracks are 3"},
        {{"--burn", "0"},
         "--burn 0: stream 0 is not a subtitle track of the file; its subtitle tracks are 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const cli::ParseOutcome parsed =
            cli::parseCommandLine(QStringList{"convert", "-p", "1"} + c.args + QStringList{"a.mkv"});
        ASSERT_TRUE(parsed.ok()) << parsed.error.toStdString();
        TTree job = multiTrackJob("MKV Video", ".mkv");
        QString error;
        QStringList notes;
        EXPECT_FALSE(cli::applyTrackRequest(job, parsed.line.convert, &error, &notes));
        // Compared whole, unlike in the parser's table, because the list of usable tracks at the
        // end is part of what is checked.
        EXPECT_EQ(error.toStdString(), c.error);
        EXPECT_FALSE(job.TracksOn) << "a refused request leaves the job as it was";
    }

    TTree silent = multiTrackJob("MKV Video", ".mkv");
    // Keeps just the first track, the picture, so there are no numbers to suggest and the message
    // has to end differently.
    silent.SourceTracks.resize(1);
    cli::ConvertRequest request;
    // Made by hand, without the parser, as only the answer for a file with no subtitle track is of
    // interest.
    request.subtitles = cli::TrackPick{cli::TrackPick::Kind::Numbers, {1}, {}};
    QString error;
    QStringList notes;
    EXPECT_FALSE(cli::applyTrackRequest(silent, request, &error, &notes));
    EXPECT_EQ(error.toStdString(),
              "--subtitles 1: stream 1 is not a subtitle track of the file; it has no subtitle track");
}

// In a merge the tracks belong to each input, but the container belongs to the merged output. The
// function gets both jobs: it looks for the language in `input` and judges what can be kept by the
// profile of `merged`.
TEST(TrackRequest, MergeInputsKeepTheirOwnChoiceForTheMergedProfile) {
    TTree merged = videoJob();
    merged.ProfileName = QStringLiteral("AVI Xvid Video");
    merged.Extension = QStringLiteral(".avi");
    merged.Merged = true;
    // This input has no extension of its own, so the limits of AVI can only come from the other
    // job.
    TTree input = multiTrackJob("---", "");
    input.ProfileName = QStringLiteral("---");
    cli::ConvertRequest request;
    // German is stream 2 of the input. AVI holds one audio track, so this choice fits without a
    // second one being dropped.
    request.audio = cli::TrackPick{cli::TrackPick::Kind::Languages, {}, {"ger"}};
    request.noTags = true;
    QString error;
    QStringList notes;
    ASSERT_TRUE(cli::applyTrackRequestToInput(input, merged, request, &error, &notes)) << error.toStdString();
    EXPECT_TRUE(input.TracksOn);
    EXPECT_EQ(input.AudioTracks, QList<int32_t>({2}));
    EXPECT_TRUE(input.SubtitleTracks.isEmpty()) << "AVI holds no SRT";
    EXPECT_TRUE(input.NoTags);
    EXPECT_EQ(input.ProfileName, "---") << "only the choice goes to the input";
}

// Pins the exact text, spaces included. Percentages and times of -1 mean that the value is not
// known, and a bar width of 0 leaves the bar out together with its brackets.
TEST(Progress, LineWithAndWithoutBar) {
    EXPECT_EQ(cli::barText(0, 4), "----");
    // Half of four places is two marks. A percentage above 100, as in the 140 below, fills the bar
    // and does not run past its width.
    EXPECT_EQ(cli::barText(50, 4), "##--");
    EXPECT_EQ(cli::barText(100, 4), "####");
    EXPECT_EQ(cli::barText(140, 4), "####");
    // The position is passed counting from 0 and shown from 1. Of ten places 45% would be 4.5,
    // which is rounded down to four marks, and 12000000 microseconds are shown as 12 seconds.
    EXPECT_EQ(cli::progressText(0, 2, "clip.mp4", 45, 12000000, 10),
              "[1/2] clip.mp4  [####------]  45%  00:00:12 left");
    EXPECT_EQ(cli::progressText(1, 2, "clip.mp4", 100, 0, 0), "[2/2] clip.mp4  100%  00:00:00 left");
    // A long name loses its beginning, not its end, so the extension stays visible; with the three
    // dots it takes 28 characters. The unknown percentage and time are shown as "?" and dashes.
    EXPECT_EQ(cli::progressText(0, 1, "a-very-long-file-name-of-a-holiday-film.mp4", -1, -1, 0),
              "[1/1] ...ame-of-a-holiday-film.mp4    ?%  --:--:-- left");
    // Files converted at once: each with its own percentage, then the whole queue's.
    const std::vector<cli::RunningFile> files{{2, "a.mp3", 45}, {3, "b.mp3", -1}};
    // The numbers 2 and 3 appear as 3 and 4 of 9, and the second file has no percentage yet. The
    // bar belongs to the whole queue: 38% of four places is 1.52, so one mark.
    EXPECT_EQ(cli::runningText(files, 9, 38, 40000000, 4, true),
              "[3/9] a.mp3 45%  [4/9] b.mp3 ?%  total [#---] 38%  00:00:40 left");
    // The same files with `false` and no bar: the names go, but each position and percentage
    // stays, so the line is shorter and still tells the files apart.
    EXPECT_EQ(cli::runningText(files, 9, 38, -1, 0, false), "[3/9] 45%  [4/9] ?%  total 38%  --:--:-- left");
}

} // namespace
