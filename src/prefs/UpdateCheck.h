#pragma once

#include "prefs/UpdateWindow.h"

#include <QAbstractButton>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

// The update check behind "Update Now" and the automatic check at start-up: fetch the manifest and its
// signed companion, check the vendor's signature, its expiry and the versions, show the notes, then open the
// page they name or run the update window.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    // The update window is a child of `windowParent`; without one the check owns it.
    explicit UpdateCheck(QWidget* windowParent = nullptr);
    ~UpdateCheck() override;

    // "Update Now": disabled while a check runs.
    void setUpdateNowButton(QAbstractButton* button) { updateNow_ = button; }
    // True while the preferences window is showing: only then are "no update" and network failures
    // reported, so the automatic check stays silent about them.
    std::function<bool()> interactive;
    // Starts the updater and ends the program once Update.dat is written; startUpgradeProgram by default.
    std::function<void()> startUpdater;
    // A transfer that receives nothing for this long counts as a network failure.
    std::chrono::milliseconds stallTime{std::chrono::seconds(20)};
    // So does one that has not ended after this long, however steadily bytes trickle in; a download has
    // this plus its size at UpdateHttp::SlowestRate. Not a setting: tests shorten it.
    std::chrono::milliseconds transferTime{std::chrono::minutes(3)};

    // The whole check. Does nothing while one is already running, nor in a system install.
    void check();

    TForm_Update* Form_Update = nullptr;

    // Starts "quorvel-upgrade" from the executable's folder, detached, and asks the application to quit.
    static void startUpgradeProgram();
    // At start-up: when an update was cut off half-way, the folder is a mix of old and new files, so the
    // updater is started to complete or undo it and to start the program again. True when it was started;
    // the program then ends at once.
    static bool resumeCutOffUpdate();

private:
    void setBusy(bool busy);
    bool isInteractive() const { return interactive && interactive(); }

    QPointer<QAbstractButton> updateNow_;
    QPointer<TForm_Update> ownWindow_;
    bool running_ = false;
    bool busy_ = false;
};
