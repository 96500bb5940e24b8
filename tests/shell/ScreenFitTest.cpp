// Every window fits on a small screen: 1280x800 at 150 % and 1366x768 at 100 % (see ScreenTestMain.cpp).

#include "ProgramFolder.h"
#include "editing/ClipWindow.h"
#include "editing/CropWindow.h"
#include "editing/EffectWindow.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "media/Probe.h"
#include "merge/MergeWindow.h"
#include "prefs/AboutWindow.h"
#include "prefs/PreferencesWindow.h"
#include "prefs/UpdateWindow.h"
#include "preview/InfoWindow.h"
#include "profiles/ProfilePane.h"
#include "profiles/ProfileSettingsWindow.h"
#include "profiles/SaveProfileWindow.h"
#include "shell/MainWindow.h"
#include "shell/SplashWindow.h"
#include "shell/Startup.h"
#include "tracks/TracksWindow.h"

#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>

#include <functional>

namespace {

// What a window may not cover of the screen: its frame and title bar, and a desktop panel.
constexpr QSize Decorations{16, 64};

// The name goes into failure messages. The function takes the one main window and hands back the
// window to measure, so a window the test builds itself is made only when its turn comes.
struct Shown {
    const char* name;
    std::function<QWidget*(TForm1&)> window;
};

// The catalogue must lie in the test's folder before a TForm1 is built, and the look must be
// applied before sizes are measured, since fonts and styles change them. A failed copy is fatal
// here, so the test body does not run.
class ScreenFit : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath("format.dat")));
        applyLook(*qApp);
    }
};

// The least size a window takes, in logical pixels.
QSize leastSize(QWidget* w) {
    // The window may never have been shown, so its style is applied now; otherwise the size hints
    // could come from other fonts and margins.
    w->ensurePolished();
    if (w->layout())
        w->layout()->activate();
    // The larger value wins in each direction: a minimum of 600x0 with a hint of 500x400 gives
    // 600x400. Without a layout the hint can be invalid, -1x-1, and then the minimum alone counts.
    return w->minimumSize().expandedTo(w->minimumSizeHint());
}

TEST_F(ScreenFit, EveryWindowFitsTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal scale = screen->devicePixelRatio();
    // Sizes are compared in device pixels. At a scale of 1.5, 853x533 logical pixels make
    // 1279.5x799.5, which rounds to 1280x800 and leaves 1264x736; 1366x768 at a scale of 1 leaves
    // 1350x704.
    const QSize room = (screen->size().toSizeF() * scale).toSize() - Decorations;
    const auto device = [scale](QSize logical) { return (logical.toSizeF() * scale).toSize(); };

    TForm1 main;
    ASSERT_TRUE(main.created());
    media::Probe probe;
    const Shown windows[] = {
        {"main window", [](TForm1& m) { return &m; }},
        {"profile settings", [](TForm1& m) { return m.Form_seting; }},
        {"save profile", [](TForm1& m) { return m.profilePane()->Form_SavePro; }},
        {"preferences", [](TForm1& m) { return m.Form_Preferences; }},
        {"about", [](TForm1& m) { return m.Form_About; }},
        {"clip", [](TForm1& m) { return m.Form_clip; }},
        {"crop", [](TForm1& m) { return m.Form_crop; }},
        {"effect", [](TForm1& m) { return m.Form_effect; }},
        {"convert", [](TForm1& m) { return m.Form_Convert; }},
        {"merge", [](TForm1& m) { return new TForm_Merge(&m); }},
        {"tracks", [](TForm1& m) { return new TForm_tracks(&m); }},
        {"information",
         [&probe](TForm1& m) {
             return new TForm_info(
                 probe, [] { return QString(); }, &m);
         }},
        {"update", [](TForm1& m) { return new TForm_Update(&m); }},
        {"splash", [](TForm1& m) { return new TLOGO_FLASH(&m); }},
    };
    for (const Shown& s : windows) {
        QWidget* w = s.window(main);
        ASSERT_TRUE(w) << s.name;
        const QSize least = device(leastSize(w));
        EXPECT_LE(least.width(), room.width()) << s.name << " at its least";
        EXPECT_LE(least.height(), room.height()) << s.name << " at its least";
        // A window that chooses its first size chooses one that fits too.
        if (w->testAttribute(Qt::WA_Resized)) {
            // Without an explicit resize, size() of a window not yet shown is just Qt's default
            // and says nothing about how it opens, hence the condition on WA_Resized.
            const QSize first = device(w->size());
            EXPECT_LE(first.width(), room.width()) << s.name << " as it opens";
            EXPECT_LE(first.height(), room.height()) << s.name << " as it opens";
        }
    }
}

TEST_F(ScreenFit, TheMainWindowOpensOnTheScreenAndCanBeResized) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    QCoreApplication::processEvents();
    const QRect free = w.screen()->availableGeometry();
    EXPECT_TRUE(free.contains(w.frameGeometry())) << "the whole window, title bar and Convert included";
    EXPECT_TRUE(free.contains(w.YCLButton_RUN->mapToGlobal(w.YCLButton_RUN->rect().center())));
    EXPECT_NE(w.minimumSize(), w.maximumSize());
    // Ten pixels above the least size, so the resize is not clamped and the result can be compared
    // exactly.
    const QSize smaller = w.minimumSize().expandedTo(w.minimumSizeHint()) + QSize(10, 10);
    w.resize(smaller);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), smaller) << "it can be made small";
    EXPECT_TRUE(w.YCLButton_RUN->isVisible());
    // isVisible() stays true for a button pushed past the window's edge, so its rectangle is also
    // checked in window coordinates.
    EXPECT_TRUE(w.rect().contains(QRect(w.YCLButton_RUN->mapTo(&w, QPoint(0, 0)), w.YCLButton_RUN->size())))
        << "Convert stays in view";
}

// The job list taking the keyboard back, as when the window is activated again, does not scroll the command
// buttons above it out of sight.
TEST_F(ScreenFit, TheJobListTakingTheKeyboardKeepsTheButtonsAboveInView) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    w.activateWindow();
    QCoreApplication::processEvents();
    auto* page = w.findChild<QScrollArea*>(QStringLiteral("MainScroll"));
    ASSERT_TRUE(page);
    page->verticalScrollBar()->setValue(0);
    // The focus starts on a button so that the later call really moves it to the list.
    w.jobList()->YCLButton_ADD1->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    w.jobList()->Tree1->setFocus(Qt::ActiveWindowFocusReason);
    QCoreApplication::processEvents();
    // An unmoved scroll bar would prove nothing if the list had not taken the focus, so the test
    // ends here in that case.
    ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(w.jobList()->Tree1));
    EXPECT_EQ(page->verticalScrollBar()->value(), 0);
}

} // namespace
