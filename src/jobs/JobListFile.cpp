/*
 * Turns a KeptList into bytes and back: one version line, then a compact JSON object. Writing runs
 * top down: writeJobList calls rowObject for each job, which calls recordObject for the row's
 * record and itself for the rows below. Reading mirrors this: loadJobList bounds the file's size
 * and hands the bytes to readJobList, which checks the first line, parses the rest and lets a
 * Reader walk it through rows, record, track and chapter. Both directions share RecordFields, so a
 * plain field added there is written and read alike. The caller's list is filled only after the
 * whole read has succeeded.
 */
#include "jobs/JobListFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <string>
#include <variant>

namespace jobs {

namespace {

// The trailing space belongs to it: the version digits start right after these 17 bytes.
const QByteArray Magic("Quorvel job list ");
// Far beyond any list a user builds (a thousand jobs with every edit take a few megabytes).
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
// Job rows, their feature and input rows, and the detail rows of features.
constexpr int MaxDepth = 3;

using Member =
    std::variant<QString TTree::*, int32_t TTree::*, int64_t TTree::*, double TTree::*, bool TTree::*>;

// Ties a JSON key to a pointer to member. The type held in the variant picks the json() overload
// on writing and the Reader::value() overload on reading, so a type added to Member needs both.
struct Field {
    // Used as the key in both directions and in fault messages. Renaming one makes the field in
    // files already kept pass unnoticed and read as its default.
    const char* name;
    Member member;
};

// Every plain field of the record; the track facts and choices are written apart.
const Field RecordFields[] = {
    {"FileName", &TTree::FileName},
    {"Caption", &TTree::Caption},
    {"JobID", &TTree::JobID},
    {"DurationText", &TTree::DurationText},
    {"SizeText", &TTree::SizeText},
    {"ProfileName", &TTree::ProfileName},
    {"EstimatedSize", &TTree::EstimatedSize},
    {"State", &TTree::State},
    {"OutputBaseName", &TTree::OutputBaseName},
    {"Duration", &TTree::Duration},
    {"ProfileIndex", &TTree::ProfileIndex},
    {"HasAudio", &TTree::HasAudio},
    {"HasVideo", &TTree::HasVideo},
    {"SourceWidth", &TTree::SourceWidth},
    {"SourceHeight", &TTree::SourceHeight},
    {"SourceFrameRate", &TTree::SourceFrameRate},
    {"FormatTag", &TTree::FormatTag},
    {"Extension", &TTree::Extension},
    {"Width", &TTree::Width},
    {"Height", &TTree::Height},
    {"AspectRatio", &TTree::AspectRatio},
    {"Video_Bitrate", &TTree::Video_Bitrate},
    {"Quality", &TTree::Quality},
    {"Frame_Rate", &TTree::Frame_Rate},
    {"Sample_Rate", &TTree::Sample_Rate},
    {"Audio_Bitrate", &TTree::Audio_Bitrate},
    {"Channels", &TTree::Channels},
    {"Interpolation", &TTree::Interpolation},
    {"ResizeStyle", &TTree::ResizeStyle},
    {"Zoom", &TTree::Zoom},
    {"AudioEncoder", &TTree::AudioEncoder},
    {"VideoEncoder", &TTree::VideoEncoder},
    {"Norm", &TTree::Norm},
    {"Volume", &TTree::Volume},
    {"Formate", &TTree::Formate},
    {"EffectOn", &TTree::EffectOn},
    {"EffectWholeFrame", &TTree::EffectWholeFrame},
    {"EffectScaleX", &TTree::EffectScaleX},
    {"EffectScaleY", &TTree::EffectScaleY},
    {"EffectLeft", &TTree::EffectLeft},
    {"EffectTop", &TTree::EffectTop},
    {"EffectRight", &TTree::EffectRight},
    {"EffectBottom", &TTree::EffectBottom},
    {"EffectViewLeft", &TTree::EffectViewLeft},
    {"EffectViewTop", &TTree::EffectViewTop},
    {"EffectViewRight", &TTree::EffectViewRight},
    {"EffectViewBottom", &TTree::EffectViewBottom},
    {"Brightness", &TTree::Brightness},
    {"Mosaic", &TTree::Mosaic},
    {"Contrast", &TTree::Contrast},
    {"Saturation", &TTree::Saturation},
    {"Blur", &TTree::Blur},
    {"Sharpen", &TTree::Sharpen},
    {"Emboss", &TTree::Emboss},
    {"Noise", &TTree::Noise},
    {"OldFilm", &TTree::OldFilm},
    {"Red", &TTree::Red},
    {"Green", &TTree::Green},
    {"Blue", &TTree::Blue},
    {"Merged", &TTree::Merged},
    {"ClipOn", &TTree::ClipOn},
    {"ClipStart", &TTree::ClipStart},
    {"ClipEnd", &TTree::ClipEnd},
    {"CropOn", &TTree::CropOn},
    {"CropPrevLeft", &TTree::CropPrevLeft},
    {"CropPrevRight", &TTree::CropPrevRight},
    {"CropPrevTop", &TTree::CropPrevTop},
    {"CropPrevBottom", &TTree::CropPrevBottom},
    {"CropViewLeft", &TTree::CropViewLeft},
    {"CropViewRight", &TTree::CropViewRight},
    {"CropViewTop", &TTree::CropViewTop},
    {"CropViewBottom", &TTree::CropViewBottom},
    {"CropScaleX", &TTree::CropScaleX},
    {"CropScaleY", &TTree::CropScaleY},
    {"CropLeft", &TTree::CropLeft},
    {"CropRight", &TTree::CropRight},
    {"CropTop", &TTree::CropTop},
    {"CropBottom", &TTree::CropBottom},
    {"SourceHasTags", &TTree::SourceHasTags},
    {"TracksOn", &TTree::TracksOn},
    {"BurnSubtitle", &TTree::BurnSubtitle},
    {"NoChapters", &TTree::NoChapters},
    {"NoTags", &TTree::NoTags},
    {"SizeLimit", &TTree::SizeLimit},
    {"NormalizeLoudness", &TTree::NormalizeLoudness},
};

// Indexed by the numeric value of media::TrackKind, so the order must follow that enum.
// Reader::track() searches the same table with a fixed length of 5, which has to grow with it.
const char* const KindNames[] = {"video", "audio", "subtitle", "cover", "other"};

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

QJsonValue json(const QString& v) {
    return v;
}
QJsonValue json(int32_t v) {
    return v;
}
QJsonValue json(int64_t v) {
    // int64_t and qint64 can be different types of the same width (long and long long); without
    // the cast the choice of QJsonValue constructor could be ambiguous.
    return qint64(v);
}
QJsonValue json(double v) {
    return v;
}
QJsonValue json(bool v) {
    return v;
}

QJsonArray intArray(const QList<int32_t>& values) {
    QJsonArray a;
    for (int32_t v : values)
        a.append(v);
    return a;
}

// Index and Kind are written even at their defaults because Reader::track() requires them. The
// rest appears only where it differs from a fresh TrackInfo, which is also what the reader starts
// from.
QJsonObject trackObject(const media::TrackInfo& t) {
    const media::TrackInfo blank;
    QJsonObject o;
    o[QLatin1String("Index")] = t.Index;
    // The kind is kept as a word rather than a number; its value must lie within KindNames, since
    // the lookup has no bounds check.
    o[QLatin1String("Kind")] = QLatin1String(KindNames[static_cast<int>(t.Kind)]);
    if (t.Codec != blank.Codec)
        o[QLatin1String("Codec")] = text(t.Codec);
    if (t.Language != blank.Language)
        o[QLatin1String("Language")] = text(t.Language);
    if (t.Title != blank.Title)
        o[QLatin1String("Title")] = text(t.Title);
    // Flags are written only when true. A false one reads back as TrackInfo's default, so that
    // default has to be false for both directions to agree.
    if (t.Default)
        o[QLatin1String("Default")] = true;
    if (t.Forced)
        o[QLatin1String("Forced")] = true;
    if (t.Best)
        o[QLatin1String("Best")] = true;
    if (t.Channels != blank.Channels)
        o[QLatin1String("Channels")] = t.Channels;
    if (t.SampleRate != blank.SampleRate)
        o[QLatin1String("SampleRate")] = t.SampleRate;
    if (t.BitRate != blank.BitRate)
        o[QLatin1String("BitRate")] = qint64(t.BitRate);
    if (t.Width != blank.Width)
        o[QLatin1String("Width")] = t.Width;
    if (t.Height != blank.Height)
        o[QLatin1String("Height")] = t.Height;
    if (t.TextSubtitle)
        o[QLatin1String("TextSubtitle")] = true;
    return o;
}

// Leaves out what equals a default-constructed TTree, and Reader::record() fills a
// default-constructed one, so a missing key comes back as the default. Changing a default in TTree
// therefore changes what files already kept mean.
QJsonObject recordObject(const TTree& rec) {
    static const TTree blank;
    QJsonObject o;
    for (const Field& f : RecordFields) {
        const QLatin1String name(f.name);
        std::visit(
            [&](auto member) {
                // The lambda is compiled once for each type in Member, which lets the comparison
                // and the json() overload work on the field's real type.
                if (!(rec.*member == blank.*member))
                    o[name] = json(rec.*member);
            },
            f.member);
    }
    // An empty list gets no key; Reader::array() turns the missing key back into an empty list.
    if (!rec.SourceTracks.empty()) {
        QJsonArray a;
        for (const media::TrackInfo& t : rec.SourceTracks)
            a.append(trackObject(t));
        o[QLatin1String("SourceTracks")] = a;
    }
    if (!rec.SourceChapters.empty()) {
        QJsonArray a;
        for (const media::ChapterInfo& c : rec.SourceChapters)
            a.append(QJsonObject{{QLatin1String("Start"), qint64(c.Start)},
                                 {QLatin1String("End"), qint64(c.End)},
                                 {QLatin1String("Title"), text(c.Title)}});
        o[QLatin1String("SourceChapters")] = a;
    }
    if (!rec.AudioTracks.isEmpty())
        o[QLatin1String("AudioTracks")] = intArray(rec.AudioTracks);
    if (!rec.SubtitleTracks.isEmpty())
        o[QLatin1String("SubtitleTracks")] = intArray(rec.SubtitleTracks);
    return o;
}

// Calls itself for the rows below, with no depth limit of its own. Reader::rows() accepts three
// levels, so a deeper tree would be written but refused on reading.
QJsonObject rowObject(const KeptRow& row) {
    QJsonObject o;
    // The presence of "check" is itself the record of whether the row has a check box; an
    // unchecked box is written as 0, not left out.
    if (row.checkable)
        o[QLatin1String("check")] = static_cast<int>(row.check);
    o[QLatin1String("record")] = recordObject(row.rec);
    if (!row.rows.empty()) {
        QJsonArray rows;
        for (const KeptRow& child : row.rows)
            rows.append(rowObject(child));
        o[QLatin1String("rows")] = rows;
    }
    return o;
}

// Reading: each step says what is wrong where, and the first fault ends the whole read.
class Reader {
public:
    // Empty until something fails, then the text that readJobList puts after "it is damaged: ".
    QString fault;

