// The main window and the conversion window without a mouse: Tab, the profile bar's keys, a focus frame on
// every stop, and Enter on "Finish".

#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "preview/PreviewPane.h"
#include "profiles/ParameterPanel.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfilePane.h"
#include "shell/MainWindow.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The stops of the main window in the order Tab visits them: top to bottom, left to right, the status bar
// last.
const char* const TabOrder[] = {
    "YCLButton_ADD1",   "YCLButton_remove", "button_clip",    "Button_Crop",    "button_effect",
    "button_merge",     "Button_set",       "Tree1",          "YCLButton_add",  "bsSkinSlider2",
    "YCLButton_play",   "YCLButton_pause",  "YCLButton_stop", "YCLButton_shot", "YCLButton_open",
    "SOUND_VOL",        "Video_size",       "Video_Encoder",  "AspectRatio",    "Norm",
    "Video_FrameRate",  "video_quality",    "Audio_Volume",   "Audio_Encoder",  "Channels",
    "Audio_SampleRate", "audio_quality",    "profile_bar",    "video_name1",    "YCLButton5",
    "bsSkinButton1",    "YCLButton_RUN",    "LogButton"};

QString focusName() {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("<none>");
}

// Pixels that changed clearly between two pictures of a widget: a faint tint does not count.
int clearChanges(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                          std::abs(p.blue() - q.blue())}) > 100)
                ++n;
        }
    return n;
}

class Keyboard : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // The program's own look: its style draws the focus.
        applyLook(*qApp);
    }

    // The main window on screen with one job, selected, and the keyboard in it.
    static void open(TForm1& w) {
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.jobList()->addPaths({QString::fromStdString(fixtures::videoClip())});
        ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
        ASSERT_FALSE(w.jobList()->selectedJobs().empty());
        // The preview has opened the file: its slider and volume take the keyboard too.
        ASSERT_TRUE(QTest::qWaitFor(
            [&w] { return w.preview()->bsSkinSlider2->isEnabled() && w.preview()->SOUND_VOL->isEnabled(); }));
    }

    static void tab() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); }

    // Tab from the first stop round to it again; `hidden` collects the stops that Tab left out of view.
    static QStringList walk(TForm1& w, QStringList* hidden = nullptr) {
        w.jobList()->YCLButton_ADD1->setFocus(Qt::TabFocusReason);
        QStringList seen{focusName()};
        for (int i = 0; i < 100; ++i) {
            tab();
            if (hidden && QApplication::focusWidget()->visibleRegion().isEmpty())
                *hidden << focusName();
            if (focusName() == seen.front())
                break;
            seen << focusName();
        }
        return seen;
    }
};

TEST_F(Keyboard, TabVisitsEveryControlInReadingOrderTheProfileBarIncluded) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    open(w);
    QStringList expected;
    for (const char* name : TabOrder) {
        const QWidget* c = w.findChild<QWidget*>(QLatin1String(name));
        ASSERT_TRUE(c) << name;
        if (c->isVisibleTo(&w) && c->isEnabled())
            expected << QLatin1String(name);
    }
    ASSERT_TRUE(expected.contains(QStringLiteral("Tree1")));
    // The test screen is narrower than the window's controls: the stop Tab reaches scrolls into view, also
    // when Tab comes round from Convert to the top.
    ASSERT_LT(w.findChild<QWidget*>(QStringLiteral("MainScroll"))->width(),
              w.findChild<QWidget*>(QStringLiteral("MainPage"))->width());
    QStringList hidden;
    EXPECT_EQ(walk(w, &hidden).join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_TRUE(hidden.isEmpty()) << hidden.join(u' ').toStdString();
}

TEST_F(Keyboard, SpaceEnterAndDownOnTheProfileBarOpenTheMenu) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    open(w);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down}) {
        w.parameters()->audio_quality->setFocus(Qt::TabFocusReason);
        tab();
        ASSERT_EQ(focusName().toStdString(), "profile_bar");
        QTest::keyClick(w.profilePane()->profile_bar, key);
        EXPECT_TRUE(w.profilePane()->PROMenu->isVisible()) << QKeySequence(key).toString().toStdString();
        w.profilePane()->PROMenu->hide();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.profilePane()->profile_bar->look(), profiles::ProfileBar::Look::Normal);
        // The offscreen platform gives the window no activation back after a pop-up.
        QApplication::setActiveWindow(&w);
    }
    // Other keys keep their meaning: Tab goes on.
    tab();
    EXPECT_EQ(focusName().toStdString(), "video_name1");
    EXPECT_TRUE(messages.isEmpty());
}

// Each stop, with the keyboard on it after Tab, shows a frame that a picture or a selected row does not hide.
TEST_F(Keyboard, EveryStopShowsThatItHasTheKeyboard) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    open(w);
    const QStringList stops = walk(w);
    ASSERT_GE(stops.size(), 10);
    for (const QString& name : stops) {
        QWidget* c = QApplication::focusWidget();
        ASSERT_EQ(c->objectName().toStdString(), name.toStdString());
        const QImage focused = c->grab().toImage();
        tab();
        ASSERT_FALSE(c->hasFocus());
        const QImage plain = c->grab().toImage();

        // At least half the widget's outline, in device pixels.
        EXPECT_GE(clearChanges(focused, plain), plain.width() + plain.height()) << name.toStdString();
    }
}

TEST_F(Keyboard, EnterPressesFinishWhenTheRunHasEnded) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    open(w);
    bool defaultWhileRunning = false;
    QObject::connect(&w.run(), &jobs::ConversionRun::progress,
                     [&] { defaultWhileRunning |= w.Form_Convert->Button_SP->isDefault(); });
    QString caption;
    bool isDefault = false;
    w.onQueueFinished = [&] {
        caption = w.Form_Convert->Button_SP->text();
        isDefault = w.Form_Convert->Button_SP->isDefault();
        QTimer::singleShot(0, w.Form_Convert, [&w] {
            QWidget* target = w.Form_Convert->focusWidget() ? w.Form_Convert->focusWidget() : w.Form_Convert;
            QTest::keyClick(target, Qt::Key_Return);
        });
    };
    // Should Enter do nothing, the run's window closes anyway and the test fails instead of waiting forever.
    QTimer::singleShot(60000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    w.StartRun();
    EXPECT_EQ(caption, QStringLiteral("Finish"));
    EXPECT_TRUE(isDefault);
    EXPECT_FALSE(defaultWhileRunning) << "Enter must not pause a run";
    EXPECT_FALSE(w.Form_Convert->isVisible());
    EXPECT_EQ(w.jobList()->jobTree()->topLevel(0)->rec.State, QStringLiteral("Done"));
}

} // namespace
