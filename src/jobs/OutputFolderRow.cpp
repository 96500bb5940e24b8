/*
 * Keeps the chosen output folder in a read-only box, whose text is the current folder. load()
 * fills the box from Setup.ini, and a folder picked in the dialog replaces it only after passing
 * the check, then goes straight back to Setup.ini. folder() just reads the box, so it is empty
 * until load() has run. The Open button only passes a signal on; openDestination() gets the path
 * of the last file from its caller.
 */
#include "jobs/OutputFolderRow.h"

#include "platform/Buttons.h"
#include "platform/Desktop.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "settings/OutputFolder.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QUrl>

namespace jobs {

OutputFolderRow::OutputFolderRow(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("OutputFolderRow"));
    // A child of the row's parent and not in the layout below, so moving or hiding the row leaves
    // the label where it is.
    Label_output = new QLabel(QStringLiteral("Outpur Folder:"), parent);
    Label_output->setObjectName(QStringLiteral("Label_output"));
    video_name1 = new QLineEdit(this);
    video_name1->setObjectName(QStringLiteral("video_name1"));
    // With typing blocked, the user can change the folder only through the dialog, which checks
    // it.
    video_name1->setReadOnly(true);
    video_name1->setFixedWidth(488 - 28);
    YCLButton5 = platform::pictureButton("YCLButton5", QStringLiteral(":/images/btn_folder.png"),
                                         QStringLiteral("Choose the output folder"), {20, 20}, this);
    connect(YCLButton5, &QToolButton::clicked, this, &OutputFolderRow::YCLButton5Click);
    bsSkinButton1 = platform::textButton("bsSkinButton1", QStringLiteral("Open"), this);
    bsSkinButton1->setToolTip(QStringLiteral("Show the last converted file, or the output folder"));
    connect(bsSkinButton1, &QToolButton::clicked, this, &OutputFolderRow::openRequested);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(video_name1);
    row->addWidget(YCLButton5);
    row->addWidget(bsSkinButton1);
    row->addStretch(1);
}

QString OutputFolderRow::folder() const {
    return video_name1->text();
}

void OutputFolderRow::load() {
    const settings::IniFile setup(settings::setupIniPath());
    video_name1->setText(setup.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                                          settings::defaultOutputFolder()));
}

void OutputFolderRow::YCLButton5Click() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Please Select Folder...");
    request.startDir = video_name1->text();
    const QString chosen = platform::askFolder(request, window());
    if (chosen.isEmpty())
        return;
    const settings::OutputFolderCheck check = settings::checkOutputFolder(chosen);
    // Checked before the box or Setup.ini is touched, so a refused folder changes neither and the
    // message can name the one that stays.
    if (!check.usable()) {
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              check.sentence() +
                                  QStringLiteral("\nThe output folder stays %1.").arg(video_name1->text()),
                              window());
        return;
    }
    video_name1->setText(chosen);
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), chosen);
}

void OutputFolderRow::openDestination(const QString& lastOutput) const {
    // An empty path, or a file moved or deleted since, falls through to the folder.
    if (!lastOutput.isEmpty() && QFileInfo::exists(lastOutput))
        platform::desktop().revealFile(lastOutput);
    else
        platform::openForUser(QUrl::fromLocalFile(video_name1->text()));
}

} // namespace jobs
