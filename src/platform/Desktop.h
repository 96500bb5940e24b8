#pragma once

#include <QString>
#include <QUrl>

namespace platform {

// What the desktop does for the program: open a page, a mail address or a folder, show a file in the file
// manager, restart or power off the computer, show a notification. Tests put their own in its place, so a
// test never opens a browser or powers anything off.
class Desktop {
public:
    virtual ~Desktop() = default;
    // A web or mail address, or a local file or folder, in the program the desktop chooses. False when no
    // program could be started for it.
    virtual bool openUrl(const QUrl& url) = 0;
    // A file manager window with the file selected; the file's folder where no file manager offers that.
    virtual void revealFile(const QString& path) = 0;
    // Ask the session to restart or power off the computer, closing running programs, after a short delay.
    // A refusal leaves the program running without a word.
    virtual void restart() = 0;
    virtual void shutDown() = 0;
    // A desktop notification with `summary` and `body`, offering to open `folder`. Nothing happens where no
    // notification service runs.
    virtual void notify(const QString& summary, const QString& body, const QString& folder) = 0;
};

// The real desktop, or the one a test set.
Desktop& desktop();
// nullptr restores the real desktop. The caller keeps ownership.
void setDesktopForTesting(Desktop* replacement);

// Opens the address or folder for the user; when nothing on the desktop can, tells the user.
void openForUser(const QUrl& url);
// Says that nothing opened the address or folder, with the address or path as text to copy, so the user can
// open it some other way.
void tellNotOpened(const QUrl& url);

} // namespace platform