    // Returns false so that a check can report and leave in one statement. Only the first message
    // is kept, for example "jobs[2].record.Width: out of range".
    bool fail(const QString& where, const char* what) {
        if (fault.isEmpty())
            fault = where + QLatin1String(": ") + QLatin1String(what);
        return false;
    }

    // JSON has one number type, so whole numbers are checked by hand. For 1.5 the integer is 0
    // while the double is not, which is a fault; a real 0 gives 0 in both and passes. `out` is
    // written only on success.
    bool whole(const QJsonValue& v, const QString& where, qint64 low, qint64 high, qint64* out) {
        if (!v.isDouble())
            return fail(where, "not a number");
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        // toInteger() gives 0 for a number with a fraction or beyond 64 bits.
        if (i == 0 && d != 0)
            return fail(where, "not a whole number");
        if (i < low || i > high)
            return fail(where, "out of range");
        *out = i;
        return true;
    }

    // Takes the limits from the target type, so the cast below cannot lose anything: 3000000000
    // passes for an int64_t but is "out of range" for an int32_t.
    template <typename Int> bool integer(const QJsonValue& v, const QString& where, Int* out) {
        qint64 i = 0;
        if (!whole(v, where, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), &i))
            return false;
        *out = static_cast<Int>(i);
        return true;
    }

