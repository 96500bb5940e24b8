#pragma once

#include "installation/InstallFolder.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWidget>

// The main program has a TForm1 of its own; this one lives apart so the two never meet in one scope.
namespace uninstall {

// What the window asks and tells the user and the page it opens at the end. The program shows message
// boxes and hands the page to the desktop; --yes and the tests answer for the user.
class UninstallDialogs {
public:
    virtual ~UninstallDialogs() = default;
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    virtual void tell(QMessageBox::Icon icon, const QString& title, const QString& text) = 0;
    virtual void openPage(const QString& url) = 0;
};

// The Uninstall window: asks, then works through "Uninstall.txt" beside the program with a progress bar.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `folder` is the program's own folder, `programName` its own file name.
    TForm1(const QString& folder, const QString& programName, UninstallDialogs& dialogs,
           QWidget* parent = nullptr);

    // The question and the reading of the list; afterwards aborted() says whether anything is left to do.
    void FormCreate();
    bool aborted() const { return abort_; }
    // True once every entry was worked through, all it names is gone and the success message was shown.
    bool succeeded() const { return succeeded_; }
    // The listed files and folders that stayed although they should have gone.
    const QStringList& notRemoved() const { return notRemoved_; }

    QLabel* Label29;
    QLabel* Label28;
    QLabel* Image6;
    QLabel* Label27;
    QLabel* Label30;
    QProgressBar* ProgressBar1;
    QPushButton* Button14;
    QTimer* Timer1;

signals:
    // After entry k (1 for the line after the header) was worked on and the bar moved to it.
    void progressed(int k);
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();
    void workOn(int k);
    void pause(int ms);

    installation::InstallFolder folder_;
    QString folderText_;
    QString programName_;
    UninstallDialogs& dialogs_;
    QStringList lines_;
    bool abort_ = false;
    bool shown_ = false;
    bool working_ = false;
    bool succeeded_ = false;
    QStringList notRemoved_;
    qsizetype foldersNotRemoved_ = 0;
};

} // namespace uninstall
