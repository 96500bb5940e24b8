/*
 * Turns the words typed after the program name into a ParseOutcome, which holds either a filled
 * command line or an error text for the user. parseCommandLine picks the command from the first
 * word; convert and merge share parseConvert, which looks options up in a table of setters that
 * check a value and write it into the ConvertRequest. Rules between options are checked after the
 * last argument, since options may come in any order. The value parsers return nullopt with the
 * reason in `error`, or without one where the caller words it. Profiles stay plain text here until
 * findProfile resolves them against a catalogue.
 */
#include "cli/CliOptions.h"

#include "profiles/Catalogue.h"
#include "settings/FileNames.h"

#include <QRegularExpression>

#include <functional>
#include <map>

namespace cli {

namespace {

// Whole-text match, so "12abc" is no number.
bool matches(const QString& text, const QString& pattern, QRegularExpressionMatch* match = nullptr) {
    // The anchoring wraps the whole pattern, so callers write theirs without ^ and $. With the
    // default pattern options \d takes ASCII digits alone, which is what toInt and toLongLong can
    // read afterwards.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    const QRegularExpressionMatch m = re.match(text);
    // Filled on a failed match too, so callers must look at the return value before they read the
    // captures.
    if (match)
        *match = m;
    return m.hasMatch();
}

// A whole number within [low, high]; the digit limit keeps the conversion from overflowing.
std::optional<int64_t> wholeNumber(const QString& text, int64_t low, int64_t high) {
    // No sign gets through, so "-5" is refused whatever the range. Twelve digits stay far inside
    // int64_t, and leading zeros are fine: "007" gives 7.
    if (!matches(text, QStringLiteral("\\d{1,12}")))
        return std::nullopt;
    const int64_t v = text.toLongLong();
    // Both limits belong to the range.
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// Like wholeNumber, with an optional fraction and both limits included. A point needs digits on
// both sides: "29.97" and "25" pass, while ".5", "5.", "1e3" and "29,97" do not.
std::optional<double> decimalNumber(const QString& text, double low, double high) {
    if (!matches(text, QStringLiteral("\\d{1,6}(\\.\\d{1,6})?")))
        return std::nullopt;
    const double v = text.toDouble();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// The quotes show where a value begins and ends, so an empty or blank one is still visible in a
// message.
QString quoted(const QString& text) {
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// Reads the value of one convert option into the request; the reason on a bad value.
using Setter = std::function<QString(ConvertRequest&, const QString&)>;

// The table is built on the first call and kept until the program ends. Keys carry their dashes,
// and two spellings of an option share one setter. An empty string from a setter means success.
// Setters overwrite what an earlier use of the option stored, so the last of several wins.
const std::map<QString, Setter>& convertOptions() {
    static const std::map<QString, Setter> table = [] {
        std::map<QString, Setter> t;
        // Trimmed first, so a value of blanks counts as missing. Whether such a profile exists is
        // not asked here, as the catalogue is not at hand.
        const Setter profile = [](ConvertRequest& r, const QString& v) {
            r.profile = v.trimmed();
            return r.profile.isEmpty() ? QStringLiteral("-p wants a profile number or name") : QString();
        };
        // The folder is kept exactly as typed, spaces included. Storing it before the test does no
        // harm, because an error makes parseConvert drop the whole request.
        const Setter output = [](ConvertRequest& r, const QString& v) {
            r.outputDir = v;
            return v.isEmpty() ? QStringLiteral("-o wants a folder") : QString();
        };
        t[QStringLiteral("-p")] = t[QStringLiteral("--profile")] = profile;
        t[QStringLiteral("-o")] = t[QStringLiteral("--output")] = output;
        t[QStringLiteral("--size")] = [](ConvertRequest& r, const QString& v) {
            // Both forms of the value reset the other one's fields, so "--size 640x480 --size
            // original" ends with originalSize set and no leftover width or height.
            if (v.compare(QLatin1String("original"), Qt::CaseInsensitive) == 0) {
                r.originalSize = true;
                r.width = r.height = 0;
                return QString();
            }
            QRegularExpressionMatch m;
            // Five digits keep toInt from overflowing; the real limits follow. "640x480" passes,
            // "641x480" fails for its odd width, and "99999x2" matches the pattern but is above
            // 8192.
            if (matches(v, QStringLiteral("(\\d{1,5})[xX](\\d{1,5})"), &m)) {
                const int w = m.captured(1).toInt();
                const int h = m.captured(2).toInt();
                // Most encoders take 4:2:0 pictures, whose sides must be even.
                if (w >= 2 && h >= 2 && w <= 8192 && h <= 8192 && w % 2 == 0 && h % 2 == 0) {
                    r.width = w;
                    r.height = h;
                    r.originalSize = false;
                    return QString();
                }
            }
            return QStringLiteral(
                       "--size wants 'original' or WIDTHxHEIGHT, even numbers from 2 to 8192 (e.g. 640x480), "
                       "not %1")
                .arg(quoted(v));
        };
        t[QStringLiteral("--vbitrate")] = [](ConvertRequest& r, const QString& v) {
            const auto kbps = wholeNumber(v, 1, 200000);
            if (!kbps)
                return QStringLiteral("--vbitrate wants kilobits per second from 1 to 200000, not %1")
                    .arg(quoted(v));
            // The request holds bits per second: "1500" is stored as 1500000.
            r.videoBitrate = *kbps * 1000;
            return QString();
        };
        t[QStringLiteral("--quality")] = [](ConvertRequest& r, const QString& v) {
            // Starting at 1 keeps a given quality above 0, which is how the checks at the end of
            // parseConvert see that it was asked for.
            const auto quality = wholeNumber(v, 1, 51);
            if (!quality)
                return QStringLiteral("--quality wants a number from 1 to 51 (18 near lossless, 23 balanced, "
                                      "30 small), not %1")
                    .arg(quoted(v));
            r.quality = int(*quality);
            return QString();
        };
        t[QStringLiteral("--abitrate")] = [](ConvertRequest& r, const QString& v) {
            const auto kbps = wholeNumber(v, 1, 2000);
            if (!kbps)
                return QStringLiteral("--abitrate wants kilobits per second from 1 to 2000, not %1")
                    .arg(quoted(v));
            r.audioBitrate = *kbps * 1000;
            return QString();
        };
        t[QStringLiteral("--fps")] = [](ConvertRequest& r, const QString& v) {
            // Works like --size: the word and the number clear each other, so a later --fps fully
            // replaces an earlier one.
            if (v.compare(QLatin1String("original"), Qt::CaseInsensitive) == 0) {
                r.originalRate = true;
                r.frameRate = 0;
                return QString();
            }
            const auto fps = decimalNumber(v, 1, 240);
            if (!fps)
                return QStringLiteral("--fps wants 'original' or frames per second from 1 to 240 (e.g. 25 or "
                                      "29.97), not %1")
                    .arg(quoted(v));
            r.frameRate = *fps;
            r.originalRate = false;
            return QString();
        };
        // The aspect stays text. "auto" in any letter case is stored as "Auto", so later code has
        // one spelling to compare with; a ratio or number is stored as typed.
        t[QStringLiteral("--aspect")] = [](ConvertRequest& r, const QString& v) {
            QRegularExpressionMatch m;
            if (v.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
                r.aspect = QStringLiteral("Auto");
                return QString();
            }
            // Both sides must be above 0, which keeps a zero out of the division a ratio stands
            // for. "0:9" fails here and then also as a decimal number, because of its colon.
            if (matches(v, QStringLiteral("(\\d{1,4}):(\\d{1,4})"), &m) && m.captured(1).toInt() > 0 &&
                m.captured(2).toInt() > 0) {
                r.aspect = v;
                return QString();
            }
            // This asks whether a number came back, not what it is; the text itself is stored. The
            // limits 0.1 and 10 apply to this form and not to ratios.
            if (decimalNumber(v, 0.1, 10)) {
                r.aspect = v;
                return QString();
            }
            return QStringLiteral(
                       "--aspect wants Auto, a ratio such as 4:3 or 16:9, or a number such as 1.85, "
                       "not %1")
                .arg(quoted(v));
        };
        t[QStringLiteral("--channels")] = [](ConvertRequest& r, const QString& v) {
            const auto n = wholeNumber(v, 1, 8);
            if (!n)
                return QStringLiteral("--channels wants a number from 1 to 8, not %1").arg(quoted(v));
            r.channels = static_cast<int>(*n);
            return QString();
        };
        t[QStringLiteral("--rate")] = [](ConvertRequest& r, const QString& v) {
            const auto hz = wholeNumber(v, 1000, 384000);
            if (!hz)
                return QStringLiteral("--rate wants a sample rate in Hz from 1000 to 384000, not %1")
                    .arg(quoted(v));
            r.sampleRate = *hz;
            return QString();
        };
        t[QStringLiteral("--volume")] = [](ConvertRequest& r, const QString& v) {
            // A volume of 0 is a real choice and not "unset": parseConvert treats 0 and above as
            // given.
            const auto n = wholeNumber(v, 0, 255);
            if (!n)
                return QStringLiteral("--volume wants a number from 0 to 255, not %1").arg(quoted(v));
            r.volume = static_cast<int>(*n);
            return QString();
        };
        // 0 in `simultaneous` stands for auto. A typed 0 is outside the range below and is
        // refused, so it cannot turn into auto by accident.
        t[QStringLiteral("-j")] = t[QStringLiteral("--jobs")] = [](ConvertRequest& r, const QString& v) {
            if (v == QLatin1String("auto")) {
                r.simultaneous = 0;
                return QString();
            }
            // In the message the typed text is filled in last, because a further arg() would
            // replace a "%1" that the user happened to type.
            const auto n = wholeNumber(v, 1, MaxSimultaneous);
            if (!n)
                return QStringLiteral("-j wants a number of files to convert at once from 1 to %1, or auto, not %2")
                    .arg(MaxSimultaneous)
                    .arg(quoted(v));
            r.simultaneous = static_cast<int>(*n);
            return QString();
        };
        t[QStringLiteral("--max-size")] = [](ConvertRequest& r, const QString& v) {
            // The limits and the units are parseByteSize's; this setter just words the refusal.
            const std::optional<int64_t> bytes = parseByteSize(v);
            if (!bytes)
                return QStringLiteral("--max-size wants a size of at least 1k, such as 25M, 8.5M or 700k "
                                      "(k, M, G: 1000, 1000000, 1000000000 bytes), not %1")
                    .arg(quoted(v));
            r.maxSize = *bytes;
            return QString();
        };
        // On a bad range the clip becomes empty and the text in `error` is what stops the parse;
        // on a good one parseClipRange leaves `error` empty, which reads as success.
        t[QStringLiteral("--clip")] = [](ConvertRequest& r, const QString& v) {
            QString error;
            r.clip = parseClipRange(v, &error);
            return error;
        };
        // The three options differ in the field they fill and in what parseTrackPick allows them,
        // so one setter body serves them. It captures `name` by value because the loop variable is
        // gone by the time the setter runs.
        for (const char* option : {"--audio", "--subtitles", "--burn"}) {
            const QString name = QLatin1String(option);
            t[name] = [name](ConvertRequest& r, const QString& v) {
                QString error;
                std::optional<TrackPick> pick = parseTrackPick(name, v, &error);
                (name == QLatin1String("--audio")  ? r.audio
                 : name == QLatin1String("--burn") ? r.burn
                                                   : r.subtitles) = std::move(pick);
                return error;
            };
        }
        // The four numbers go in as typed: left, top, right, bottom, so "0,60,0,60" takes 60
        // pixels off the top and 60 off the bottom. Their form is all that can be checked here, as
        // the size of the source picture is not known yet.
        t[QStringLiteral("--crop")] = [](ConvertRequest& r, const QString& v) {
            QRegularExpressionMatch m;
            if (!matches(v, QStringLiteral("(\\d{1,5}),(\\d{1,5}),(\\d{1,5}),(\\d{1,5})"), &m))
                return QStringLiteral("--crop wants LEFT,TOP,RIGHT,BOTTOM in source pixels (e.g. 0,60,0,60), "
                                      "not %1")
                    .arg(quoted(v));
            r.crop = CropMargins{m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                                 m.captured(4).toInt()};
            return QString();
        };
        return t;
    }();
    return table;
}

// Used for the first word alone. The bare word "help" counts there, while further along the line
// it is a file name like any other.
bool isHelp(const QString& a) {
    return a == QLatin1String("-h") || a == QLatin1String("--help") || a == QLatin1String("help");
}

// Starts from a fresh outcome, so a half-filled request does not travel to the caller along with
// the error.
ParseOutcome failure(const QString& error) {
    ParseOutcome o;
    o.error = error;
    return o;
}

// convert and merge share their options; merge joins the files into one output of the given name.
ParseOutcome parseConvert(const QStringList& args, bool merging) {
    const QString command = merging ? QStringLiteral("merge") : QStringLiteral("convert");
    ParseOutcome o;
    o.line.command = merging ? Command::Merge : Command::Convert;
    // A reference into the outcome: filling `r` fills what is returned.
    ConvertRequest& r = o.line.convert;
    bool optionsEnded = false;
    // Starts at 1 because args[0] is the command itself.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Files and options may be mixed. A lone "-" counts as a file name, and after "--" so does
        // everything else, which is the way to pass a file whose name begins with a dash.
        if (optionsEnded || !a.startsWith(QLatin1Char('-')) || a == QLatin1String("-")) {
            r.files << a;
            continue;
        }
        // Reached for the first "--" alone; a second one is caught above as a file name.
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Help ends the parse at once, so what follows it is not checked. A mistake before it is
        // still reported first, and in "-p -h" the "-h" has already been taken as the profile.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            o.line.command = Command::Help;
            return o;
        }
        QString name = a;
        std::optional<QString> value;
        // Long options split at the first '=': "--size=640x480" gives "--size" and "640x480", and
        // "--name=a=b" gives the value "a=b". Requiring eq > 2 means there is a name before the
        // sign, so "--=x" stays whole and ends up as an unknown option.
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        if (a.startsWith(QLatin1String("--")) && eq > 2) {
            name = a.left(eq);
            value = a.mid(eq + 1);
        } else if (a.startsWith(QLatin1String("-j")) && a.size() > 2) {
            // As make takes it: -j4.
            name = QStringLiteral("-j");
            value = a.mid(2);
        }
        if (name == QLatin1String("-v") || name == QLatin1String("--verbose") ||
            name == QLatin1String("-q") || name == QLatin1String("--quiet") ||
            name == QLatin1String("--json")) {
            // Tests that a value is present rather than what it says, so "--json=" with nothing
            // after the sign is refused too.
            if (value)
                return failure(QStringLiteral("%1 takes no value").arg(name));
            const Output wanted = name == QLatin1String("--json") ? Output::Json
                                  : name == QLatin1String("-q") || name == QLatin1String("--quiet")
                                      ? Output::Quiet
                                      : Output::Verbose;
            // Repeating the same choice is allowed: "-q --quiet" passes, "-q --json" does not.
            if (r.output != Output::Normal && r.output != wanted)
                return failure(QStringLiteral("choose one of -v, -q and --json"));
            r.output = wanted;
            continue;
        }
        if (name == QLatin1String("--no-chapters") || name == QLatin1String("--no-tags") ||
            name == QLatin1String("--normalize")) {
            if (value)
                return failure(QStringLiteral("%1 takes no value").arg(name));
            (name == QLatin1String("--no-chapters") ? r.noChapters
             : name == QLatin1String("--no-tags")   ? r.noTags
                                                    : r.normalize) = true;
            continue;
        }
        // --name is not in the shared table, so convert reports it as unknown. For merge `option`
        // is then end() and must not be dereferenced; the nameOption branch below leaves the loop
        // step before that could happen.
        const bool nameOption = merging && name == QLatin1String("--name");
        const auto option = convertOptions().find(name);
        if (!nameOption && option == convertOptions().end())
            return failure(QStringLiteral("unknown option %1 for %2").arg(quoted(name), command));
        // Every piece would be cut or cropped alike, whatever its own length and picture.
        if (merging && name == QLatin1String("--clip"))
            return failure(
                QStringLiteral("merge takes no --clip; give a file its own clip as FILE@START-END"));
        // This and the --clip test come before the value is fetched, so "merge --crop" at the end
        // of the line gets this reason and not a complaint about a missing value.
        if (merging && name == QLatin1String("--crop"))
            return failure(QStringLiteral("merge takes no --crop; crop the files first"));
        // The next argument is taken whatever it looks like, so a value may begin with a dash, and
        // "-p -v" makes "-v" the profile. "--size=" already has its value, an empty one, and takes
        // nothing from the next argument.
        if (!value) {
            if (i + 1 >= args.size())
                return failure(QStringLiteral("option %1 needs a value").arg(name));
            value = args[++i];
        }
        if (nameOption) {
            // A slash would move the output out of the folder that --output chooses. Blanks alone
            // are refused, but other names are kept untrimmed.
            if (value->trimmed().isEmpty() || value->contains(QLatin1Char('/')))
                return failure(QStringLiteral("--name needs a file name without a folder"));
            r.mergeName = *value;
            continue;
        }
        const QString error = option->second(r, *value);
        if (!error.isEmpty())
            return failure(error);
    }
    // These conflicts can be judged only once all options are read, since either one may come
    // first. --vbitrate together with --max-size is allowed; --quality goes with neither.
    if (r.normalize && r.volume >= 0)
        return failure(QStringLiteral("--normalize sets the volume itself; leave out --volume"));
    if (r.quality > 0 && r.videoBitrate > 0)
        return failure(QStringLiteral("--quality and --vbitrate exclude each other: choose one"));
    if (r.quality > 0 && r.maxSize > 0)
        return failure(QStringLiteral("--quality and --max-size exclude each other: choose one"));
    if (r.profile.isEmpty())
        return failure(QStringLiteral("%1 needs a profile (-p PROFILE); 'quorvel-cli profiles' lists them")
                           .arg(command));
    if (r.files.isEmpty())
        return failure(QStringLiteral("%1 needs at least one input file").arg(command));
    if (merging && r.files.size() < 2)
        return failure(QStringLiteral("merge needs at least two input files"));
    // Splits "FILE@START-END" for merge. `files` and `fileClips` must stay the same length and
    // order, as entry k of one belongs to entry k of the other; a file taken whole gets an empty
    // clip. For convert `fileClips` stays empty and an '@' in a name has no meaning.
    if (merging) {
        for (QString& file : r.files) {
            QString error;
            const std::optional<FileWithClip> f = parseFileWithClip(file, &error);
            if (!f)
                return failure(error);
            // `file` refers to the list entry, so the path without its clip replaces the typed
            // text in place.
            file = f->file;
            r.fileClips.push_back(f->clip);
        }
    }
    return o;
}

} // namespace

// Expects the arguments without the program name. Command words are compared exactly, in lower
// case.
ParseOutcome parseCommandLine(const QStringList& args) {
    if (args.isEmpty())
        return failure(QStringLiteral("no command given"));
    const QString& command = args.front();
    // A help request is answered with the outcome as constructed, so the defaults of ParseOutcome
    // have to keep meaning help without an error.
    if (isHelp(command))
        return {};
    if (command == QLatin1String("profiles")) {
        ParseOutcome o;
        o.line.command = Command::Profiles;
        // The first extra argument decides and the loop does not reach a second: "profiles -h" is
        // help, "profiles x -h" is an error about 'x'.
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("-h") || args[i] == QLatin1String("--help")) {
                o.line.command = Command::Help;
                return o;
            }
            return failure(QStringLiteral("profiles takes no arguments, got %1").arg(quoted(args[i])));
        }
        return o;
    }
    if (command == QLatin1String("info")) {
        ParseOutcome o;
        o.line.command = Command::Info;
        // Apart from help and the first "--", every word is a file name here, even one that begins
        // with a dash. After "--" so is "-h".
        bool optionsEnded = false;
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (!optionsEnded && args[i] == QLatin1String("--")) {
                optionsEnded = true;
                continue;
            }
            if (!optionsEnded && (args[i] == QLatin1String("-h") || args[i] == QLatin1String("--help"))) {
                o.line.command = Command::Help;
                return o;
            }
            o.line.infoFiles << args[i];
        }
        // Also catches "info --", which names no file.
        if (o.line.infoFiles.isEmpty())
            return failure(QStringLiteral("info needs a file"));
        return o;
    }
    if (command == QLatin1String("convert"))
        return parseConvert(args, false);
    if (command == QLatin1String("merge"))
        return parseConvert(args, true);
    return failure(QStringLiteral("unknown command %1").arg(quoted(command)));
}

