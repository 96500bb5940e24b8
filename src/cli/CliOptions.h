#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace profiles {
class Catalogue;
}

namespace cli {

// Exit statuses of quorvel-cli.
enum ExitCode : int {
    ExitOk = 0,
    ExitFailed = 1, // at least one file did not convert
    ExitUsage = 2,  // bad arguments, unknown profile, unusable output folder
    ExitInterrupted = 130,
};

// Clip start and end in the source, microseconds.
struct ClipRange {
    int64_t start = 0;
    int64_t end = 0;
};

// Source pixels removed at each edge.
struct CropMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Tracks asked for on the command line: all of a kind, none, stream numbers (as `info` prints them) or
// languages, each list in the order given.
struct TrackPick {
    enum class Kind { All, None, Numbers, Languages };
    Kind kind = Kind::All;
    QList<int> numbers;
    // Lower case, as the file tags them ("eng", "ger"); "und" stands for an untagged track.
    QStringList languages;
};

// What convert and merge print: a line per file with its progress and the summary; that and each task's
// configuration; errors only; or one JSON object per event on standard output.
enum class Output { Normal, Verbose, Quiet, Json };

// The most files -j converts at once.
constexpr int MaxSimultaneous = 64;

// What `convert` was asked to do. Zero, empty or -1 leaves the profile's value.
struct ConvertRequest {
    QString profile;
    QString outputDir;
    int width = 0;
    int height = 0;
    // "original": the source's size, after crop and turn; the source's rate and frame times.
    bool originalSize = false;
    bool originalRate = false;
    int64_t videoBitrate = 0; // bits per second
    // A constant quality in place of the bit rate, on the scale of the profiles' quality entries.
    int quality = 0;
    int64_t audioBitrate = 0; // bits per second
    double frameRate = 0;
    QString aspect;
    int channels = 0;
    int64_t sampleRate = 0;
    int volume = -1;
    // Bytes the output may take at most; 0 for no limit.
    int64_t maxSize = 0;
    bool normalize = false;
    std::optional<ClipRange> clip;
    std::optional<CropMargins> crop;
    // Unset, the tracks a new job gets in the window.
    std::optional<TrackPick> audio;
    std::optional<TrackPick> subtitles;
    std::optional<TrackPick> burn;
    bool noChapters = false;
    bool noTags = false;
    Output output = Output::Normal;
    // Files converted at once; 0 as many as the machine's cores keep busy.
    int simultaneous = 1;
    QStringList files;
    // merge: each file's own clip, given as FILE@START-END; one entry per file.
    std::vector<std::optional<ClipRange>> fileClips;
    // merge: the output's name; empty gives the first file's name with "_merged".
    QString mergeName;
};

enum class Command { Help, Profiles, Info, Convert, Merge };

struct CommandLine {
    Command command = Command::Help;
    QStringList infoFiles;
    ConvertRequest convert;
};

// The arguments after the program name. On failure `error` says what is wrong and `line` is unusable.
struct ParseOutcome {
    CommandLine line;
    QString error;
    bool ok() const { return error.isEmpty(); }
};
ParseOutcome parseCommandLine(const QStringList& args);

QString usageText();

// The value of `option`, "--audio", "--subtitles" or "--burn": "all", "none", "N[,N...]" or
// "lang:CODE[,CODE...]", where --burn takes one number or one language only. Nothing, with the reason in
// `error`, otherwise.
std::optional<TrackPick> parseTrackPick(const QString& option, const QString& text, QString* error);

// A size in bytes: a number with an optional k, M or G (decimal: 1k = 1000 bytes), e.g. "25M", "8.5M",
// "700k", "1500000"; a trailing "B" is allowed. Nothing for anything else or a size below 1k.
std::optional<int64_t> parseByteSize(const QString& text);

// "HH:MM:SS" or "HH:MM:SS.mmm" (up to three decimals) to microseconds; minutes and seconds below 60.
std::optional<int64_t> parseClipTime(const QString& text);
// "START-END" with START before END; nothing, with the reason in `error`, otherwise. `what` names the
// value in that reason.
std::optional<ClipRange> parseClipRange(const QString& text, QString* error,
                                        const QString& what = QStringLiteral("--clip"));

// A file of merge with its own clip: "FILE@START-END". The text is the file itself when a file of that whole
// name exists or nothing after its last '@' reads as a clip; an '@' after an existing file with a clip that
// does not read is an error, with the reason in `error`.
struct FileWithClip {
    QString file;
    std::optional<ClipRange> clip;
};
std::optional<FileWithClip> parseFileWithClip(const QString& text, QString* error);

// A catalogue index or a profile name (whole name, any letter case). On failure -1 and the reason.
struct ProfileMatch {
    int index = -1;
    QString error;
};
ProfileMatch findProfile(const profiles::Catalogue& catalogue, const QString& text);

} // namespace cli
