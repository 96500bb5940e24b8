/*
 * Writes, reads and checks the record of an update in progress. journalText and parseJournal share
 * one fixed order of lines, so a change to one needs the same change in the other. readJournal
 * hands what it could read to parseJournal, which refuses anything incomplete; writeJournal puts
 * the text into a temporary file and renames it into place. Names are checked when parsing, not
 * when writing, so a bad name shows up only at the next read.
 */
#include "upgrade/UpdateJournal.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace upgrade {

namespace {

const QByteArray Header = "quorvel-update-journal 1";

// Reads errno, so it must be called before another system call can change it.
QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A slash or ".." could lead out of the folder the name is joined to, and a NUL would cut the name
// short in a system call.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The value of a line "<key> <value>", or nothing when the line has another key or the value is not UTF-8
// (which no journal of ours holds).
std::optional<QString> value(const QByteArray& line, const char* key) {
    // The space belongs to the prefix, so "files x" is no "file" line. An empty value passes here
    // and is refused by the callers' name checks.
    const QByteArray prefix = QByteArray(key) + ' ';
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QByteArray bytes = line.mid(prefix.size());
    const QString text = QString::fromUtf8(bytes);
    // Invalid bytes decode to a replacement character, which encodes to other bytes than those
    // read; the round trip shows this.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

// One write() may take only part of the bytes, so the loop goes on from `done`. An interrupted
// call is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool isPlainRelativePath(const QString& path) {
    if (path.isEmpty())
        return false;
    // Splitting "/a", "a/" or "a//b" gives an empty part, so absolute paths and stray slashes are
    // refused along with "..".
    for (const QString& part : path.split(QLatin1Char('/')))
        if (!isPlainName(part))
            return false;
    return true;
}

// Values are written without escaping, so no name may hold a line break.
QByteArray journalText(const UpdateJournal& journal) {
    QByteArray text = Header + '\n';
    text += journal.state == UpdateJournal::State::Installed ? "state installed\n" : "state installing\n";
    text += "program " + journal.program.toUtf8() + '\n';
    text += "work " + journal.work.toUtf8() + '\n';
    for (const QString& folder : journal.folders)
        text += "folder " + folder.toUtf8() + '\n';
    for (const QString& file : journal.files)
        text += "file " + file.toUtf8() + '\n';
    return text;
}

std::optional<UpdateJournal> parseJournal(const QByteArray& text) {
    // The final line break is required because a text cut off within its last line could otherwise
    // pass with a shortened path.
    if (text.size() > MaxJournalSize || !text.endsWith('\n'))
        return std::nullopt;
    QList<QByteArray> lines = text.split('\n');
    // Splitting a text that ends in a line break leaves an empty last item, which is no line.
    lines.removeLast();
    // The least a journal can have: header, state, program, work and one file.
    if (lines.size() < 5 || lines[0] != Header)
        return std::nullopt;

    UpdateJournal journal;
    if (lines[1] == "state installing")
        journal.state = UpdateJournal::State::Installing;
    else if (lines[1] == "state installed")
        journal.state = UpdateJournal::State::Installed;
    else
        return std::nullopt;
    const auto program = value(lines[2], "program");
    const auto work = value(lines[3], "work");
    if (!program || !isPlainName(*program) || !work || !isPlainName(*work) ||
        !work->startsWith(QLatin1String(WorkFolderPrefix)) ||
        work->size() == qsizetype(std::strlen(WorkFolderPrefix)))
        return std::nullopt;
    journal.program = *program;
    journal.work = *work;

    qsizetype i = 4;
    for (; i < lines.size(); ++i) {
        const auto folder = value(lines[i], "folder");
        if (!folder)
            break;
        if (!isPlainRelativePath(*folder))
            return std::nullopt;
        journal.folders << *folder;
    }
    QSet<QString> seen;
    for (; i < lines.size(); ++i) {
        const auto file = value(lines[i], "file");
        if (!file || !isPlainRelativePath(*file) || seen.contains(*file))
            return std::nullopt;
        seen.insert(*file);
        // A file's position in this list is its number in the work folder, so the order must be
        // kept.
        journal.files << *file;
    }
    // Five lines can also be four fixed ones and a folder, which is no complete journal.
    if (journal.files.isEmpty())
        return std::nullopt;
    return journal;
}

std::optional<UpdateJournal> readJournal(const QString& path, bool* exists) {
    if (exists)
        *exists = false;
    // A link makes the open fail, and O_NONBLOCK keeps it from hanging on a FIFO.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (exists)
            *exists = errno != ENOENT;
        return std::nullopt;
    }
    if (exists)
        *exists = true;
    struct stat st {};
    QByteArray text;
    // Checked on the open descriptor, so it is the same file that is then read. When the check
    // fails, the text stays empty and parseJournal refuses it.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxJournalSize) {
        text.resize(qsizetype(st.st_size));
        qsizetype done = 0;
        while (done < text.size()) {
            const ssize_t n = ::read(fd, text.data() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        text.truncate(done);
    }
    ::close(fd);
    return parseJournal(text);
}

QString writeJournal(const QString& path, const UpdateJournal& journal) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = target + ".new";
    // "/q/Update.journal" gives "/q/". Without a slash the result is empty, and "." is opened
    // further down.
    const QByteArray folder = target.left(target.lastIndexOf('/') + 1);
    // A leftover of a run cut off while writing; removing it first means nothing is ever written through a
    // link or into another name of a file.
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return QStringLiteral("%1 cannot be written: %2").arg(QFile::decodeName(temporary), lastError());
    // The contents must be on the disk before the rename; otherwise a power loss could leave the
    // journal's name on an incomplete file.
    const bool written = writeAll(fd, journalText(journal)) && ::fsync(fd) == 0;
    // Saved now, because close() and unlink() may overwrite errno.
    const QString reason = lastError();
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        const QString why = written ? lastError() : reason;
        ::unlink(temporary.constData());
        return QStringLiteral("%1 cannot be written: %2").arg(path, why);
    }
    // The rename is a change to the folder, so the folder is synced as well to make it last
    // through a power loss.
    const int dir = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace upgrade
