#include "shell/QuorvelApplication.h"

#include "platform/MessageBox.h"

#include <cstdio>

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuorvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(e);
    }
    return false;
}

void QuorvelApplication::showError(const std::exception& error) {
    std::fprintf(stderr, "quorvel: %s\n", error.what());
    platform::showMessage(platform::MsgKind::Error, platform::MsgButtons::Ok,
                          QString::fromUtf8(error.what()));
}
