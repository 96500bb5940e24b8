#pragma once

#include <QApplication>

#include <exception>

// The application object. An error that escapes an event handler ends up in the general error box
// instead of ending the program.
class QuorvelApplication : public QApplication {
    Q_OBJECT
public:
    QuorvelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The general error box: shows the error's text.
    static void showError(const std::exception& error);

    // Set when start-up failed: windows close at once and the program ends.
    static bool terminateRequested() { return terminateRequested_; }
    static void requestTerminate() { terminateRequested_ = true; }
    static void resetTerminate() { terminateRequested_ = false; }

private:
    static inline bool terminateRequested_ = false;
};
