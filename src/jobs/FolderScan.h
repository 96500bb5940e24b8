#pragma once

#include <QString>
#include <QStringList>

namespace jobs {

// Name order as file managers show it: letters without regard to case or accents, runs of digits by their
// value ("f92" before "f291"). Names equal by that rule are ordered case- and accent-sensitively, so the
// order is total and the same under every locale.
bool naturalLess(const QString& a, const QString& b);

// The media files of one folder (not of its subfolders) that Add Folder takes, in natural name order, as
// full paths. Names beginning with "." and entries that are folders are skipped.
QStringList folderMediaFiles(const QString& folder);

} // namespace jobs