// The ranges and defaults in this text are written by hand; a change to a limit in convertOptions
// or to the rules in parseConvert has to be repeated here. Inside the raw string a closing
// parenthesis directly followed by a double quote would end the text.
QString usageText() {
    return QStringLiteral(R"(Usage:
  quorvel-cli profiles
      One line per profile: number, TAB, extension, TAB, name.
  quorvel-cli info [--] FILE...
      What the file holds: duration, bit rate, streams, then every track by
      its number, the chapters and the tags.
  quorvel-cli convert -p PROFILE [options] FILE...
      Converts each FILE with the profile into the output folder, as
      NAME_(new).EXT (NAME_(new_1).EXT ... when that exists).

Options of convert:
  -p, --profile PROFILE  profile number or whole name (any letter case)
  -o, --output DIR       output folder; the program's output folder by default
  --size original|WxH    picture size: the source's own (after --crop), or
                         even numbers, the picture keeping its shape inside
                         black bars
  --vbitrate KBPS        video bit rate in kilobits per second
  --quality N            constant quality instead of a bit rate, 1 to 51:
                         18 near lossless, 23 balanced, 30 small, as the
                         profiles' "Quality" entries; each encoder gets its
                         own value (x264 crf N, x265 crf N+5, VP9 and libaom
                         crf 32+1.5(N-23), SVT-AV1 crf 35+1.5(N-23), MPEG-4
                         qscale 4*2^((N-23)/6)); not with --vbitrate
  --abitrate KBPS        audio bit rate in kilobits per second
  --fps original|N       frame rate: the source's own (a variable rate keeps
                         its timing), or e.g. 25 or 29.97
  --aspect A             display aspect: Auto, 4:3, 16:9 ...
  --channels N           audio channels
  --rate HZ              audio sample rate
  --volume 0-255         audio volume; the source's level when left out
  --normalize            bring the sound to -16 LUFS (EBU R128, true peak at
                         most -1.5 dBTP), measured in a first pass
  --max-size SIZE        the output never exceeds SIZE bytes: k, M or G
                         count 1000, 1000000 and 1000000000 (e.g. 25M,
                         8.5M, 700k); the video bit rate follows from it, the
                         video is encoded in two passes where the encoder
                         can, and an output still too big is encoded again
                         smaller (one far below it, larger, kept only if it
                         fits); a size too small for the sound alone is
                         refused with the smallest that can work
  --clip START-END       convert only this part, times as HH:MM:SS.mmm
                         (e.g. 00:00:05.000-00:01:00.000)
  --crop L,T,R,B         source pixels removed at the left, top, right and
                         bottom edge
  --audio all|none|N[,N...]|lang:CODE[,CODE...]
                         the audio tracks to keep, in this order (players
                         start with the first): stream numbers as 'info'
                         prints them, or languages such as eng; by default
                         every track the output holds, the source's default
                         track first: MKV, MP4, MOV, M4V, WebM and TS video
                         profiles hold several, device and other profiles
                         one
  --subtitles all|none|N[,N...]|lang:CODE[,CODE...]
                         the subtitle tracks to keep; by default every one
                         the output can hold
  --burn N|lang:CODE     draw this subtitle track into the picture
  --no-chapters          leave the chapters out
  --no-tags              leave out the tags (title, artist ...) and the
                         tracks' languages and names
  -j, --jobs N|auto      convert N files at once (1 by default); auto starts
                         another while the running ones leave a core idle,
                         never more than the cores, and a picture above
                         1280x720 alone; outputs keep the names a run of
                         one at a time gives them
  -v, --verbose          also print each task's configuration (encoders,
                         sizes, filters) before it starts
  -q, --quiet            print errors only
  --json                 print one JSON object per line on standard output
                         for each event: "started", "progress", "done",
                         "failed", "stopped" and a closing "summary"
  -h, --help             this text

  quorvel-cli merge -p PROFILE [options] [--name NAME] FILE[@START-END]...
      Joins the files, in the order given, into one output NAME_(new).EXT
      (by default NAME is the first file's name followed by "_merged").
      Each file is first converted with the profile into a piece in the
      Merge folder beside the program (~/.cache/Quorvel/Merge when it is
      installed by the package); the pieces are then joined without
      converting them again, and deleted whatever the outcome. Takes the
      options of convert except --clip and --crop; the track options apply
      to each file. FILE@START-END joins only that part of the file, times
      as for --clip (e.g. trip.mp4@00:00:02.000-00:00:07.000); a file whose
      own name ends so is taken whole.

Exit status: 0 when every file converted, 1 when any failed, 2 for bad
arguments, an unknown profile or an unusable output folder, 130 when
interrupted (Ctrl+C, SIGTERM or SIGHUP finishes the output being written;
a second one leaves it as a hidden part file, which the next run deletes).
A standard output that cannot be written is reported and counts as failed.
)");
}

