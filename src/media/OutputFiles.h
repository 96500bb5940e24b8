#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace media {

// How an output comes to its name. A task writes into a hidden part file in the output's folder,
// ".<name>.<pid>.quorvel-part", and the part takes the output's name only once its trailer is written, by a
// rename that never replaces a file. A run that is killed leaves no broken file under a name a player would
// open; the pid in the part's name and a lock held on the part while it is written tell a later start whether
// anybody still writes it.

// The part file an output is written as: beside it, hidden, and carrying this process's id.
std::string partPath(const std::string& path);

// Names that tasks of this process will write. Reserving fails when a task holds the name already; a file of
// that name is the caller's to check.
bool reserveOutputName(const std::string& path);
void releaseOutputName(const std::string& path);
// Something of that name exists (a file, a link, a folder), or a task of this process holds it.
bool outputNameTaken(const std::string& path);

// The next numbered form of an output name in the program's own naming: "a_(new).mp4" gives "a_(new_1).mp4",
// "a_(new_4)_rv10.rm" gives "a_(new_5)_rv10.rm", and a name without the suffix ("a.mp4") gives "a_(new).mp4".
std::string nextNumberedName(const std::string& path);

// The ways of renaming without replacing, tried in this order by Best: renameat2 with RENAME_NOREPLACE; a
// hard link and unlink where the file system cannot do that; and where it has no hard links either (FAT), an
// empty file created exclusively under the new name and replaced by the rename.
enum class RenameWay { Best, NoReplace, Link, Placeholder };
// 0 when `from` now has the name `to`; otherwise the errno, EEXIST when the name is taken.
int renameNoReplace(const std::string& from, const std::string& to, RenameWay way = RenameWay::Best);

// A part being written, created exclusively and locked for as long as the object lives.
class PartFile {
public:
    PartFile() = default;
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the part of output `output`; empty on success, otherwise why not.
    std::string create(const std::string& output);
    const std::string& path() const { return path_; }
    bool open() const { return fd_ >= 0; }
    // Nothing was written into it.
    bool empty() const;
    // Deletes the part.
    void discard();
    // Empties the part, which is then discarded rather than placed.
    void clear();
    // Bytes written, 0 when none.
    std::int64_t size() const;
    // Gives the part the output's name or, when that was taken meanwhile, the next free numbered one; a file
    // is never replaced. The name given, or empty with `error` set.
    std::string place(const std::string& output, std::string* error);

private:
    int fd_ = -1;
    std::string path_;
};

// A run's claim on a folder where it keeps files between its tasks (the pieces of merged jobs), so that a
// program starting meanwhile does not take them for what a killed run left: a hidden
// ".pieces.<pid>.quorvel-claim" locked while any claim of this process on the folder lives.
class FolderClaim {
public:
    explicit FolderClaim(const std::string& folder);
    ~FolderClaim();
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

private:
    int fd_ = -1;
    std::string path_;
};

// A running program holds a claim on the folder.
bool folderClaimed(const std::string& folder);

// Deletes from `folder` the part files and claims that no running program owns: files of this user only,
// named by the patterns above, whose process has ended (or is this one) and whose lock nobody holds. A part
// whose process id was taken over by another program is left until that one ends. Returns the paths deleted.
std::vector<std::string> removeLeftParts(const std::string& folder);

} // namespace media
