#include "prefs/UpdateCheck.h"

#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "prefs/UpdateHttp.h"
#include "prefs/UpdateManifest.h"
#include "prefs/UpdateWindow.h"
#include "prefs/VendorSettings.h"
#include "prefs/Version.h"
#include "settings/AppPaths.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace {

const QString UnavailableMessage = QStringLiteral("Server is unavailable, please try again later!");

QString exeFileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

UpdateCheck::UpdateCheck(QWidget* windowParent) : QObject(windowParent) {
    Form_Update = new TForm_Update(windowParent);
    if (!windowParent)
        ownWindow_ = Form_Update;
}

UpdateCheck::~UpdateCheck() {
    delete ownWindow_;
}

void UpdateCheck::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    if (updateNow_)
        updateNow_->setEnabled(!busy);
}

void UpdateCheck::check() {
    if (running_)
        return;
    running_ = true;
    struct Done {
        UpdateCheck* self;
        ~Done() {
            self->setBusy(false);
            self->running_ = false;
        }
    } done{this};
    setBusy(true);

    const prefs::VendorSettings vendor = prefs::readVendorSettings();
    std::optional<QByteArray> text;
    {
        prefs::UpdateHttp http(exeFileName(), stallTime);
        text = http.fetchManifest(QUrl(prefs::manifestUrl(vendor)));
    }
    if (!text) {
        if (isInteractive())
            platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok,
                                  QStringLiteral("Can not updating, please check your network connection!"));
        return;
    }

    const prefs::UpdateManifest manifest =
        prefs::readUpdateManifest(QString::fromUtf8(*text), prefs::programVersion());
    switch (manifest.verdict) {
    case prefs::UpdateManifest::Verdict::NotNewer:
        if (isInteractive())
            platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok,
                                  QStringLiteral("No updates available now!"));
        return;
    case prefs::UpdateManifest::Verdict::NoDownload:
        return;
    case prefs::UpdateManifest::Verdict::Malformed:
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, UnavailableMessage);
        return;
    case prefs::UpdateManifest::Verdict::Offer:
        break;
    }
    const QUrl link = QUrl::fromUserInput(manifest.link.trimmed());
    if (manifest.hasLink && !prefs::isUpdateAddress(link)) {
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, UnavailableMessage);
        return;
    }

    // The user reads the notes at leisure: no busy cursor over them.
    QGuiApplication::restoreOverrideCursor();
    const platform::MsgResult answer =
        platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::OkCancel, manifest.notes);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (answer != platform::MsgResult::Ok)
        return;
    if (manifest.hasLink) {
        platform::openForUser(link);
        return;
    }

    Form_Update->exeFileName = exeFileName();
    Form_Update->publicKey = vendor.updateKey;
    Form_Update->stallTime = stallTime;
    Form_Update->onFinished = startUpdater ? startUpdater : &UpdateCheck::startUpgradeProgram;
    Form_Update->setFiles(manifest.files);
    setBusy(false);
    Form_Update->exec();
}

void UpdateCheck::startUpgradeProgram() {
    const QString dir = settings::exeDir();
    if (!QProcess::startDetached(dir + QStringLiteral("quorvel-upgrade"), {}, dir)) {
        // The staged files and Update.dat stay; the program goes on as it is.
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QStringLiteral("Can not find required files, please reinstall!"));
        return;
    }
    QCoreApplication::quit();
}