// Reads sizes such as "25M", "700 kB" or "5000", with decimal units and an optional b. "8.5M"
// becomes 8.5 * 1000000 = 8500000 bytes. A bare "25" means 25 bytes and is refused as too small.
std::optional<int64_t> parseByteSize(const QString& text) {
    QRegularExpressionMatch m;
    if (!matches(text.trimmed(), QStringLiteral("(\\d{1,12}(?:\\.\\d{1,6})?)\\s*([kKmMgG]?)[bB]?"), &m))
        return std::nullopt;
    // The unit may be missing, and at(0) must not be called on an empty string; a null QChar then
    // falls through to the scale of 1.
    const QChar unit = m.captured(2).isEmpty() ? QChar() : m.captured(2).at(0).toLower();
    const double scale = unit == QLatin1Char('k')   ? 1e3
                         : unit == QLatin1Char('m') ? 1e6
                         : unit == QLatin1Char('g') ? 1e9
                                                    : 1;
    const double bytes = m.captured(1).toDouble() * scale;
    // Checked before the cast. Up to 1e15 a double still holds every whole number exactly and fits
    // int64_t, so the conversion cannot overflow.
    if (bytes < 1000 || bytes > 1e15)
        return std::nullopt;
    // Drops a fraction of a byte, so the limit is rounded down: "1.0005k" gives 1000.
    return static_cast<int64_t>(bytes);
}

