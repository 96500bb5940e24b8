#pragma once

#include "settings/AppPaths.h"

#include <QString>

namespace settings {

// Whether a folder can take the converted files, and if not, why.
struct OutputFolderCheck {
    enum class Problem { None, NotSet, Missing, NotAFolder, NotWritable };
    Problem problem = Problem::None;
    // The folder as an absolute path.
    QString folder;
    // The system's words when it refused a new file there, e.g. "Permission denied".
    QString reason;

    bool usable() const { return problem == Problem::None; }
    // "the output folder /x does not exist" and the like; empty when usable.
    QString describe() const;
    // The same as a sentence of its own: "The output folder /x does not exist."
    QString sentence() const;
};

// Checks that `folder` exists, is a folder and takes a new file (a temporary one, removed at once).
OutputFolderCheck checkOutputFolder(const QString& folder);

// As checkOutputFolder, after making the folder when it is the program's own and missing: that one is part
// of the program's layout, a folder the user named is never made.
OutputFolderCheck prepareOutputFolder(const QString& folder);

} // namespace settings
