/*
 * Carries an output from a hidden, locked part file to its final name without replacing anything,
 * and clears away what ended processes left behind. Ownership rests on two signs read together:
 * the process id in a file's name and a flock on the open file, which the system drops when its
 * holder dies. Within the process, a set of reserved names and a count of claims per path are
 * shared between tasks, each under its own mutex. A PartFile goes through create, then place or
 * discard.
 */
#include "media/OutputFiles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace media {

namespace {

namespace fs = std::filesystem;

const std::string PartEnding = ".quorvel-part";
const std::string ClaimEnding = ".quorvel-claim";
// Room for the dot, the process id and the ending within a file name's 255 bytes.
constexpr std::size_t NameRoom = 200;

// Gives one spelling to one path, so that in /w both "./b.mp4" and "a/../b.mp4" are reserved as
// "/w/b.mp4". Links are not resolved, so a file reached through a linked folder keeps a separate
// name.
std::string absoluteNormal(const std::string& path) {
    std::error_code ec;
    const fs::path a = fs::absolute(path, ec);
    return (ec ? fs::path(path) : a).lexically_normal().string();
}

std::string fileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash stays on the end, so folderOf(p) + fileNameOf(p) is p again, also when there is no
// folder.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string errorText(int error) {
    return std::strerror(error);
}

std::mutex& namesMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& reservedNames() {
    static std::set<std::string> names;
    return names;
}