    // The overloads of value() are chosen by the type of `out`. A missing key arrives as an
    // undefined value and fails the type check, so calling value() directly makes a key required,
    // while optional() lets it be absent.
    bool value(const QJsonValue& v, const QString& where, QString* out) {
        if (!v.isString())
            return fail(where, "not text");
        *out = v.toString();
        return true;
    }
    bool value(const QJsonValue& v, const QString& where, std::string* out) {
        QString s;
        if (!value(v, where, &s))
            return false;
        *out = s.toStdString();
        return true;
    }
    // Only true and false are taken; 0 and 1 are numbers in JSON and are refused.
    bool value(const QJsonValue& v, const QString& where, bool* out) {
        if (!v.isBool())
            return fail(where, "not true or false");
        *out = v.toBool();
        return true;
    }
    bool value(const QJsonValue& v, const QString& where, double* out) {
        if (!v.isDouble())
            return fail(where, "not a number");
        // What cannot be written back would make the next kept file unreadable.
        if (!std::isfinite(v.toDouble()))
            return fail(where, "not a finite number");
        *out = v.toDouble();
        return true;
    }
    bool value(const QJsonValue& v, const QString& where, int32_t* out) { return integer(v, where, out); }
    bool value(const QJsonValue& v, const QString& where, int64_t* out) { return integer(v, where, out); }

