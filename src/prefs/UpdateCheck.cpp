/*
 * Runs the update check from download to hand-over. check() fetches the manifest and its signed
 * companion, verifies them, compares versions, asks the user, and then either opens a link or lets
 * Form_Update fetch the files and start the upgrade program. running_ keeps a second check out for
 * the whole time, while busy_ covers only the wait cursor and the button. resumeCutOffUpdate()
 * stands apart and starts the upgrade program again when a journal is found.
 */
#include "prefs/UpdateCheck.h"

#include "platform/Desktop.h"
#include "platform/MessageBox.h"
#include "prefs/SignedUpdateList.h"
#include "prefs/UpdateHttp.h"
#include "prefs/UpdateManifest.h"
#include "prefs/UpdateStaging.h"
#include "prefs/UpdateWindow.h"
#include "prefs/VendorSettings.h"
#include "prefs/Version.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QUrl>

namespace {

const QString UnavailableMessage = QStringLiteral("Server is unavailable, please try again later!");
const QString NetworkMessage = QStringLiteral("Can not updating, please check your network connection!");
const QString NoUpdateMessage = QStringLiteral("No updates available now!");

QString exeFileName() {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

UpdateCheck::UpdateCheck(QWidget* windowParent) : QObject(windowParent) {
    Form_Update = new TForm_Update(windowParent);
    // Without a parent nobody else would delete the window, so the destructor does it through
    // ownWindow_.
    if (!windowParent)
        ownWindow_ = Form_Update;
}

UpdateCheck::~UpdateCheck() {
    delete ownWindow_;
}

void UpdateCheck::setBusy(bool busy) {
    // Override cursors form a stack. Ignoring a repeated state keeps each push matched by one pop.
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
    // A system install is updated by its package manager, and its folder is not ours to write.
    if (running_ || settings::systemInstall())
        return;
    // Message boxes and the update window run their own event loops, in which another check could
    // be requested; the flag turns it away.
    running_ = true;
    // Its destructor resets both states on every way out, early returns and exceptions included.
    struct Done {
        UpdateCheck* self;
        ~Done() {
            self->setBusy(false);
            self->running_ = false;
        }
    } done{this};
    setBusy(true);

    const prefs::VendorSettings vendor = prefs::readVendorSettings();
    const QString address = prefs::manifestUrl(vendor);
    std::optional<QByteArray> text;
    std::optional<QByteArray> companion;
    {
        prefs::UpdateHttp http(exeFileName(), stallTime, transferTime);
        text = http.fetchManifest(QUrl(address), prefs::MaxManifestSize);
        if (text)
            companion = http.fetchSmall(QUrl(address + QStringLiteral(".sig")), prefs::MaxSignedListSize);
    }
    // Failures before a signed manifest are as silent as a network failure in the automatic check: someone on
    // the way could otherwise raise a box at every start.
    const auto fail = [this](const QString& message) {
        if (isInteractive())
            platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok, message);
    };
    if (!text)
        return fail(NetworkMessage);
    const std::optional<prefs::SignedUpdateList> list =
        companion ? prefs::readSignedUpdateList(*companion, vendor.updateKey) : std::nullopt;
    // A valid signature alone is not enough: covers() ties the list to this very manifest, so a
    // list signed for another release is refused.
    if (!list || !list->covers(*text))
        return fail(QStringLiteral("The update information could not be verified!"));
    if (list->expires <= QDateTime::currentDateTimeUtc())
        return fail(QStringLiteral("The update information has expired!"));

    const prefs::UpdateManifest manifest =
        prefs::readUpdateManifest(QString::fromUtf8(*text), prefs::programVersion());
    const settings::IniFile setup(settings::setupIniPath());
    // A version below the newest one already offered counts as no update, even if it is newer than
    // the program. An equal one passes, so a release the user declined can be offered again.
    if (manifest.verdict == prefs::UpdateManifest::Verdict::NotNewer ||
        manifest.version < prefs::newestOfferedVersion(setup)) {
        if (isInteractive())
            platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok, NoUpdateMessage);
        return;
    }
    try {
        // Remembered before anything is offered; if the write fails, the check ends here with the
        // error.
        prefs::rememberOfferedVersion(setup, manifest.version);
    } catch (const std::exception& e) {
        QuorvelApplication::showError(e);
        return;
    }
    switch (manifest.verdict) {
    case prefs::UpdateManifest::Verdict::NotNewer:
    case prefs::UpdateManifest::Verdict::NoDownload:
        return;
    case prefs::UpdateManifest::Verdict::Malformed:
        // Shown in the automatic check too, since the manifest has passed its signature check by
        // now.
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
    // Puts back the cursor removed above, bypassing setBusy. busy_ stayed true meanwhile, so the
    // button remained off and the later setBusy(false) has a cursor to pop.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (answer != platform::MsgResult::Ok)
        return;
    if (manifest.hasLink) {
        platform::openForUser(link);
        return;
    }

    Form_Update->exeFileName = exeFileName();
    Form_Update->stallTime = stallTime;
    Form_Update->transferTime = transferTime;
    Form_Update->onFinished = startUpdater ? startUpdater : &UpdateCheck::startUpgradeProgram;
    Form_Update->setFiles(manifest.files, list->files, *companion);
    // Ends the wait cursor before the window opens. The call from Done then changes nothing, while
    // running_ stays set until exec returns.
    setBusy(false);
    Form_Update->exec();
}

void UpdateCheck::startUpgradeProgram() {
    const QString dir = settings::exeDir();
    if (!QProcess::startDetached(dir + QStringLiteral("quorvel-upgrade"), {}, dir)) {
        // The staged files and Update.dat stay; the program goes on as it is.
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              QString::fromLatin1(settings::RequiredFilesMissing));
        return;
    }
    // Reached only once the upgrade program has started.
    QCoreApplication::quit();
}

bool UpdateCheck::resumeCutOffUpdate() {
    if (settings::systemInstall())
        return false;
    // exists() follows links and is false for one whose target is gone, so isSymLink is asked as
    // well: a dangling link still counts as a journal.
    if (!QFileInfo::exists(prefs::updateJournalPath()) && !QFileInfo(prefs::updateJournalPath()).isSymLink())
        return false;
    return QProcess::startDetached(settings::exeDir() + QStringLiteral("quorvel-upgrade"), {},
                                   settings::exeDir());
}