// Turns the value of a track option into a pick of everything, nothing, stream numbers or
// languages. The option's name sets the rules: --burn takes exactly one item and neither "all" nor
// "none". Whether the file has such a track cannot be told here.
std::optional<TrackPick> parseTrackPick(const QString& option, const QString& text, QString* error) {
    const bool burning = option == QLatin1String("--burn");
    const QString kind =
        option == QLatin1String("--audio") ? QStringLiteral("audio") : QStringLiteral("subtitle");
    // The common refusal, which callers can return directly because nullopt converts to an empty
    // result. Duplicates do not use it, as they have a more exact message.
    auto refuse = [&] {
        *error =
            burning
                ? QStringLiteral("--burn wants one subtitle stream number (e.g. 3) or one language "
                                 "(e.g. lang:eng), not %1")
                      .arg(quoted(text))
                : QStringLiteral("%1 wants all, none, %2 stream numbers (e.g. %3) or languages (e.g. %4), "
                                 "not %5")
                      .arg(option, kind,
                           kind == QLatin1String("audio") ? QStringLiteral("1,2") : QStringLiteral("3"),
                           kind == QLatin1String("audio") ? QStringLiteral("lang:eng,ger")
                                                          : QStringLiteral("lang:eng"),
                           quoted(text));
        return std::nullopt;
    };
    TrackPick pick;
    const QString value = text.trimmed();
    // Returns the pick as constructed, so the default kind of TrackPick must keep meaning all
    // tracks. For --burn the word goes on to the number check and is refused there.
    if (!burning && value.compare(QLatin1String("all"), Qt::CaseInsensitive) == 0)
        return pick;
    if (!burning && value.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
        pick.kind = TrackPick::Kind::None;
        return pick;
    }
    const bool languages = value.startsWith(QLatin1String("lang:"), Qt::CaseInsensitive);
    // 5 is the length of "lang:". The split keeps empty parts, so "1,,2", a trailing comma or an
    // empty value produces an empty item that the loop refuses. Items are not trimmed, so "1, 2"
    // is refused as well.
    const QStringList items = (languages ? value.mid(5) : value).split(QLatin1Char(','));
    if (burning && items.size() > 1)
        return refuse();
    pick.kind = languages ? TrackPick::Kind::Languages : TrackPick::Kind::Numbers;
    for (const QString& item : items) {
        if (languages) {
            // ISO 639 codes, with a region or script as some files tag them ("pt-BR").
            if (!matches(item, QStringLiteral("[A-Za-z]{2,3}(-[A-Za-z0-9]{1,8})*")))
                return refuse();
            // Lower case before the comparison, so "ENG,eng" is recognised as the same language
            // twice.
            const QString code = item.toLower();
            if (pick.languages.contains(code)) {
                *error = QStringLiteral("%1 names the language %2 twice").arg(option, quoted(code));
                return std::nullopt;
            }
            pick.languages << code;
        } else {
            const auto n = wholeNumber(item, 0, 9999);
            if (!n)
                return refuse();
            // Compares numbers and not text, so "1,01" is a duplicate. The list keeps the typed
            // order, which is the order the tracks are wanted in.
            if (pick.numbers.contains(int(*n))) {
                *error = QStringLiteral("%1 names stream %2 twice").arg(option).arg(*n);
                return std::nullopt;
            }
            pick.numbers << int(*n);
        }
    }
    error->clear();
    return pick;
}

