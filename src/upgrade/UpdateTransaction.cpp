#include "upgrade/UpdateTransaction.h"

#include "installation/InstallFolder.h"
#include "upgrade/UninstallListUpdate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace upgrade {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// rename() moves the name itself: a link is moved as a link, and nothing is copied half-way.
bool move(const QString& from, const QString& to) {
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

enum class Kind { None, File, Folder, Other };

// What the name itself is; a link is Other, whatever it points to.
Kind kindOf(const QString& path) {
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT ? Kind::None : Kind::Other;
    if (S_ISREG(st.st_mode))
        return Kind::File;
    return S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

bool exists(const QString& path) {
    return kindOf(path) != Kind::None;
}

// The places of the n-th file of a journal.
struct Places {
    QString staged;   // where the update check left it
    QString target;   // where it belongs
    QString taken;    // in the work folder, once taken from the staging folder
    QString replaced; // in the work folder: the installed file it replaces
};

Places places(const installation::InstallFolder& folder, const UpdateJournal& journal, qsizetype n) {
    const QString root = folder.path() + QLatin1Char('/');
    const QString work = root + journal.work + QLatin1Char('/');
    return {root + QStringLiteral("Update/") + journal.files[n], root + journal.files[n],
            work + QStringLiteral("new-%1").arg(n), work + QStringLiteral("old-%1").arg(n)};
}

// True when every folder from the installation folder down to `path`'s parent is a real folder, not a
// link, so nothing done to `path` can land elsewhere; with `make` the missing ones are made.
bool realParents(const installation::InstallFolder& folder, const QString& path, bool make) {
    const QStringList parts = path.mid(folder.path().size() + 1).split(QLatin1Char('/'));
    QString current = folder.path();
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        current += QLatin1Char('/') + parts[i];
        const Kind kind = kindOf(current);
        if (kind == Kind::Folder)
            continue;
        if (kind == Kind::None && make && ::mkdir(native(current).constData(), 0777) == 0)
            continue;
        return false;
    }
    return true;
}

// The folders the files need that are not there yet, outermost first; nothing when something other than a
// folder stands where one must be (`blocked` then names the file).
std::optional<QStringList> foldersToMake(const installation::InstallFolder& folder,
                                         const std::vector<StagedFile>& files, QString* blocked) {
    QStringList planned;
    for (const StagedFile& file : files) {
        const QStringList parts = file.relative.split(QLatin1Char('/'));
        QString relative;
        bool missing = false;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            relative += (relative.isEmpty() ? QString() : QStringLiteral("/")) + parts[i];
            if (!missing && !planned.contains(relative)) {
                const Kind kind = kindOf(folder.path() + QLatin1Char('/') + relative);
                if (kind == Kind::Folder)
                    continue;
                if (kind != Kind::None) {
                    *blocked = file.target;
                    return std::nullopt;
                }
            }
            missing = true;
            if (!planned.contains(relative))
                planned << relative;
        }
    }
    return planned;
}

// Undoes every step of the journal's update that was taken, in any state a run may have left it: each
// file back in the staging folder, each replaced file back in its place, the folders made for the update
// gone. Empty, with the work folder and the journal removed, when all went back; otherwise what did not.
QString undo(const installation::InstallFolder& folder, const UpdateJournal& journal) {
    QStringList failed;
    for (qsizetype n = journal.files.size() - 1; n >= 0; --n) {
        const Places p = places(folder, journal, n);
        // Neither staged nor taken: it was put in place.
        if (!exists(p.taken) && !exists(p.staged)) {
            if (!realParents(folder, p.target, false) || kindOf(p.target) != Kind::File ||
                !move(p.target, p.taken)) {
                failed << p.target;
                continue;
            }
        }
        if (exists(p.replaced) &&
            (!realParents(folder, p.target, false) || exists(p.target) || !move(p.replaced, p.target))) {
            failed << p.target;
            continue;
        }
        if (exists(p.taken) && (!realParents(folder, p.staged, true) || !move(p.taken, p.staged)))
            failed << p.staged;
    }
    for (auto f = journal.folders.crbegin(); f != journal.folders.crend(); ++f) {
        const QString path = folder.path() + QLatin1Char('/') + *f;
        if (realParents(folder, path, false))
            ::rmdir(native(path).constData());
    }
    const QString work = folder.path() + QLatin1Char('/') + journal.work;
    if (!failed.isEmpty())
        return QStringLiteral("%1 could not be restored; what was not is in %2")
            .arg(failed.join(QStringLiteral(", ")), work);
    ::rmdir(native(work).constData());
    ::unlink(native(journalPath(folder)).constData());
    return {};
}

