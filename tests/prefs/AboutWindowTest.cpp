// The About window and the Help menu: what they show and what they hand to the desktop.

#include "prefs/AboutWindow.h"
#include "../platform/RecordingDesktop.h"
#include "ProgramFolder.h"
#include "jobs/OutputFolderRow.h"
#include "platform/MessageBox.h"
#include "prefs/PreferencesWindow.h"
#include "preview/PreviewPane.h"
#include "preview/Snapshot.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

class About : public WindowTest {
protected:
    // Installs itself when constructed and withdraws when destroyed, so it is in place before
    // SetUp and through the whole test body.
    RecordingDesktop desktop;

    void SetUp() override {
        WindowTest::SetUp();
        // The addresses come from the settings, not from the program's own defaults.
        settings::IniFile setup(settings::setupIniPath());
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("Email"),
                          QStringLiteral("help@example.org"));
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("HomePage"),
                          QStringLiteral("https://example.org/"));
        setup.writeString(QStringLiteral("Vendor"), QStringLiteral("ProductPage"),
                          QStringLiteral("https://example.org/converter/"));
    }
};

TEST_F(About, ShowsVersionAndLinksThatOpenTheirAddresses) {
    TForm_About a;
    a.show();
    EXPECT_EQ(a.windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(a.size(), QSize(375, 240));
    // Equal limits are what keep the user from resizing the window.
    EXPECT_EQ(a.minimumSize(), a.maximumSize()) << "a fixed size";
    EXPECT_EQ(a.Label4->text(), QStringLiteral("Version"));
    EXPECT_EQ(a.ver->text(), QStringLiteral("3"));
    EXPECT_EQ(a.Label1->text(), QStringLiteral("help@example.org"));
    EXPECT_EQ(a.Label2->text(), QStringLiteral("https://example.org/"));

    for (TLinkLabel* link : {a.Label1, a.Label2}) {
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(115, 137, 202));
        // The events are sent directly, so the test does not depend on where the real pointer is.
        // sendEvent returns after the label has handled the event, so the colour can be checked at
        // once.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
        QCoreApplication::sendEvent(link, &enter);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(185, 207, 252));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(link, &leave);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(115, 137, 202));
    }

    QTest::mouseClick(a.Label1, Qt::LeftButton);
    QTest::mouseClick(a.Label2, Qt::LeftButton);
    // Must add nothing: a third entry in the list would mean the right button opens the page too.
    QTest::mouseClick(a.Label2, Qt::RightButton);
    ASSERT_EQ(desktop.opened.size(), 2u) << "a left click opens, another button does not";
    EXPECT_EQ(desktop.opened[0], QUrl(QStringLiteral("mailto:help@example.org")));
    EXPECT_EQ(desktop.opened[1], QUrl(QStringLiteral("https://example.org/")));

    a.Button_OK->click();
    EXPECT_FALSE(a.isVisible());
}