// Returns microseconds. "00:01:02.5" has 62 whole seconds and the fraction "5", padded to "500":
// 62 * 1000000 + 500 * 1000 = 62500000. Six digits of hours still fit int64_t with plenty of room.
std::optional<int64_t> parseClipTime(const QString& text) {
    QRegularExpressionMatch m;
    if (!matches(text.trimmed(), QStringLiteral("(\\d{1,6}):(\\d{1,2}):(\\d{1,2})(?:\\.(\\d{1,3}))?"), &m))
        return std::nullopt;
    const int64_t hours = m.captured(1).toLongLong();
    const int64_t minutes = m.captured(2).toLongLong();
    const int64_t seconds = m.captured(3).toLongLong();
    // Too many minutes or seconds are refused and not carried over: "00:75:00" is an error, not an
    // hour and a quarter.
    if (minutes >= 60 || seconds >= 60)
        return std::nullopt;
    // ".5" is half a second: pad the fraction to milliseconds.
    const QString fraction = m.captured(4).leftJustified(3, QLatin1Char('0'));
    // Without a fraction the padding gives "000", so the time simply has 0 milliseconds.
    const int64_t millis = fraction.toLongLong();
    return ((hours * 60 + minutes) * 60 + seconds) * 1000000 + millis * 1000;
}