    // A key that is missing keeps the field's value as it is.
    template <typename T> bool optional(const QJsonObject& o, const char* key, const QString& where, T* out) {
        // Looking up an absent key gives an undefined value. A key present with null is not
        // undefined, so it goes on to value() and is a fault there.
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isUndefined() || value(v, where + QLatin1Char('.') + QLatin1String(key), out);
    }

    bool object(const QJsonValue& v, const QString& where, QJsonObject* out) {
        if (!v.isObject())
            return fail(where, "not an object");
        *out = v.toObject();
        return true;
    }
    // A missing key counts as an empty list, matching the writer, which leaves empty lists out. A
    // key that holds something other than a list is a fault.
    bool array(const QJsonObject& o, const char* key, const QString& where, QJsonArray* out) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            *out = {};
            return true;
        }
        if (!v.isArray())
            return fail(where + QLatin1Char('.') + QLatin1String(key), "not a list");
        *out = v.toArray();
        return true;
    }

    // Needs Kind and Index; the other keys may be missing and then leave `t` as the caller made
    // it.
    bool track(const QJsonValue& v, const QString& where, media::TrackInfo* t) {
        QJsonObject o;
        if (!object(v, where, &o))
            return false;
        QString kind;
        if (!value(o.value(QLatin1String("Kind")), where + QLatin1String(".Kind"), &kind))
            return false;
        // The position of the name in KindNames is the enum value: "subtitle" stops at 2, and an
        // unknown name runs on to 5.
        int k = 0;
        while (k < 5 && kind != QLatin1String(KindNames[k]))
            ++k;
        if (k == 5)
            return fail(where + QLatin1String(".Kind"), "not a kind of track");
        t->Kind = static_cast<media::TrackKind>(k);
        // The chain stops at the first false, so nothing after a bad key is looked at.
        return value(o.value(QLatin1String("Index")), where + QLatin1String(".Index"), &t->Index) &&
               optional(o, "Codec", where, &t->Codec) && optional(o, "Language", where, &t->Language) &&
               optional(o, "Title", where, &t->Title) && optional(o, "Default", where, &t->Default) &&
               optional(o, "Forced", where, &t->Forced) && optional(o, "Best", where, &t->Best) &&
               optional(o, "Channels", where, &t->Channels) &&
               optional(o, "SampleRate", where, &t->SampleRate) &&
               optional(o, "BitRate", where, &t->BitRate) && optional(o, "Width", where, &t->Width) &&
               optional(o, "Height", where, &t->Height) &&
               optional(o, "TextSubtitle", where, &t->TextSubtitle);
    }

    bool chapter(const QJsonValue& v, const QString& where, media::ChapterInfo* c) {
        QJsonObject o;
        return object(v, where, &o) && optional(o, "Start", where, &c->Start) &&
               optional(o, "End", where, &c->End) && optional(o, "Title", where, &c->Title);
    }

    // Appends without clearing `out`, so the caller passes an empty list, as the one in a fresh
    // record is expected to be.
    bool indexes(const QJsonObject& o, const char* key, const QString& where, QList<int32_t>* out) {
        QJsonArray a;
        if (!array(o, key, where, &a))
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            int32_t index = 0;
            if (!value(a[i], QStringLiteral("%1.%2[%3]").arg(where, QLatin1String(key)).arg(i), &index))
                return false;
            out->append(index);
        }
        return true;
    }

    // Expects a default-constructed `rec`, because missing keys leave its fields alone. Keys that
    // are not known here are passed over without a fault.
    bool record(const QJsonValue& v, const QString& where, TTree* rec) {
        QJsonObject o;
        if (!object(v, where, &o))
            return false;
        for (const Field& f : RecordFields) {
            // The address of the member has the field's own pointer type, and through it
            // optional() reaches the matching value() overload.
            const bool ok = std::visit(
                [&](auto member) { return optional(o, f.name, where, &(rec->*member)); }, f.member);
            if (!ok)
                return false;
        }
        QJsonArray tracks, chapters;
        if (!array(o, "SourceTracks", where, &tracks) || !array(o, "SourceChapters", where, &chapters))
            return false;
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            // Made anew in each round, so keys missing from one track take the defaults and not
            // the values of the track before.
            media::TrackInfo t;
            if (!track(tracks[i], QStringLiteral("%1.SourceTracks[%2]").arg(where).arg(i), &t))
                return false;
            rec->SourceTracks.push_back(std::move(t));
        }
        for (qsizetype i = 0; i < chapters.size(); ++i) {
            media::ChapterInfo c;
            if (!chapter(chapters[i], QStringLiteral("%1.SourceChapters[%2]").arg(where).arg(i), &c))
                return false;
            rec->SourceChapters.push_back(std::move(c));
        }
        return indexes(o, "AudioTracks", where, &rec->AudioTracks) &&
               indexes(o, "SubtitleTracks", where, &rec->SubtitleTracks);
    }

    // Reads one level of rows and calls itself for the level below. Depth 0 is the top object with
    // its "jobs" list; deeper levels use "rows". `where` is empty at the top, so paths come out as
    // "jobs[0].rows[1]".
    bool rows(const QJsonObject& o, const QString& where, int depth, std::vector<KeptRow>* out) {
        QJsonArray a;
        if (!array(o, depth == 0 ? "jobs" : "rows", where, &a))
            return false;
        // Jobs are read at depth 0, the rows below them at 1 and theirs at 2; at depth 3 only an
        // empty or missing list passes. This also bounds the recursion, whatever the file holds.
        if (depth == MaxDepth && !a.isEmpty())
            return fail(where, "rows nested too deep");
        for (qsizetype i = 0; i < a.size(); ++i) {
            const QString here =
                QStringLiteral("%1%2[%3]").arg(where, QLatin1String(depth == 0 ? "jobs" : ".rows")).arg(i);
            QJsonObject r;
            if (!object(a[i], here, &r))
                return false;
            KeptRow row;
            // Without this key the row keeps KeptRow's defaults: no check box, unchecked.
            const QJsonValue check = r.value(QLatin1String("check"));
            if (!check.isUndefined()) {
                int state = 0;
                if (!integer(check, here + QLatin1String(".check"), &state))
                    return false;
                // The range is tested while the value is still an int, before the cast to the
                // enum. 0, 1 and 2 are unchecked, partially checked and checked; 3 is refused.
                if (state < Qt::Unchecked || state > Qt::Checked)
                    return fail(here + QLatin1String(".check"), "not a check state");
                row.checkable = true;
                row.check = static_cast<Qt::CheckState>(state);
            }
            // A row without "record" fails here, since an undefined value is not an object. The
            // record comes before the rows below it, so its fault is the one reported if both are
            // bad.
            if (!record(r.value(QLatin1String("record")), here + QLatin1String(".record"), &row.rec) ||
                !rows(r, here, depth + 1, &row.rows))
                return false;
            out->push_back(std::move(row));
        }
        return true;
    }
};

} // namespace