TEST_F(About, HelpMenuOpensTheAddressesTheManualAndTheAboutWindow) {
    // QFile::copy does not overwrite, so this also fails if the folder already holds a format.dat.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
    TForm1 w;
    ASSERT_TRUE(w.created());
    // A menu action by its object name, with its caption and the one address that triggering it
    // should open.
    struct Case {
        const char* item;
        QString caption;
        QUrl opened;
    };
    const Case cases[] = {
        {"HomePage1", QStringLiteral("Home Page"), QUrl(QStringLiteral("https://example.org/"))},
        {"ProductPage1", QStringLiteral("Product Page"),
         QUrl(QStringLiteral("https://example.org/converter/"))},
        {"Help2", QStringLiteral("Help"),
         QUrl::fromLocalFile(dir.filePath(QStringLiteral("help/index.html")))},
        {"Email1", QStringLiteral("Email"), QUrl(QStringLiteral("mailto:help@example.org"))},
    };
    for (const Case& c : cases) {
        QAction* a = w.findChild<QAction*>(QLatin1String(c.item));
        ASSERT_NE(a, nullptr) << c.item;
        EXPECT_EQ(a->text(), c.caption);
        EXPECT_TRUE(a->isEnabled());
        // Emptied for each item, so the single entry expected below can come only from this
        // trigger.
        desktop.opened.clear();
        a->trigger();
        ASSERT_EQ(desktop.opened.size(), 1u) << c.item;
        EXPECT_EQ(desktop.opened[0], c.opened) << c.item;
    }

    // About: in the middle of the screen, modal, with the addresses as the settings say now.
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Vendor"), QStringLiteral("Email"), QStringLiteral("desk@example.org"));
    // Guards the checks in the timer: if the window never opened, they would not run and the test
    // would pass without them.
    bool checked = false;
    // Queued before the action is triggered, since trigger() does not return while the modal
    // window is open. The window's event loop runs the checks, and the click on OK at their end
    // lets the test go on.
    QTimer::singleShot(0, w.Form_About, [&] {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_TRUE(w.Form_About->isVisible());
        EXPECT_TRUE(w.Form_About->isModal());
        // Both halves are whole-number divisions: on a screen 800 wide this is 400 - 187 = 213.
        // Dividing the difference once would give 212, so the form of the sum matters.
        EXPECT_EQ(w.Form_About->x(), screen.width() / 2 - 375 / 2);
        EXPECT_EQ(w.Form_About->y(), screen.height() / 2 - 240 / 2);
        // The address was changed after the main window had been built, so the About window has to
        // read the settings again when it is opened.
        EXPECT_EQ(w.Form_About->Label1->text(), QStringLiteral("desk@example.org"));
        checked = true;
        w.Form_About->Button_OK->click();
    });
    w.findChild<QAction*>(QStringLiteral("About1"))->trigger();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w.Form_About->isVisible());
}

// An edited Setup.ini may name a file, a program or another scheme: the desktop would open it with whatever
// handles it, so only web pages and plain mail addresses go there.
TEST_F(About, OpensOnlyWebPagesAndMailAddresses) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
    TForm1 w;
    ASSERT_TRUE(w.created());
    struct Case {
        const char* key;
        QString value;
        QUrl opened; // empty: nothing opens
    };
    const Case cases[] = {
        {"HomePage", QStringLiteral("/usr/bin/xterm"), {}},
        {"HomePage", QStringLiteral("file:///etc/passwd"), {}},
        {"HomePage", QStringLiteral("www.example.org"), QUrl(QStringLiteral("http://www.example.org"))},
        {"ProductPage", QStringLiteral("smb://server/share/run.desktop"), {}},
        {"ProductPage", QStringLiteral("ftp://example.org/run.sh"), {}},
        {"ProductPage", QStringLiteral("http://example.org/p"), QUrl(QStringLiteral("http://example.org/p"))},
        {"Email", QStringLiteral("help@example.org?attach=/etc/passwd"), {}},
        {"Email", QStringLiteral("/home/user/notes.txt"), {}},
        {"Email", QStringLiteral("desk@example.org"), QUrl(QStringLiteral("mailto:desk@example.org"))},
    };
    for (const Case& c : cases) {
        settings::IniFile(settings::setupIniPath())
            .writeString(QStringLiteral("Vendor"), QLatin1String(c.key), c.value);
        const std::string what = std::string(c.key) + " = " + c.value.toStdString();
        // Empty when nothing may open, otherwise the one address. Comparing whole lists checks the
        // number of openings as well as the address.
        std::vector<QUrl> expected;
        if (!c.opened.isEmpty())
            expected.push_back(c.opened);

        desktop.opened.clear();
        // The menu actions are named after the settings keys with a 1 added: "HomePage" gives
        // "HomePage1".
        w.findChild<QAction*>(QLatin1String(c.key) + QStringLiteral("1"))->trigger();
        EXPECT_EQ(desktop.opened, expected) << "Help menu, " << what;

        if (std::string(c.key) == "ProductPage")
            continue; // the About window shows no product page
        // Built anew for each case, after the value has been written, so it shows the setting
        // under test.
        TForm_About a;
        a.show();
        desktop.opened.clear();
        QTest::mouseClick(std::string(c.key) == "Email" ? a.Label1 : a.Label2, Qt::LeftButton);
        EXPECT_EQ(desktop.opened, expected) << "About window, " << what;
    }
}

