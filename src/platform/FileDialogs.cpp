/*
 * Asks the user for files or a folder, or lets an installed responder answer instead. Each
 * function sets request.kind itself, overriding the caller's value, so that a responder can tell
 * the requests apart.
 */
#include "platform/FileDialogs.h"

#include <QFileDialog>

namespace platform {

namespace {
// Created on first use, so it is ready however early a responder is set.
DialogResponder& responder() {
    static DialogResponder r;
    return r;
}
} // namespace

void setDialogResponder(DialogResponder r) {
    responder() = std::move(r);
}

QStringList askOpenFiles(DialogRequest request, QWidget* parent) {
    request.kind = DialogRequest::Kind::OpenFiles;
    if (responder())
        return responder()(request);
    QFileDialog dialog(parent, request.title, request.startDir);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(request.filters);
    // The dialog may have rewritten the filter texts; pick the preselected one by position.
    if (request.selectedFilter >= 0)
        dialog.selectNameFilter(dialog.nameFilters().value(request.selectedFilter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

// value(0) turns an empty answer into an empty string, so a responder's Cancel needs no check of
// its own.
QString askOpenFile(DialogRequest request, QWidget* parent) {
    request.kind = DialogRequest::Kind::OpenFile;
    if (responder())
        return responder()(request).value(0);
    QFileDialog dialog(parent, request.title, request.startDir);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(request.filters);
    if (request.selectedFilter >= 0)
        dialog.selectNameFilter(dialog.nameFilters().value(request.selectedFilter));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

QString askFolder(DialogRequest request, QWidget* parent) {
    request.kind = DialogRequest::Kind::Folder;
    if (responder())
        return responder()(request).value(0);
    // The filters in the request play no part here; a responder still receives them.
    return QFileDialog::getExistingDirectory(parent, request.title, request.startDir);
}

} // namespace platform