// Clears up after an update whose files are all in place. Every step may be repeated, so a run cut off
// here is completed by the next.
QString completeUpdate(const installation::InstallFolder& folder, const UpdateJournal& journal) {
    QStringList newFiles;
    for (qsizetype n = 0; n < journal.files.size(); ++n) {
        const Places p = places(folder, journal, n);
        if (!exists(p.replaced))
            newFiles << p.target;
    }
    QStringList newFolders;
    for (const QString& f : journal.folders)
        newFolders << folder.path() + QLatin1Char('/') + f;
    const QString note = listNewFiles(folder, newFiles, newFolders);

    const QString root = folder.path() + QLatin1Char('/');
    for (const QString& name : {journal.work, QStringLiteral("Update")})
        if (kindOf(root + name) == Kind::Folder)
            QDir(root + name).removeRecursively();
    ::unlink(native(root + QStringLiteral("Update.dat")).constData());
    ::unlink(native(root + QStringLiteral("Update.sig")).constData());
    ::unlink(native(journalPath(folder)).constData());
    return note;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Size and SHA-256 of what can be read through `fd` from where it stands.
std::optional<std::pair<qint64, QByteArray>> hashOf(int fd) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    QByteArray block(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), size_t(block.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return std::make_pair(size, hash.result());
        hash.addData(QByteArrayView(block.constData(), n));
        size += n;
    }
}

} // namespace

QString journalPath(const installation::InstallFolder& folder) {
    return folder.path() + QLatin1Char('/') + QLatin1String(JournalName);
}

UpdateTransaction::UpdateTransaction(const installation::InstallFolder& folder) : folder_(folder) {}

