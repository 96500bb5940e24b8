// Uninstall: removes a Quorvel installation from the list "Uninstall.txt" beside it.

#include "installation/WindowPlatform.h"
#include "uninstall/UninstallWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

// Goes to the standard output for --help and to the error output for wrong arguments. The exit
// statuses it names have to match what main returns.
const char Usage[] =
    "usage: Uninstall [--yes] [--record-url FILE]\n"
    "Removes the Quorvel installation in this program's folder: the files and folders listed in\n"
    "Uninstall.txt beside it, and the desktop-menu entry that starts its quorvel. Files you made there\n"
    "(Setup.ini, User.ini, outputs, snapshots) stay. Nothing outside the folder is touched.\n"
    "Started as \"Uninstall\" it asks first; under another name it does not.\n"
    "\n"
    "  --yes              answer the question with Yes and show no message boxes; every message is\n"
    "                     still printed; runs without a display\n"
    "  --record-url FILE  append the product page address to FILE instead of opening it in the browser\n"
    "  --help             show this text\n"
    "\n"
    "Environment: QUORVEL_INSTANCE_KEY, when set, is the instance key of the Quorvel whose running copy\n"
    "stops the removal (the same variable the program reads).\n"
    "Exit status: 0 removed, 1 not removed (cancelled, list missing or invalid, Quorvel running) or\n"
    "not all removed (the files that stayed are listed; the menu entry stays while its program does),\n"
    "2 wrong arguments.\n";

struct Options {
    bool yes = false;
    // Empty means that the page opens in the browser.
    QString recordUrl;
};

// Prints each question and message before a box appears, so a run with --yes leaves the same text
// on the standard output as one with boxes. The flush brings the text out before a box blocks,
// also when the output is a pipe.
class Dialogs : public uninstall::UninstallDialogs {
public:
    explicit Dialogs(const Options& options) : options_(options) {}

    bool askYesNo(const QString& title, const QString& text) override {
        std::printf("%s: %s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
        if (options_.yes)
            return true;
        // Any result other than Yes counts as a No.
        return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }

    void tell(QMessageBox::Icon icon, const QString& title, const QString& text) override {
        std::printf("%s: %s\n", qPrintable(title), qPrintable(text));
        std::fflush(stdout);
        if (options_.yes)
            return;
        QMessageBox box(icon, title, text, QMessageBox::Ok);
        box.exec();
    }

    // With a record file, each call appends one line holding the address. A file that cannot be
    // opened is reported on the error output and does not change the exit status.
    void openPage(const QString& url) override {
        if (options_.recordUrl.isEmpty()) {
            QDesktopServices::openUrl(QUrl(url));
            return;
        }
        QFile log(options_.recordUrl);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(url.toUtf8() + '\n');
        else
            std::fprintf(stderr, "Uninstall: cannot write %s\n", qPrintable(options_.recordUrl));
    }

private:
    // A reference, so the options must outlive this object; in main they are declared first.
    const Options& options_;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    // Arguments are handled before QApplication exists, so --help and wrong arguments need no
    // display. An option without its value is wrong too: for "Uninstall --record-url", i is 1 and
    // argc is 2, so the test i + 1 < argc fails and the status is 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--yes") == 0) {
            options.yes = true;
        } else if (std::strcmp(argv[i], "--record-url") == 0 && i + 1 < argc) {
            options.recordUrl = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    // Has to come before the QApplication line, because constructing it settles the platform.
    installation::allowRunningWithoutDisplay();
    QApplication app(argc, argv);
    // On the offscreen platform nobody could see or answer a message box, and the program would
    // wait for ever.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") && !options.yes) {
        std::fputs("Uninstall: no display to ask on; start it with --yes to remove without asking\n", stderr);
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Quorvel Uninstall"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel Uninstall"));

    Dialogs dialogs(options);
    uninstall::TForm1 form(QCoreApplication::applicationDirPath(),
                           QFileInfo(QCoreApplication::applicationFilePath()).fileName(), dialogs);
    form.FormCreate();
    // The question was answered with No or the list could not be used. The window was never shown,
    // so its timer never started and nothing was removed.
    if (form.aborted())
        return 1;
    form.show();
    // Returns once the last window has closed, which the form does by itself after the removal.
    // Closing it before the timer fires leaves succeeded() false, so the status is 1.
    app.exec();
    return form.succeeded() ? 0 : 1;
}
