#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>

class QDialog;
class QWidget;
class TForm1;

namespace helpshots {

// A shot that could not be taken, with the reason.
class ShotError : public std::runtime_error {
public:
    explicit ShotError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

// A window that this build does not have yet: the shot is left out without failing the others.
class MissingWindow : public ShotError {
public:
    using ShotError::ShotError;
};

void require(bool condition, const QString& reason);

// Runs the event loop until `done` or `ms` have passed; false on the timeout.
bool waitFor(const std::function<bool()>& done, int ms = 10000);
// Lets the windows lay out and paint for `ms`.
void settle(int ms = 300);

struct SessionOptions {
    QString outDir;     // where the pictures go
    QString programDir; // the program folder the windows run in
    QString mediaDir;   // the sample files; made there when missing
    QString runtimeDir; // the build's program folder: format.dat and data/oldfilm.dat come from it
    double scale = 1.0; // pictures are scaled by this before saving
};

// The program folder, the sample files, the main window and the saving of pictures.
class ShotSession {
public:
    explicit ShotSession(SessionOptions options);
    ~ShotSession();

    // Fills the program folder and makes the sample files; throws ShotError.
    void prepare();
    // The main window, created as the program creates it.
    TForm1& window();

    const QString& mediaDir() const { return options_.mediaDir; }
    // The sample files in the order Add Folder lists them.
    QStringList mediaFiles() const;

    // Top-level windows and menus as they stand on the screen.
    QImage grabWindows(std::initializer_list<QWidget*> windows) const;
    // One control, without the rest of its window.
    QImage grabWidget(QWidget* widget) const;
    // Waits until the windows are shown and painted.
    void waitShown(std::initializer_list<QWidget*> windows) const;
    void save(const QString& name, const QImage& picture);

    // Opens a modal window with `open` (which returns once it has closed); `dialog` finds the window, which
    // may be made by `open`. Once `ready` holds, `inside` acts on the window and closes it; a window still
    // open after `inside` is cancelled.
    void modal(const std::function<QDialog*()>& dialog, const std::function<void()>& open,
               const std::function<bool()>& ready, const std::function<void()>& inside);

private:
    void makeMedia();

    SessionOptions options_;
    std::unique_ptr<TForm1> window_;
};

} // namespace helpshots
