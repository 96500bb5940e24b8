#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

// What a file or folder dialog is asked for, so tests can answer it instead of a person.
struct DialogRequest {
    enum class Kind { OpenFiles, OpenFile, Folder };
    Kind kind = Kind::OpenFiles;
    QString title;
    QString startDir;
    // Open dialogs only: the name filters and the position of the one preselected.
    QStringList filters;
    int selectedFilter = -1;
};

// The chosen paths; empty for Cancel.
using DialogResponder = std::function<QStringList(const DialogRequest&)>;

// Existing files the user chose; empty on Cancel.
QStringList askOpenFiles(DialogRequest request, QWidget* parent = nullptr);
// The one existing file the user chose; empty on Cancel.
QString askOpenFile(DialogRequest request, QWidget* parent = nullptr);
// The folder the user chose; empty on Cancel.
QString askFolder(DialogRequest request, QWidget* parent = nullptr);

// Replaces the dialogs by a function (tests); an empty function restores the real dialogs.
void setDialogResponder(DialogResponder responder);

} // namespace platform
