/*
 * Reads and edits INI text line by line, without building a model of it. Each read fetches the
 * whole text through text() and scans it; a write changes one line, or adds the missing ones, and
 * hands the joined result to store(). Both ends look at held_ first: when it is set, the copy in
 * memory stands in for the file. The methods are const and still change the file or held_.
 */
#include "settings/IniFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <limits>

namespace settings {

namespace {

// A file that cannot be opened reads as empty text, so a missing file gives every reader its
// default.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The section name when the line is a section header.
std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // "[ Setup ]" gives "Setup": the bracket closes at index 8, and the 7 characters before it are
    // trimmed. Text after the bracket is ignored.
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// Key of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QString& line) {
    if (isComment(line))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return line.left(eq).trimmed();
}

QString valueOf(const QString& line) {
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one. One
    // matching pair is removed after trimming, so spaces inside the quotes survive.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    return v;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString()), path_(path) {}

std::optional<QString> IniFile::find(const QString& section, const QString& key) const {
    const QStringList lines = text().split(QLatin1Char('\n'));
    bool inSection = false;
    for (const QString& raw : lines) {
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        // A second section of the same name is searched too; the first match in the file wins.
        if (auto name = sectionName(line)) {
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = keyOf(line); k && sameName(*k, key))
            return valueOf(line);
    }
    return std::nullopt;
}

bool IniFile::sectionExists(const QString& section) const {
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (auto name = sectionName(line); name && sameName(*name, section))
            return true;
    return false;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const {
    // A key with nothing after "=" is found, and gives an empty string instead of def.
    return find(section, key).value_or(def);
}

std::optional<int> IniFile::parseInteger(const QString& text) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return std::nullopt;
    // toLongLong() would take a second sign or prefix by itself; with digits alone let through,
    // "+-5" and "0x0x10" are refused.
    for (QChar c : t) {
        const bool ok =
            base == 16 ? isxdigit(c.toLatin1()) != 0 && c.unicode() < 128 : c.isDigit() && c.unicode() < 128;
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong v = negative ? -magnitude : magnitude;
    // The range is tested after the sign is applied, so -2147483648 passes and 2147483648 does
    // not; 0xFFFFFFFF is refused too, not wrapped to -1.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const {
    const auto text = find(section, key);
    if (!text)
        return def;
    return parseInteger(*text).value_or(def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const {
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const {
    const auto text = find(section, key);
    if (!text)
        return def;
    QString t = text->trimmed();
    // "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5", which fails and gives def.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) const {
    // A line break inside a value would split it into lines of its own.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    const QString current = text();
    // One CRLF anywhere, or an empty file, selects CRLF for the whole text; the "\r" is cut off
    // each line below and put back by the join.
    const QString eol = current.contains(QLatin1String("\r\n")) || current.isEmpty() ? QStringLiteral("\r\n")
                                                                                     : QStringLiteral("\n");
    QStringList lines = current.split(QLatin1Char('\n'));
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    // split() leaves one empty item after a final line break; put it back on writing.
    const bool finalBreak = !current.isEmpty() && current.endsWith(QLatin1Char('\n'));
    if (finalBreak || current.isEmpty())
        lines.removeLast();

    // lastInSection is the last line with text, so a new key goes before the blank lines that end
    // the section: with "[A]", "x=1", "", "[B]" it is 1 and the key is inserted at 2.
    qsizetype sectionAt = -1, lastInSection = -1, keyAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i])) {
            // A later section of the same name is not looked at; find() meets the first one
            // earlier, so it reads what is written here.
            if (sectionAt >= 0)
                break;
            if (sameName(*name, section)) {
                sectionAt = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
        if (auto k = keyOf(lines[i]); k && sameName(*k, key)) {
            keyAt = i;
            break;
        }
    }

    if (keyAt >= 0) {
        lines[keyAt] = *keyOf(lines[keyAt]) + QLatin1Char('=') + clean;
    } else if (sectionAt >= 0) {
        lines.insert(lastInSection + 1, key + QLatin1Char('=') + clean);
    } else {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(key + QLatin1Char('=') + clean);
    }

    store(lines.join(eol) + eol);
}

QString IniFile::text() const {
    return held_ ? *held_ : readAll(path_);
}

void IniFile::store(const QString& text) const {
    if (held_) {
        *held_ = text;
        return;
    }
    QSaveFile f(path_);
    // A folder that refuses new files may still allow rewriting the file in place.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly))
        throw IniWriteError(path_);
    const QByteArray out = text.toUtf8();
    // commit() comes last: until then QSaveFile normally keeps the new text in a temporary file,
    // so a failed write leaves the old file.
    if (f.write(out) != out.size() || !f.commit())
        throw IniWriteError(path_);
}

void IniFile::hold() const {
    // A second hold() keeps the copy and the changes in it; holds are not counted, so the first
    // flush() ends them all.
    if (!held_)
        held_ = readAll(path_);
}

void IniFile::flush() const {
    if (!held_)
        return;
    const QString text = *held_;
    // Cleared first, or store() would put the text back into held_ and never reach the file.
    held_.reset();
    store(text);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) const {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) const {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value) const {
    // 15 significant digits keep 0.1 as "0.1"; 17 would print 0.10000000000000001.
    writeString(section, key, QString::number(value, 'g', 15));
}

} // namespace settings