// `what` opens the message when the text is not two parts, so a caller can name the place where
// the range was typed. A time contains no dash, so a proper range splits into exactly two parts.
std::optional<ClipRange> parseClipRange(const QString& text, QString* error, const QString& what) {
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 2) {
        *error = QStringLiteral("%1 wants START-END, each as HH:MM:SS.mmm (e.g. 00:00:05.000-00:01:00.000), "
                                "not %2")
                     .arg(what, quoted(text));
        return std::nullopt;
    }
    ClipRange range;
    for (int k = 0; k < 2; ++k) {
        const auto t = parseClipTime(parts[k]);
        if (!t) {
            *error =
                QStringLiteral("%1 is no clip time: it should read HH:MM:SS or HH:MM:SS.mmm, with minutes "
                               "and seconds below 60")
                    .arg(quoted(parts[k]));
            return std::nullopt;
        }
        (k == 0 ? range.start : range.end) = *t;
    }
    // Equal times are refused too, as the clip would be empty. The end is not compared with the
    // length of the file, which is unknown here.
    if (range.start >= range.end) {
        *error = QStringLiteral("the clip must end after it starts, not %1").arg(quoted(text));
        return std::nullopt;
    }
    error->clear();
    return range;
}

// Decides whether an '@' belongs to the file name or starts a clip. The order matters: an existing
// file with the whole name wins, then a range that parses, then an error if the part before '@'
// exists, and otherwise the text is a plain name.
std::optional<FileWithClip> parseFileWithClip(const QString& text, QString* error) {
    error->clear();
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    if (at < 0 || settings::fileNameExists(text))
        return FileWithClip{text, std::nullopt};
    const QString file = text.left(at);
    // Held back from `error` because the reason matters only if the part before '@' turns out to
    // be a file. For "trip.mp4@5-9" with trip.mp4 present, the user reads that '5' is no clip
    // time.
    QString why;
    if (const std::optional<ClipRange> clip =
            parseClipRange(text.mid(at + 1), &why, QStringLiteral("the clip after '@'")))
        return FileWithClip{file, clip};
    // After a file that is there, the '@' can only have meant a clip.
    if (settings::fileNameExists(file)) {
        *error = QStringLiteral("%1: %2").arg(file, why);
        return std::nullopt;
    }
    return FileWithClip{text, std::nullopt};
}

