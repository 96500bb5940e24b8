#pragma once

#include "prefs/SignedUpdateList.h"
#include "prefs/UpdateManifest.h"

#include <QDialog>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace prefs {
class UpdateHttp;
}

// "Updating": fetches the files of an update one after another into the staging folder, checks each against
// the size and SHA-256 the vendor signed for it, writes Update.sig and Update.dat and hands over to the
// updater. The download starts by itself shortly after the window shows.
class TForm_Update : public QDialog {
    Q_OBJECT
public:
    explicit TForm_Update(QWidget* parent = nullptr);
    ~TForm_Update() override;

    // What the next showing fetches, in this order: the manifest's pairs, the signed list's entry for each,
    // and the signed list's text for the updater.
    void setFiles(const QList<prefs::UpdateFile>& files, const QList<prefs::SignedFile>& signedFiles,
                  const QByteArray& signedList) {
        files_ = files;
        signedFiles_ = signedFiles;
        signedList_ = signedList;
    }
    // Our executable's file name: agent text and first line of Update.dat.
    QString exeFileName;
    // A transfer that receives nothing for this long, or has not ended after transferTime (see
    // UpdateCheck), is a network failure.
    std::chrono::milliseconds stallTime{std::chrono::seconds(20)};
    std::chrono::milliseconds transferTime{std::chrono::minutes(3)};
    // Called once Update.dat is written: start the updater and end the program.
    std::function<void()> onFinished;

    QLabel *Label6 = nullptr, *Label1 = nullptr;
    QProgressBar* Gauge1 = nullptr;
    QPushButton *Button_OK = nullptr, *bsSkinButton2 = nullptr;
    QTimer* Timer1 = nullptr;

    // The download procedure ("Download Now").
    void Button_OKClick();
    // Cancel: asks first while a download is under way and has received something.
    void bsSkinButton2Click();
    void Timer1Timer();

    // The gauge in bytes of the current file (the bar itself shows a scaled value).
    qint64 gaugePosition() const { return gaugeValue_; }
    bool cancelFlag() const { return cancelled_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    enum class Step { Staged, Cancelled, NetworkFailed, DownloadFailed, WriteFailed, NoRoom };
    // Fetches file `index` into the staging folder. `path` is the staged file, or the one that could not
    // be written.
    Step fetchFile(int index, QString* path);
    void setGauge(qint64 value, qint64 maximum);
    void stopDownload(Step why, const QString& path);
    void discardStaged();
    // Update.sig, then Update.dat; neither is left when one cannot be written. Empty, or the path that
    // failed.
    QString handOver(const QStringList& staged);

    QList<prefs::UpdateFile> files_;
    QList<prefs::SignedFile> signedFiles_;
    QByteArray signedList_;
    QStringList staged_; // files this run has put into the staging folder
    std::unique_ptr<prefs::UpdateHttp> http_;
    qint64 gaugeValue_ = 0, gaugeMax_ = 0;
    bool cancelled_ = false;
    bool downloading_ = false;
};
