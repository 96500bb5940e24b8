#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace installation {
class InstallFolder;
}

namespace upgrade {

// One downloaded file: where the update check left it and where it belongs.
struct StagedFile {
    QString relative; // "/"-separated, below the installation folder
    QString staged;   // <folder>/Update/<relative>
    QString target;   // <folder>/<relative>
    // What the vendor signed for it (checkSignedList): the installed file must be exactly that.
    qint64 size = -1;
    QByteArray sha256;
};

// What Update.dat asks for, checked before anything is touched.
struct UpdatePlan {
    QString program; // a plain file name in the folder, started once the files are in place
    std::vector<StagedFile> files;
    QString refusal; // why nothing may be done; empty when the plan holds
};

// The staging folder the update check downloads into.
QString stagingFolder(const installation::InstallFolder& folder);

// Reads Update.dat in the folder: the program's file name, then one staged path per line. Every staged file
// must be a plain file inside <folder>/Update/, reached without leaving it through ".." or a symbolic
// link, and its target must lie inside the folder; otherwise the whole update is refused.
UpdatePlan readUpdatePlan(const installation::InstallFolder& folder);

} // namespace upgrade