// Resolves a number or a name to an index in the catalogue. `index` is set only when exactly one
// profile fits; on the other paths `error` says why.
ProfileMatch findProfile(const profiles::Catalogue& catalogue, const QString& text) {
    ProfileMatch result;
    const QString wanted = text.trimmed();
    // Must come first: with no profiles, the message about a wrong number would offer the range 0
    // to -1.
    if (catalogue.size() == 0) {
        result.error = QStringLiteral("the profile catalogue is empty");
        return result;
    }
    // Digits alone are read as an index and not tried as a name, so a profile named with digits
    // alone is reached by its position. Nine digits fit an int.
    if (matches(wanted, QStringLiteral("\\d{1,9}"))) {
        const int index = wanted.toInt();
        if (catalogue.isValidIndex(index))
            result.index = index;
        else
            result.error = QStringLiteral("there is no profile number %1; the profiles are numbered 0 to %2")
                               .arg(index)
                               .arg(catalogue.size() - 1);
        return result;
    }
    QList<int> same;
    QStringList similar;
    // Runs through the whole catalogue even after a hit, because a second profile of the same name
    // makes the request ambiguous. Names that merely contain the text are collected as hints, five
    // at the most.
    for (int i = 0; i < catalogue.size(); ++i) {
        const QString& name = catalogue.at(i).Name;
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            same << i;
        else if (similar.size() < 5 && name.contains(wanted, Qt::CaseInsensitive))
            similar << QStringLiteral("%1 (%2)").arg(quoted(name)).arg(i);
    }
    if (same.size() == 1) {
        result.index = same.front();
        return result;
    }
    // Picking the first would convert with a profile the user may not have meant, so the indexes
    // are listed for a choice by number.
    if (same.size() > 1) {
        QStringList numbers;
        for (int i : same)
            numbers << QString::number(i);
        result.error =
            QStringLiteral("the profile name %1 is ambiguous: profiles %2 carry it; give the number")
                .arg(quoted(wanted), numbers.join(QStringLiteral(", ")));
        return result;
    }
    // The message grows in parts: the refused text, then the similar names if there were some,
    // then where to find the full list.
    result.error = QStringLiteral("unknown profile %1").arg(quoted(wanted));
    if (!similar.isEmpty())
        result.error += QStringLiteral("; names containing it: ") + similar.join(QStringLiteral(", "));
    result.error += QStringLiteral("; 'quorvel-cli profiles' lists them all");
    return result;
}

} // namespace cli
