#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace uninstall {

// The first line of "Uninstall.txt"; a file that starts otherwise is not a list of ours.
inline constexpr char ListHeader[] = "Brastide Uninstall";

// The lines of the list file, header included; nothing when it cannot be read or does not start with the
// header.
std::optional<QStringList> readUninstallList(const QString& path);

struct Entry {
    enum class Kind {
        File,       // a full path: the file is deleted
        Folder,     // "<DIR>" and a full path: the folder is removed when empty
        FolderTree, // "<SDIR>" and a full path: the folder, then each parent left empty
    };
    Kind kind = Kind::File;
    QString path;
};

// A marker counts only at the start of the line, so a file whose name holds "<DIR>" is still a file;
// "<SDIR>" is looked for before "<DIR>".
Entry parseEntry(const QString& line);

} // namespace uninstall