QString UpdateTransaction::apply(const QString& program, const std::vector<StagedFile>& files) {
    journal_ = UpdateJournal{};
    journal_.program = program;
    for (const StagedFile& file : files)
        journal_.files << file.relative;
    QString blocked;
    const auto folders = foldersToMake(folder_, files, &blocked);
    if (!folders)
        return QStringLiteral("the folder for %1 cannot be made").arg(blocked);
    journal_.folders = *folders;

    // Made for this process's user alone: what is taken into it cannot be swapped by anyone else.
    QByteArray pattern = native(folder_.path() + QLatin1Char('/') + QLatin1String(WorkFolderPrefix) +
                                QStringLiteral("XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QStringLiteral("no work folder can be made in %1: %2").arg(folder_.path(), lastError());
    const QString work = QFile::decodeName(pattern);
    journal_.work = work.mid(work.lastIndexOf(QLatin1Char('/')) + 1);
    if (const QString failure = writeJournal(journalPath(folder_), journal_); !failure.isEmpty()) {
        ::rmdir(pattern.constData());
        return failure;
    }

    for (int n = 0; n < int(files.size()); ++n)
        if (const QString failure = take(n, files[n]); !failure.isEmpty())
            return failed(failure);
    for (int n = 0; n < int(files.size()); ++n)
        if (const QString failure = check(n, files[n]); !failure.isEmpty())
            return failed(failure);
    for (int n = 0; n < int(files.size()); ++n)
        if (const QString failure = install(n); !failure.isEmpty())
            return failed(failure);
    journal_.state = UpdateJournal::State::Installed;
    if (const QString failure = writeJournal(journalPath(folder_), journal_); !failure.isEmpty())
        return failed(failure);
    return {};
}

QString UpdateTransaction::complete() {
    return completeUpdate(folder_, journal_);
}

QString UpdateTransaction::take(int n, const StagedFile& file) {
    const Places p = places(folder_, journal_, n);
    if (!move(file.staged, p.taken))
        return QStringLiteral("%1 cannot be taken from the staging folder: %2").arg(file.staged, lastError());
    return {};
}

QString UpdateTransaction::check(int n, const StagedFile& file) {
    const Places p = places(folder_, journal_, n);
    const Descriptor fd(::open(native(p.taken).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(file.staged)
                              : QStringLiteral("%1 cannot be read: %2").arg(file.staged, lastError());
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a plain file").arg(file.staged);
    // Another name could change the file after the check, and the rights set below would reach it too.
    if (st.st_nlink != 1)
        return QStringLiteral("%1 has more than one hard link").arg(file.staged);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user").arg(file.staged);

    // A download is written with plain file rights; an executable it replaces must stay executable. Nobody
    // else may write to it from now on.
    struct stat old {};
    const mode_t mode =
        (::lstat(native(p.target).constData(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode
                                                                                  : st.st_mode) &
        0755;
    if (::fchmod(fd.get(), mode) != 0)
        return QStringLiteral("%1 cannot take the rights of %2: %3").arg(file.staged, p.target, lastError());
    const auto hash = hashOf(fd.get());
    if (!hash || hash->first != file.size || hash->second != file.sha256)
        return QStringLiteral("%1 is not the file that was signed").arg(file.staged);
    return {};
}

QString UpdateTransaction::install(int n) {
    const Places p = places(folder_, journal_, n);
    if (!realParents(folder_, p.target, true))
        return QStringLiteral("the folder for %1 cannot be made").arg(p.target);
    const Kind kind = kindOf(p.target);
    if (kind == Kind::Folder)
        return QStringLiteral("a folder is in the way of %1").arg(p.target);
    if (kind != Kind::None && !move(p.target, p.replaced))
        return QStringLiteral("%1 cannot be replaced: %2").arg(p.target, lastError());
    if (!move(p.taken, p.target))
        return QStringLiteral("%1 cannot be put in place: %2").arg(p.target, lastError());
    return {};
}

QString UpdateTransaction::failed(const QString& failure) {
    const QString undone = undo(folder_, journal_);
    return undone.isEmpty() ? failure : failure + QStringLiteral("; ") + undone;
}

Recovery recoverCutOffUpdate(const installation::InstallFolder& folder) {
    Recovery recovery;
    const QString path = journalPath(folder);
    // A journal cut off while it was written never took effect, and the work folder made for it is still
    // empty; rmdir() takes nothing else.
    ::unlink(native(path + QStringLiteral(".new")).constData());
    const QStringList works = QDir(folder.path())
                                  .entryList({QLatin1String(WorkFolderPrefix) + QLatin1Char('*')},
                                             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& work : works)
        ::rmdir(native(folder.path() + QLatin1Char('/') + work).constData());
    bool found = false;
    const std::optional<UpdateJournal> journal = readJournal(path, &found);
    if (!found)
        return recovery;
    if (!journal) {
        recovery.outcome = Recovery::Outcome::Failed;
        recovery.failure = QStringLiteral("%1 cannot be read as the journal of an update").arg(path);
        return recovery;
    }
    recovery.program = journal->program;
    if (journal->state == UpdateJournal::State::Installed) {
        recovery.note = completeUpdate(folder, *journal);
        recovery.outcome = Recovery::Outcome::Completed;
        return recovery;
    }
    recovery.failure = undo(folder, *journal);
    recovery.outcome = recovery.failure.isEmpty() ? Recovery::Outcome::Undone : Recovery::Outcome::Failed;
    return recovery;
}

} // namespace upgrade