// Without a browser, mail program or file manager the user is told, with the address or folder to copy.
TEST_F(About, WhatNothingOpensIsToldWithTheAddressOrFolderToCopy) {
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
    TForm1 w;
    ASSERT_TRUE(w.created());
    QStringList told;
    // Answers in place of the real message box, so nothing waits for a click, and collects the
    // texts. It also checks that each one is a plain notice with an OK button only.
    platform::setMessageResponder(
        [&told](platform::MsgKind kind, platform::MsgButtons buttons, const QString& text) {
            EXPECT_EQ(kind, platform::MsgKind::Information);
            EXPECT_EQ(buttons, platform::MsgButtons::Ok);
            told << text;
            return platform::MsgResult::Ok;
        });
    // The two folders get different names, so a message naming the wrong one is noticed.
    w.outputRow()->video_name1->setText(dir.filePath(QStringLiteral("out")));
    w.Form_Preferences->Edit2->setText(dir.filePath(QStringLiteral("shots")));
    TForm_About about;
    about.show();
    const QString page = QStringLiteral("No web browser could open the page. Its address is:\n");
    const QString folder = QStringLiteral("No file manager could open the folder:\n");
    // One way of opening something and the full message expected when that fails. Help is told as
    // a plain local path, not as a file URL. The preview's button uses the folder from
    // snapshotFolder(), while the one in the preferences uses the text in its edit field.
    const struct {
        const char* what;
        std::function<void()> open;
        QString message;
    } cases[] = {
        {"Home Page", [&w] { w.findChild<QAction*>(QStringLiteral("HomePage1"))->trigger(); },
         page + QStringLiteral("https://example.org/")},
        {"Help", [&w] { w.findChild<QAction*>(QStringLiteral("Help2"))->trigger(); },
         page + dir.filePath(QStringLiteral("help/index.html"))},
        {"Email", [&w] { w.findChild<QAction*>(QStringLiteral("Email1"))->trigger(); },
         QStringLiteral("No e-mail program could write to the address:\nhelp@example.org")},
        {"About's address", [&about] { about.Label1Click(); },
         QStringLiteral("No e-mail program could write to the address:\nhelp@example.org")},
        {"About's page", [&about] { about.Label2Click(); }, page + QStringLiteral("https://example.org/")},
        {"output folder", [&w] { w.outputRow()->bsSkinButton1->click(); },
         folder + dir.filePath(QStringLiteral("out"))},
        {"snapshot folder", [&w] { w.preview()->YCLButton_open->click(); },
         folder + preview::snapshotFolder()},
        {"snapshot folder in the preferences", [&w] { w.Form_Preferences->bsSkinButton4Click(); },
         folder + dir.filePath(QStringLiteral("shots"))},
    };
    for (const auto& c : cases) {
        // Each way is tried twice. With a working desktop nothing may be told; with a failing one
        // exactly one message must come.
        for (const bool opens : {true, false}) {
            desktop.opens = opens;
            desktop.opened.clear();
            told.clear();
            c.open();
            // Holds in both rounds, because the recording desktop notes the address before it
            // reports success or failure. It also shows that a failure is not followed by a second
            // attempt.
            EXPECT_EQ(desktop.opened.size(), 1u) << c.what;
            EXPECT_EQ(told, opens ? QStringList() : QStringList{c.message}) << c.what;
        }
    }
    // The responder refers to the local list, so it has to be removed before the list goes out of
    // scope.
    platform::setMessageResponder({});
}

} // namespace
