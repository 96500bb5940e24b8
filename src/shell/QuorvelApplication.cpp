#include "shell/QuorvelApplication.h"

#include "platform/MessageBox.h"

#include <clocale>
#include <cstdio>

QuorvelApplication::QuorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // QApplication set the whole C locale from the environment. The numbers we and the media libraries
    // convert with the C library are our own and keep their decimal point; Qt's locale, which the
    // windows use, still follows the user.
    std::setlocale(LC_NUMERIC, "C");
}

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
