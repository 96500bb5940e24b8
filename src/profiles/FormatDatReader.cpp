/*
 * Turns the text of a profile catalogue into TFormat records by line position. readFormatDat
 * splits the data into lines and hands one Cursor to readBlock again and again until the closing
 * line is current. Each block read leaves the cursor on the line after that block, so the order of
 * calls in readBlock is the file's grammar. Failures carry the line number at which they were
 * noticed.
 */
#include "profiles/FormatDatReader.h"

#include <QStringList>

#include <limits>

namespace profiles {

FormatDatError::FormatDatError(int line, const QString& reason)
    : std::runtime_error(QStringLiteral("line %1: %2").arg(line).arg(reason).toStdString()), line_(line),
      reason_(reason) {}

// "<Name>DVD</Name>" gives "DVD". A line lacking either bracket gives an empty text, not an error,
// so text fields accept it while number fields reject it.
QString elementContent(const QString& line) {
    const qsizetype open = line.indexOf(QLatin1Char('>'));
    if (open < 0)
        return {};
    const qsizetype close = line.indexOf(QLatin1Char('<'), open + 1);
    if (close < 0)
        return {};
    return line.mid(open + 1, close - open - 1);
}

namespace {

// Reads go through current(), which throws past the last line, so callers need no end check of
// their own inside a block.
class Cursor {
public:
    explicit Cursor(QStringList lines) : lines_(std::move(lines)) {}

    bool atEnd() const { return pos_ >= lines_.size(); }
    int lineNumber() const { return static_cast<int>(pos_) + 1; }
    const QString& current() const {
        if (atEnd())
            throw FormatDatError(lineNumber(), QStringLiteral("the file ends inside a profile"));
        return lines_[pos_];
    }
    QString take() {
        const QString& l = current();
        ++pos_;
        return l;
    }
    void skip() { take(); }
    QString content() { return elementContent(take()); }

    int64_t number(int64_t min, int64_t max, const char* field) {
        // Noted before content() moves on, so the error names the line that held the bad value.
        const int line = lineNumber();
        const QString text = content().trimmed();
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok, 10);
        if (!ok || v < min || v > max)
            throw FormatDatError(
                line, QStringLiteral("%1 is not a number that fits: \"%2\"").arg(QLatin1String(field), text));
        return v;
    }
    int32_t int32(const char* field) {
        // The cast loses nothing, since number() has already refused values outside the 32-bit
        // range.
        return static_cast<int32_t>(
            number(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), field));
    }

    // Optional lines are tested once, in order, on whatever line is current.
    bool optional(const char* marker) {
        if (current().contains(QLatin1String(marker))) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Looks without moving on, unlike optional(), so content() can then read the same line.
    bool has(const char* marker) const { return current().contains(QLatin1String(marker)); }

private:
    QStringList lines_;
    qsizetype pos_ = 1;
};

// The five double-quoted values of a header line, in order.
QStringList quotedValues(const QString& line) {
    QStringList values;
    qsizetype pos = 0;
    // A missing or unpaired quote ends the search early; readBlock recognises the bad header by
    // the short list.
    while (values.size() < 5) {
        const qsizetype open = line.indexOf(QLatin1Char('"'), pos);
        if (open < 0)
            break;
        const qsizetype close = line.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            break;
        values << line.mid(open + 1, close - open - 1);
        pos = close + 1;
    }
    return values;
}

int32_t headerInt(const QString& text, int line, const char* field) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw FormatDatError(line,
                             QStringLiteral("%1 is not a number: \"%2\"").arg(QLatin1String(field), text));
    return v;
}

TFormat readBlock(Cursor& c) {
    TFormat f;
    const int headerLine = c.lineNumber();
    const QStringList q = quotedValues(c.take());
    if (q.size() < 5)
        throw FormatDatError(
            headerLine, QStringLiteral("a profile header needs five quoted values, found %1").arg(q.size()));
    f.ID = headerInt(q[0], headerLine, "ID");
    f.Extension = q[1];
    f.FormatTag = q[2];
    f.IconName = q[3];
    f.categoryid = headerInt(q[4], headerLine, "categoryid");

    f.Name = c.content();
    // One line lies between the name and the description; its content is not used.
    c.skip();
    f.Description = c.content();
    f.SizeList = c.content();
    f.FrameRateList = c.content();
    f.VideoBitrateList = c.content();
    f.AudioBitrateList = c.content();
    f.SampleRateList = c.content();
    f.ChannelsList = c.content();

    // The list comes either filled or as an empty self-closing element. The marker with '>' does
    // not match "<AudioEnclist/>", so each form is tested separately, and when neither is present
    // no line is consumed.
    if (c.has("<AudioEnclist>"))
        f.AudioEnclist = c.content();
    c.optional("<AudioEnclist/>");
    if (c.has("<VideoEnclist>"))
        f.VideoEnclist = c.content();
    c.optional("<VideoEnclist/>");

    constexpr int64_t max32 = std::numeric_limits<int32_t>::max();
    constexpr int64_t min32 = std::numeric_limits<int32_t>::min();
    c.skip();
    f.Width = c.int32("Width");
    c.skip();
    f.Height = c.int32("Height");
    f.Video_Bitrate = c.number(min32, max32, "Video_Bitrate");
    // The file holds thousandths of a frame per second: 29970 becomes 29.97.
    f.Frame_Rate = static_cast<double>(c.int32("Frame_Rate")) / 1000.0;
    f.Sample_Rate = c.number(min32, max32, "Sample_Rate");
    f.Audio_Bitrate = c.number(min32, max32, "Audio_Bitrate");
    f.Channels = c.int32("Channels");
    f.Interpolation = c.int32("Interpolation");
    f.ResizeStyle = c.int32("ResizeStyle");
    f.Zoom = c.int32("Zoom");

    if (c.has("<AudioEncoder>"))
        f.AudioEncoder = c.content();
    c.optional("<AudioEncoder/>");
    if (c.has("<VideoEncoder>"))
        f.VideoEncoder = c.content();
    c.optional("<VideoEncoder/>");
    if (c.has("<Norm>"))
        f.Norm = c.int32("Norm");
    if (c.has("<Formate>"))
        f.Formate = c.int32("Formate");

    // Passes the last two lines of the block, so that the cursor stands on the next header or on
    // the closing line.
    c.skip();
    c.skip();
    return f;
}

} // namespace

std::vector<TFormat> readFormatDat(const QByteArray& data) {
    QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // Splitting after a final newline yields one extra empty line that the file does not have.
    if (data.endsWith('\n'))
        lines.removeLast();

    Cursor c(lines);
    std::vector<TFormat> records;
    for (;;) {
        if (c.atEnd())
            throw FormatDatError(c.lineNumber(),
                                 QStringLiteral("no line holding \"</Product>\" ends the profiles"));
        // Tested before each block, so a file may hold no profiles at all, and lines after the
        // closing one are never looked at.
        if (c.current().contains(QLatin1String("</Product>")))
            return records;
        records.push_back(readBlock(c));
    }
}

} // namespace profiles