// The process id in a name of ours with the given ending (".<what>.<pid><ending>"), or 0.
pid_t ownerOf(const std::string& name, const std::string& ending) {
    // Reads back what partPath and FolderClaim write: ".a.mp4.4711.quorvel-part" gives 4711.
    // Callers take 0 as "not one of ours", so any doubt about the form must end in 0.
    if (name.size() < ending.size() + 3 || name[0] != '.' ||
        name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
        return 0;
    const std::string rest = name.substr(0, name.size() - ending.size());
    const std::size_t dot = rest.rfind('.');
    // There must be a dot besides the leading one, with one to nine digits after it; the limit
    // keeps the sum below from overflowing pid_t.
    if (dot == std::string::npos || dot == 0 || rest.size() - dot - 1 > 9 || dot + 1 == rest.size())
        return 0;
    pid_t pid = 0;
    for (std::size_t i = dot + 1; i < rest.size(); ++i) {
        if (rest[i] < '0' || rest[i] > '9')
            return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// Another process of that id runs. This process's own id in an old name was left by an earlier program
// that had the same id; whether this one writes the file now, its lock tells.
bool otherProcessRuns(pid_t pid) {
    if (pid == ::getpid())
        return false;
    // Signal 0 delivers nothing and just tests for the process; EPERM means that it exists under
    // another user.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// Deletes `name` in the folder `dir` (a descriptor, or AT_FDCWD with a full path) when it is a file of
// ours that nobody owns any more.
bool removeIfLeft(int dir, const std::string& name, pid_t owner) {
    if (owner <= 0 || otherProcessRuns(owner))
        return false;
    // O_NOFOLLOW refuses a link under the name, and O_NONBLOCK keeps a pipe of that name from
    // holding up the open.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The order of the tests below matters: the lock is taken first, then the name is compared
    // with the open file by device and inode, and the unlink comes last. A flock belongs to one
    // opening of the file, so a part that another task of this same process is writing is refused
    // as well.
    struct stat held {};
    struct stat now {};
    // Other users' files are theirs to tidy, and a name that was replaced meanwhile is not the file checked.
    const bool gone =
        ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino && ::unlinkat(dir, name.c_str(), 0) == 0;
    ::close(fd);
    return gone;
}

std::vector<std::string> namesIn(int dir) {
    std::vector<std::string> names;
    // closedir also closes the descriptor its stream was made from, so the stream gets a copy and
    // the caller's dir stays usable. Taking all names first also means that deleting files cannot
    // disturb the reading.
    const int copy = ::dup(dir);
    if (copy < 0)
        return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

std::map<std::string, int>& claimCounts() {
    static std::map<std::string, int> counts;
    return counts;
}

std::mutex& claimMutex() {
    static std::mutex m;
    return m;
}

} // namespace

std::string partPath(const std::string& path) {
    const std::string full = absoluteNormal(path);
    std::string name = fileNameOf(full);
    // name[cut] is the first byte dropped. If a three-byte character fills bytes 199 to 201,
    // name[200] is a continuation byte, cut goes back to 199 and the whole character is left out.
    if (name.size() > NameRoom) {
        std::size_t cut = NameRoom;
        // Never half a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return folderOf(full) + "." + name + "." + std::to_string(::getpid()) + PartEnding;
}

// Test and insertion happen under one lock, so of two tasks asking for the same name just one gets
// true. The name stays held until releaseOutputName is called with a path that normalises to the
// same text.
bool reserveOutputName(const std::string& path) {
    std::lock_guard lock(namesMutex());
    return reservedNames().insert(absoluteNormal(path)).second;
}

void releaseOutputName(const std::string& path) {
    std::lock_guard lock(namesMutex());
    reservedNames().erase(absoluteNormal(path));
}

bool outputNameTaken(const std::string& path) {
    struct stat st {};
    // lstat, not stat, so that a link whose target is gone still counts as taken.
    if (::lstat(path.c_str(), &st) == 0)
        return true;
    std::lock_guard lock(namesMutex());
    return reservedNames().count(absoluteNormal(path)) > 0;
}

// The last "_(new" in the name is the one that counts. One not followed by ")" or by "_", digits
// and ")" is ordinary text, so "a_(new_x).mp4" gives "a_(new_x)_(new).mp4".
std::string nextNumberedName(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string name = fileNameOf(path);
    const std::size_t at = name.rfind("_(new");
    if (at != std::string::npos) {
        const std::size_t i = at + 5;
        if (i < name.size() && name[i] == ')')
            return folder + name.substr(0, at) + "_(new_1)" + name.substr(i + 1);
        // In "a_(new_4)_rv10.rm" i is 6, at the underscore, and j stops at 8, at the bracket,
        // leaving "4" between them. At most nine digits are taken, so stol and the increment stay
        // in range.
        std::size_t j = i + 1;
        while (j < name.size() && j - i <= 9 && name[j] >= '0' && name[j] <= '9')
            ++j;
        if (i < name.size() && name[i] == '_' && j > i + 1 && j < name.size() && name[j] == ')') {
            const long n = std::stol(name.substr(i + 1, j - i - 1));
            return folder + name.substr(0, at) + "_(new_" + std::to_string(n + 1) + ")" + name.substr(j + 1);
        }
    }
    std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden name rather than an extension: ".x" gives ".x_(new)".
    if (dot == 0 || dot == std::string::npos)
        dot = name.size();
    return folder + name.substr(0, dot) + "_(new)" + name.substr(dot);
}

int renameNoReplace(const std::string& from, const std::string& to, RenameWay way) {
    const bool best = way == RenameWay::Best;
    if (best || way == RenameWay::NoReplace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;
        // These three errors say that the kernel or file system cannot do this kind of rename, and
        // Best goes on to the next way. Others, EEXIST among them, are the answer itself.
        const int e = errno;
        if (!best || (e != EINVAL && e != ENOSYS && e != EOPNOTSUPP))
            return e;
    }
    if (best || way == RenameWay::Link) {
        // link fails with EEXIST when the name is taken, which is what keeps this way from
        // replacing a file. For a moment the file has both names.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return 0;
        }
        const int e = errno;
        if (!best || (e != EPERM && e != EOPNOTSUPP && e != ENOSYS))
            return e;
    }
    // The name is ours once this exclusive create succeeds; the rename then replaces only our empty file.
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return 0;
    // errno is saved before the unlink can change it; the unlink takes the empty placeholder away,
    // so that a failed rename does not leave the name occupied.
    const int e = errno;
    ::unlink(to.c_str());
    return e;
}

// Closing gives up the lock but does not delete: a part neither placed nor discarded stays on
// disk, where removeLeftParts can then take it.
PartFile::~PartFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::string PartFile::create(const std::string& output) {
    path_ = partPath(output);
    // Two attempts at most: the second follows when the file in the way was a leftover and has
    // been deleted. A part still locked by another task cannot be deleted and ends in the message.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            break;
        const int e = errno;
        // A part of an earlier program that had this process's id is in the way.
        if (e != EEXIST || attempt > 0 ||
            !removeIfLeft(AT_FDCWD, path_, ownerOf(fileNameOf(path_), PartEnding)))
            return "Could not create \"" + output +
                   "\": " + (e == EEXIST ? "another task writes it" : errorText(e));
    }
    // A new file nobody else has open: the lock tells a later start that the part is being written.
    ::flock(fd_, LOCK_EX | LOCK_NB);
    return {};
}

// Asks the file itself, so bytes written through another descriptor on path() count too. Without
// an open part the answer is true; when fstat fails it is false, although size() then gives 0.
bool PartFile::empty() const {
    struct stat st {};
    return fd_ < 0 || (::fstat(fd_, &st) == 0 && st.st_size == 0);
}

// If the part cannot be cut to nothing it is deleted, so its old content does not remain in either
// case.
void PartFile::clear() {
    if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0)
        discard();
}

std::int64_t PartFile::size() const {
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 ? std::int64_t(st.st_size) : 0;
}

// The name goes while the lock is still held. Setting fd_ to -1 makes a second call do nothing.
void PartFile::discard() {
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
}

// error must not be null, as failures are written through it without a test.
std::string PartFile::place(const std::string& output, std::string* error) {
    std::string target = output;
    for (int tries = 0; tries < 10000; ++tries) {
        // The wanted name is tried without asking outputNameTaken, which would say yes because of
        // the task's own reservation. The rename decides, so a file that appears at the last
        // moment gives EEXIST and another round.
        const int e = renameNoReplace(path_, target);
        if (e == 0) {
            // From here on path_ is the finished output, so a later discard(), or a clear() that
            // fails, would delete that file.
            path_ = target;
            return target;
        }
        if (e != EEXIST) {
            *error = "Could not give the output its name \"" + target + "\": " + errorText(e);
            return {};
        }
        // With a.mp4 and a_(new).mp4 taken, this arrives at a_(new_1).mp4. Names reserved by other
        // tasks are skipped too, though no file exists yet.
        do
            target = nextNumberedName(target);
        while (outputNameTaken(target));
    }
    *error = "No free name is left for \"" + output + "\"";
    return {};
}

FolderClaim::FolderClaim(const std::string& folder) {
    std::string dir = absoluteNormal(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    path_ = dir + ".pieces." + std::to_string(::getpid()) + ClaimEnding;
    // Open and count go together under the mutex; otherwise the last claim's destructor could
    // unlink the file between the two.
    std::lock_guard lock(claimMutex());
    // No O_EXCL here, unlike for a part: a second claim of this process on the folder has to open
    // the same file. If the open fails, the object holds no claim and its destructor does nothing.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return;
    // Shared: every claim of this process holds the same file.
    ::flock(fd_, LOCK_SH);
    ++claimCounts()[path_];
}

FolderClaim::~FolderClaim() {
    if (fd_ < 0)
        return;
    std::lock_guard lock(claimMutex());
    // With two claims alive the first to go leaves a count of 1 and the file in place; the second
    // brings it to 0 and deletes the file.
    if (--claimCounts()[path_] == 0) {
        claimCounts().erase(path_);
        ::unlink(path_.c_str());
    }
    ::close(fd_);
}

// This process's own claims count as well, since its shared lock on one opening of the file blocks
// the exclusive lock tried on another. A folder that cannot be opened gives false.
bool folderClaimed(const std::string& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    bool claimed = false;
    for (const std::string& name : namesIn(dir)) {
        const pid_t owner = ownerOf(name, ClaimEnding);
        if (owner <= 0)
            continue;
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held, or just made by a program that has not locked it yet.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || otherProcessRuns(owner))
            claimed = true;
        ::close(fd);
    }
    ::close(dir);
    return claimed;
}

std::vector<std::string> removeLeftParts(const std::string& folder) {
    std::vector<std::string> removed;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return removed;
    // The paths returned keep the caller's spelling of the folder; they are not made absolute.
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    for (const std::string& name : namesIn(dir)) {
        // A name that fits neither ending leaves owner at 0, which removeIfLeft refuses, so other
        // files in the folder are not touched.
        pid_t owner = ownerOf(name, PartEnding);
        if (owner == 0)
            owner = ownerOf(name, ClaimEnding);
        if (removeIfLeft(dir, name, owner))
            removed.push_back(prefix + name);
    }
    ::close(dir);
    return removed;
}

} // namespace media
