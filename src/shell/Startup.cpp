/*
 * Starts the program and sets its look. The order in runQuorvel() matters: the application object
 * comes first, then the claim to be the single running copy, then the check for a half-finished
 * update, and only then the windows. A copy that fails the claim signals the running one and ends
 * with 0. The main window is built before the splash plays but shown after it, and the main event
 * loop runs last.
 */
#include "shell/Startup.h"

#include "QuorvelAssets.h"
#include "media/LibraryCheck.h"
#include "platform/FocusStyle.h"
#include "platform/SingleInstance.h"
#include "platform/StopSignals.h"
#include "prefs/UpdateCheck.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"
#include "shell/SplashWindow.h"

#include <QPalette>
#include <QScreen>
#include <QStyleFactory>

namespace {

// Uses the primary screen's full geometry and the window's current size, so the size must be set
// first. On a 1920 by 1080 screen at 0,0 a 450 by 227 window goes to 960 - 225 = 735 and 540 - 113
// = 427.
void centre(QWidget& w) {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect g = s->geometry();
    w.move(g.x() + g.width() / 2 - w.width() / 2, g.y() + g.height() / 2 - w.height() / 2);
}

} // namespace

void applyLook(QApplication& app) {
    // QApplication takes ownership of the style it is given, so nothing here deletes it.
    app.setStyle(new platform::FocusStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    QPalette p = app.palette();
    p.setColor(QPalette::Window, QColor(236, 240, 244));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::AlternateBase, QColor(244, 247, 250));
    p.setColor(QPalette::WindowText, QColor(40, 61, 81));
    p.setColor(QPalette::Text, QColor(40, 61, 81));
    p.setColor(QPalette::ButtonText, QColor(40, 61, 81));
    p.setColor(QPalette::Button, QColor(248, 248, 248));
    p.setColor(QPalette::Highlight, QColor(40, 118, 212));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(248, 248, 248));
    p.setColor(QPalette::ToolTipText, QColor(40, 61, 81));
    // Setting a role sets it for every state: a disabled command must still look disabled.
    const QColor greyed(160, 168, 176);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, greyed);
    app.setPalette(p);
    app.setStyleSheet(QStringLiteral(
        "QMenuBar { background: rgb(248,248,248); color: rgb(40,61,81); }"
        "QMenuBar::item:selected { background: rgb(199,211,216); }"
        "QMenu { background: rgb(248,248,248); color: rgb(40,61,81); border: 1px solid rgb(199,211,216); }"
        "QMenu::item:selected { background: rgb(40,118,212); color: white; }"
        "QMenu::item:disabled { color: rgb(160,168,176); }"
        "QGroupBox { font-weight: bold; border: 1px solid rgb(199,211,216); border-radius: 4px;"
        "  margin-top: 8px; padding-top: 6px; background: rgb(244,247,250); }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
        "QTreeView { border: 1px solid rgb(199,211,216); }"
        "QTreeView:focus { border: 1px solid rgb(40,118,212); }"
        "QHeaderView::section { background: rgb(248,248,248); color: rgb(40,61,81); padding: 3px;"
        "  border: none; border-right: 1px solid rgb(220,226,230); border-bottom: 1px solid "
        "rgb(199,211,216); }"));
}

int runQuorvel(int argc, char** argv) {
    QuorvelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));
    quorvelInitAssets();
    media::quietLibraryLog();

    // Tests run copies side by side under keys of their own.
    const QString key = qEnvironmentVariable("QUORVEL_INSTANCE_KEY", QStringLiteral("Orlo_BrastidePro"));
    // The claim belongs to this object, which is declared before the main window and so outlives
    // it: locals are destroyed in reverse order.
    platform::SingleInstance instance(key);
    if (!instance.claim()) {
        instance.signalRunning();
        return 0;
    }

    // Nothing may run from a folder an update left half-way; the updater makes it whole and starts us again.
    if (UpdateCheck::resumeCutOffUpdate())
        return 0;

    applyLook(app);
    TForm1 mainWindow;
    // A later copy's signal arrives here and brings this window forward, instead of a second
    // window opening.
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &mainWindow,
                     &TForm1::bringToFront);
    // The main window's constructor has run by now, so a start-up failure it reported ends the
    // program here with 1, before the splash or the main loop.
    if (QuorvelApplication::terminateRequested())
        return 1;

    {
        // The block destroys the splash before the main window is shown. showModal() returns only
        // once the splash has closed.
        TLOGO_FLASH splash;
        centre(splash);
        splash.showModal();
    }

    // From here on the session's end or a closed terminal stops as Exit does; before, nothing is converting.
    platform::StopSignals stops;
    QObject::connect(&stops, &platform::StopSignals::received, &mainWindow, &TForm1::stopOnSignal);
    mainWindow.show();
    return app.exec();
}