// For version 1 the result is "Quorvel job list 1", a line break, the JSON on one line and a
// closing line break, which the JSON parser skips as white space.
QByteArray writeJobList(const KeptList& list) {
    QJsonArray jobs;
    for (const KeptRow& job : list.jobs)
        jobs.append(rowObject(job));
    const QJsonObject top{{QLatin1String("NextJobID"), list.NextJobID}, {QLatin1String("jobs"), jobs}};
    return Magic + QByteArray::number(JobListVersion) + '\n' +
           QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n';
}

// Clears `list` first and fills it only at the end, so each failing return leaves it empty. `why`
// is set only on failure.
bool readJobList(const QByteArray& bytes, KeptList* list, QString* why) {
    *list = {};
    // Everything before the first line break is the header. Bytes that have the right beginning
    // but no line break are also turned away as not a job list.
    const qsizetype end = bytes.indexOf('\n');
    if (!bytes.startsWith(Magic) || end < 0) {
        *why = QStringLiteral("it is not a Quorvel job list");
        return false;
    }
    bool number = false;
    // Magic holds no line break, so once it matches, `end` cannot lie before its end. For version
    // 1 `end` is 18 and the slice is the single byte at 17.
    const int version = bytes.mid(Magic.size(), end - Magic.size()).toInt(&number);
    if (!number || version < 1) {
        *why = QStringLiteral("it is damaged: no version on its first line");
        return false;
    }
    // Tested before the JSON is parsed, so a newer format is named as such even if its body would
    // not parse here.
    if (version > JobListVersion) {
        *why = QStringLiteral("it was written by a newer Quorvel (format %1; this one reads %2)")
                   .arg(version)
                   .arg(JobListVersion);
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(end + 1), &error);
    if (error.error != QJsonParseError::NoError) {
        *why = QStringLiteral("it is damaged: %1 at byte %2")
                   .arg(error.errorString())
                   .arg(end + 1 + error.offset);
        return false;
    }
    Reader reader;
    // Built apart from the caller's list, so rows read before a fault never reach it.
    KeptList read;
    QJsonObject top;
    // A document that is valid JSON but has a list at its top is passed on as null, and fails as
    // "the file: not an object".
    if (reader.object(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), QStringLiteral("the file"),
                      &top) &&
        reader.value(top.value(QLatin1String("NextJobID")), QStringLiteral("NextJobID"), &read.NextJobID) &&
        reader.rows(top, QString(), 0, &read.jobs)) {
        // The reader accepts the full int32_t range, so negative numbers are ruled out separately.
        if (read.NextJobID < 0) {
            *why = QStringLiteral("it is damaged: NextJobID: out of range");
            return false;
        }
        *list = std::move(read);
        return true;
    }
    *why = QStringLiteral("it is damaged: ") + reader.fault;
    return false;
}

// Clears `list` itself, because the early returns below never reach readJobList. A missing file is
// reported like one that cannot be opened.
bool loadJobList(const QString& path, KeptList* list, QString* why) {
    *list = {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("it cannot be read: ") + file.errorString();
        return false;
    }
    if (file.size() > MaxFileSize) {
        *why = QStringLiteral("it is too large to be a Quorvel job list");
        return false;
    }
    // The size seen above may no longer hold when the file is read, so the read is bounded as
    // well. The extra byte tells a file of exactly 67108864 bytes, which is accepted, from a
    // longer one.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    // A failed read can still return some bytes; without this check they would be parsed and the
    // file called damaged rather than unreadable.
    if (file.error() != QFileDevice::NoError) {
        *why = QStringLiteral("it cannot be read: ") + file.errorString();
        return false;
    }
    if (bytes.size() > MaxFileSize) {
        *why = QStringLiteral("it is too large to be a Quorvel job list");
        return false;
    }
    return readJobList(bytes, list, why);
}

} // namespace jobs
