// The preferences window through its handlers: loading, writing every change at once, Cancel, Default, the
// choosers, and the "After Done" list kept in step with the main window's menu.

#include "prefs/PreferencesWindow.h"
#include "../platform/RecordingDesktop.h"
#include "ProgramFolder.h"
#include "platform/FileDialogs.h"
#include "preview/Snapshot.h"
#include "shell/MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Keys = QMap<QString, QString>;

// Holds two views of the same settings against each other: the widgets of the window and the text
// of Setup.ini in the test's folder. defaults() is the table both are compared with, and
// setupKeys() reads the file anew at each call, so a value that only reached the widget makes a
// test fail.
class Preferences : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
    }
    void TearDown() override {
        // The chooser test installs a responder that captures its local variables by reference.
        // Clearing it here keeps a later test from calling into variables that no longer exist.
        platform::setDialogResponder({});
        WindowTest::TearDown();
    }

    // The "Setup" section as the file holds it, read line by line rather than by the program's reader.
    Keys setupKeys() const {
        QFile f(dir.filePath(QStringLiteral("Setup.ini")));
        Keys keys;
        // A file that cannot be opened reads as no keys at all. Looking up an absent key then
        // gives an empty string, so the comparison in the test fails with both values shown.
        if (!f.open(QIODevice::ReadOnly))
            return keys;
        bool inSetup = false;
        for (const QString& raw : QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            // Each section line sets the flag afresh, so keys of other sections are passed over.
            // The key ends at the first equals sign and the value is the whole rest: "A=b=c" gives
            // A with "b=c". When a key occurs twice, the later line wins.
            if (line.startsWith(QLatin1Char('[')))
                inSetup = line == QLatin1String("[Setup]");
            else if (inSetup && line.contains(QLatin1Char('=')))
                keys[line.section(QLatin1Char('='), 0, 0)] = line.section(QLatin1Char('='), 1);
        }
        return keys;
    }
    void writeSetup(const QByteArray& text) {
        QFile f(dir.filePath(QStringLiteral("Setup.ini")));
        // In a helper an ASSERT leaves only the helper, so the test itself would run on after the
        // recorded failure. The text is flushed when f goes out of scope, before the caller builds
        // its window.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    Keys defaults() const {
        return {{"ThreadMode", "3"},
                {"Simultaneous", "1"},
                {"Snapshot", dir.path() + QStringLiteral("/Snapshot")},
                {"Snapshot_format", "0"},
                {"Snapshot_count", "0"},
                {"SoundFile", dir.path() + QStringLiteral("/Complete.wav")},
                {"Sound", "1"},
                {"ClipMode", "1"},
                {"Update", "1"},
                {"Autoupdate", "1"}};
    }
    // The preference keys alone, whatever else the main window keeps in the section.
    Keys preferenceKeys() const {
        const Keys all = setupKeys();
        Keys only;
        // A key absent from the file stays absent here instead of becoming an empty value, so the
        // comparison with defaults() tells a key that was not written from one written empty.
        for (const QString& key : defaults().keys())
            if (all.contains(key))
                only[key] = all[key];
        return only;
    }
    static QAction* item(TForm1& w, const char* name) { return w.findChild<QAction*>(QLatin1String(name)); }
};

TEST_F(Preferences, MissingSetupIniGetsEveryDefaultAtStartUp) {
    // Building the main window is enough to fill the file: the preferences window is not shown in
    // this test, yet its widgets and the written keys already agree.
    TForm1 w;
    ASSERT_TRUE(w.created());
    EXPECT_EQ(preferenceKeys(), defaults());
    TForm_Preferences& p = *w.Form_Preferences;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Preferences"));
    EXPECT_EQ(p.ComboBox1->currentText(), QStringLiteral("No Action"));
    EXPECT_EQ(p.grpPriorityItems->checkedButton()->text(), QStringLiteral("Normal"));
    EXPECT_EQ(p.Edit2->text(), dir.path() + QStringLiteral("/Snapshot"));
    EXPECT_EQ(p.ComboBox2->currentText(), QStringLiteral("JPEG (High Quality)"));
    EXPECT_EQ(p.Edit4->text(), QStringLiteral("0"));
    EXPECT_TRUE(p.Sound_complete->isChecked());
    EXPECT_TRUE(p.Edit3->isEnabled());
    EXPECT_TRUE(p.Clip_1->isChecked());
    EXPECT_FALSE(p.Clip_2->isChecked());
    EXPECT_TRUE(p.update_check->isChecked());
    EXPECT_EQ(p.ComboBox3->currentText(), QStringLiteral("Every Week"));
    EXPECT_TRUE(item(w, "N5671")->isEnabled());
}

TEST_F(Preferences, StoredValuesAreShownAndValuesOutOfTheirListsReadAsTheirDefault) {
    struct Case {
        QByteArray stored;
        Keys written; // after start-up, the keys that differ from the defaults
    };
    // Each case has the file's text and the keys expected afterwards. In the second case abc, 9,
    // -4, 2 and 5 all fall back to the values in defaults(). Autoupdate is different: left out, as
    // in the last case, it becomes 1, but -1 lies outside its list and becomes 2. In the third
    // case 0x0 is taken as the number 0 and kept, while 6 for ThreadMode is just past its last
    // value 5.
    const Case cases[] = {
        {"[Setup]\nThreadMode=5\nSnapshot=/pictures\nSnapshot_format=4\nSnapshot_count=7\nSoundFile=/"
         "ding.wav\n"
         "Sound=0\nClipMode=0\nUpdate=0\nAutoupdate=2\nSimultaneous=0\n",
         {{"ThreadMode", "5"},
          {"Simultaneous", "0"},
          {"Snapshot", "/pictures"},
          {"Snapshot_format", "4"},
          {"Snapshot_count", "7"},
          {"SoundFile", "/ding.wav"},
          {"Sound", "0"},
          {"ClipMode", "0"},
          {"Update", "0"},
          {"Autoupdate", "2"}}},
        {"[Setup]\nThreadMode=abc\nSnapshot_format=9\nSnapshot_count=-4\nSound=2\nAutoupdate=-1\nSimultaneous=5\n",
         {{"Autoupdate", "2"}}},
        {"[Setup]\nThreadMode=6\nSnapshot_format=-1\nAutoupdate=0x0\nSimultaneous=-1\n", {{"Autoupdate", "0"}}},
        {"[Setup]\nSimultaneous=3\n", {{"Simultaneous", "3"}}},
    };
    // All cases share one folder. writeSetup() truncates the file, so nothing of the previous case
    // remains, and the window of each round is destroyed before the next text is written.
    for (const Case& c : cases) {
        writeSetup(c.stored);
        TForm1 w;
        ASSERT_TRUE(w.created());
        Keys expected = defaults();
        for (auto it = c.written.begin(); it != c.written.end(); ++it)
            expected[it.key()] = it.value();
        EXPECT_EQ(preferenceKeys(), expected) << c.stored.toStdString();

        // The window shows what the file now says.
        const TForm_Preferences& p = *w.Form_Preferences;
        EXPECT_EQ(p.grpPriorityItems->checkedId(), expected["ThreadMode"].toInt());
        const int simultaneous = expected["Simultaneous"].toInt();
        // Compared by text because the stored number is not the position in the list: 0 is shown
        // as "Automatic", which is the entry at index 4, and 3 is shown as "3".
        EXPECT_EQ(p.ComboBox_simultaneous->currentText(),
                  simultaneous == 0 ? QStringLiteral("Automatic") : QString::number(simultaneous));
        EXPECT_EQ(p.Edit2->text(), expected["Snapshot"]);
        EXPECT_EQ(p.ComboBox2->currentIndex(), expected["Snapshot_format"].toInt());
        EXPECT_EQ(p.Edit4->text(), expected["Snapshot_count"]);
        EXPECT_EQ(p.Edit3->text(), expected["SoundFile"]);
        const bool sound = expected["Sound"] == QLatin1String("1");
        EXPECT_EQ(p.Sound_complete->isChecked(), sound);
        EXPECT_EQ(p.Edit3->isEnabled(), sound);
        EXPECT_EQ(p.YCLButton2->isEnabled(), sound);
        EXPECT_EQ(p.Clip_2->isChecked(), expected["ClipMode"] == QLatin1String("0"));
        const bool update = expected["Update"] == QLatin1String("1");
        EXPECT_EQ(p.update_check->isChecked(), update);
        EXPECT_EQ(p.ComboBox3->isEnabled(), update);
        EXPECT_EQ(p.ComboBox3->currentIndex(), expected["Autoupdate"].toInt());
    }
}

TEST_F(Preferences, EachChangeIsWrittenAtOnceAndCancelPutsWindowAndFileBack) {
    TForm1 w;
    TForm_Preferences& p = *w.Form_Preferences;
    // Snapshots taken while the window was closed count in the file; opening shows them.
    settings::IniFile(settings::setupIniPath())
        .writeInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), 12);
    // The count of 12 went into the file past the window, through a separate IniFile. It has to be
    // there before show(), since showing is what makes the window read the counter again.
    p.show();
    EXPECT_EQ(p.Edit4->text(), QStringLiteral("12"));
    const prefs::tsave before = p.values();

    p.grpPriorityItems->button(0)->click();
    EXPECT_EQ(setupKeys()["ThreadMode"], QStringLiteral("0"));
    // The index is not the stored number: entry 4 stores 0 and entry 1 stores 2.
    p.ComboBox_simultaneous->setCurrentIndex(4);
    EXPECT_EQ(setupKeys()["Simultaneous"], QStringLiteral("0")) << "Automatic";
    p.ComboBox_simultaneous->setCurrentIndex(1);
    EXPECT_EQ(setupKeys()["Simultaneous"], QStringLiteral("2"));
    p.ComboBox2->setCurrentIndex(5);
    EXPECT_EQ(setupKeys()["Snapshot_format"], QStringLiteral("5"));
    p.Sound_complete->click();
    EXPECT_EQ(setupKeys()["Sound"], QStringLiteral("0"));
    p.Clip_2->click();
    EXPECT_EQ(setupKeys()["ClipMode"], QStringLiteral("0"));
    p.update_check->click();
    EXPECT_EQ(setupKeys()["Update"], QStringLiteral("0"));
    // The click above has disabled this list, but setCurrentIndex() works on a disabled widget
    // too, so the change still reaches the file.
    p.ComboBox3->setCurrentIndex(0);
    EXPECT_EQ(setupKeys()["Autoupdate"], QStringLiteral("0"));
    p.ComboBox1->setCurrentIndex(4);
    p.bsSkinButton1->click();
    EXPECT_EQ(p.Edit4->text(), QStringLiteral("0"));
    EXPECT_EQ(setupKeys()["Snapshot_count"], QStringLiteral("0"));

    p.button_cancel->click();
    EXPECT_FALSE(p.isVisible());
    // The counter has gone from 12 to 0 since `before` was taken, and the two still compare equal:
    // the comparison does not cover the counter.
    EXPECT_TRUE(p.values() == before);
    EXPECT_EQ(p.grpPriorityItems->checkedButton()->text(), QStringLiteral("Normal"));
    EXPECT_TRUE(p.Edit3->isEnabled());
    EXPECT_TRUE(p.ComboBox3->isEnabled());
    EXPECT_EQ(w.afterDoneChoice(), 0) << "the menu follows the restored list";
    Keys expected = defaults();
    expected["Snapshot_count"] = QStringLiteral("0");
    EXPECT_EQ(preferenceKeys(), expected) << "Zero is not undone by Cancel";

    // The window's close button is Cancel as well; OK keeps what was changed.
    p.show();
    // Both rounds start from 3 and click button 5. After close() the file is back at 3; after OK
    // it stays at 5.
    p.grpPriorityItems->button(5)->click();
    p.close();
    EXPECT_EQ(setupKeys()["ThreadMode"], QStringLiteral("3"));
    p.show();
    p.grpPriorityItems->button(5)->click();
    p.Button_OK->click();
    EXPECT_FALSE(p.isVisible());
    EXPECT_EQ(setupKeys()["ThreadMode"], QStringLiteral("5"));
}

TEST_F(Preferences, DefaultWritesEveryDefaultButLeavesTheCounter) {
    // Every preference key starts away from its default, so one that Default failed to write would
    // show.
    writeSetup("[Setup]\nThreadMode=0\nSnapshot=/pictures\nSnapshot_format=3\nSnapshot_count=9\n"
               "SoundFile=/ding.wav\nSound=0\nClipMode=0\nUpdate=0\nAutoupdate=0\nSimultaneous=4\n");
    TForm1 w;
    TForm_Preferences& p = *w.Form_Preferences;
    item(w, "ShutDown1")->trigger();
    p.show();
    p.DefaultButton->click();
    Keys expected = defaults();
    expected["Snapshot_count"] = QStringLiteral("9");
    EXPECT_EQ(preferenceKeys(), expected);
    EXPECT_EQ(p.ComboBox1->currentIndex(), 0);
    EXPECT_TRUE(item(w, "NoActions1")->isChecked());
    EXPECT_TRUE(p.Edit3->isEnabled());
    EXPECT_TRUE(p.ComboBox3->isEnabled());
    EXPECT_TRUE(p.isVisible()) << "Default does not close the window";
}

TEST_F(Preferences, AfterDoneListAndMenuAreOneChoiceThatIsNotStored) {
    // In the order of the entries in ComboBox1: position i here belongs to index i there.
    const char* items[] = {
        "NoActions1",       "Exit3",    "OpenDestinationFolder1", "ExitandOpenDestinaltionFolder1",
        "RestartComputer1", "ShutDown1"};
    {
        TForm1 w;
        TForm_Preferences& p = *w.Form_Preferences;
        const Keys stored = setupKeys();
        // Each round goes from list to menu and back from menu to list. The step of 3 never lands
        // on the current entry, nor on the one the next round selects: for i = 4 the menu picks
        // entry 1, and the next round selects 5. Both directions therefore make a real change once
        // the first round has selected entry 0.
        for (int i = 0; i < 6; ++i) {
            p.ComboBox1->setCurrentIndex(i);
            EXPECT_TRUE(item(w, items[i])->isChecked()) << items[i];
            EXPECT_EQ(w.afterDoneChoice(), i);
            item(w, items[(i + 3) % 6])->trigger();
            EXPECT_EQ(p.ComboBox1->currentIndex(), (i + 3) % 6) << items[(i + 3) % 6];
            EXPECT_EQ(w.afterDoneChoice(), (i + 3) % 6);
        }
        // Leaves the last entry chosen when this window is destroyed, so that the next start has
        // something to forget.
        item(w, "ShutDown1")->trigger();
        EXPECT_EQ(p.ComboBox1->currentText(), QStringLiteral("Shut Down"));
        EXPECT_EQ(setupKeys(), stored) << "the choice is not written";
    }
    // The program's next start begins with "No Action" again.
    TForm1 w;
    EXPECT_EQ(w.Form_Preferences->ComboBox1->currentText(), QStringLiteral("No Action"));
    EXPECT_TRUE(item(w, "NoActions1")->isChecked());
    EXPECT_EQ(w.afterDoneChoice(), 0);
}

TEST_F(Preferences, CheckBoxesEnableWhatDependsOnThem) {
    TForm1 w;
    TForm_Preferences& p = *w.Form_Preferences;
    p.show();
    struct Case {
        QCheckBox* box;
        const char* key;
        std::vector<QWidget*> dependents;
    };
    const Case cases[] = {{p.Sound_complete, "Sound", {p.Edit3, p.YCLButton2}},
                          {p.update_check, "Update", {p.ComboBox3}}};
    for (const Case& c : cases) {
        // Both boxes start checked from the defaults, so the first click turns them off and the
        // second on again; the order false, true matters.
        for (const bool on : {false, true}) {
            c.box->click();
            EXPECT_EQ(c.box->isChecked(), on);
            EXPECT_EQ(setupKeys()[QLatin1String(c.key)], on ? QStringLiteral("1") : QStringLiteral("0"));
            for (QWidget* d : c.dependents)
                EXPECT_EQ(d->isEnabled(), on) << d->objectName().toStdString();
        }
    }
}

TEST_F(Preferences, ChoosersAndOpenReachTheSettingsTheSnapshotAndSoundUse) {
    RecordingDesktop desktop;
    TForm1 w;
    TForm_Preferences& p = *w.Form_Preferences;
    p.show();
    std::vector<platform::DialogRequest> asked;
    QStringList answers;
    // Captures by reference: a test step sets `answers` before its click, and an empty list stands
    // for Cancel. The requests are kept in `asked` for the checks that follow.
    platform::setDialogResponder([&](const platform::DialogRequest& r) {
        asked.push_back(r);
        return answers;
    });

    // The snapshot folder does not exist yet: the browser starts where it would be made.
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QDir().mkpath(pictures);
    answers = {pictures};
    p.YCLButton1->click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, platform::DialogRequest::Kind::Folder);
    EXPECT_EQ(QDir(asked[0].startDir), QDir(dir.filePath(QStringLiteral("Snapshot"))));
    EXPECT_EQ(p.Edit2->text(), pictures);
    EXPECT_EQ(setupKeys()["Snapshot"], pictures);
    // Now it starts in the chosen folder; Cancel changes nothing.
    answers.clear();
    p.YCLButton1->click();
    EXPECT_EQ(asked.back().startDir, pictures);
    EXPECT_EQ(p.Edit2->text(), pictures);

    p.bsSkinButton4->click();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(pictures));

    p.ComboBox2->setCurrentIndex(5);
    const preview::SnapshotSettings snap = preview::readSnapshotSettings();
    EXPECT_EQ(snap.folder, pictures);
    EXPECT_EQ(snap.format, 5);

    const QString ding = dir.filePath(QStringLiteral("ding.wav"));
    answers = {ding};
    p.YCLButton2->click();
    EXPECT_EQ(asked.back().kind, platform::DialogRequest::Kind::OpenFile);
    EXPECT_EQ(asked.back().filters, QStringList{QStringLiteral("Wave File (*.wav)")});
    EXPECT_EQ(p.Edit3->text(), ding);
    EXPECT_EQ(setupKeys()["SoundFile"], ding);
}

TEST_F(Preferences, MenuShowsTheWindowModallyAndUpdateNowReachesItsHook) {
    TForm1 w;
    TForm_Preferences& p = *w.Form_Preferences;
    EXPECT_FALSE(p.isShowing());
    int updates = 0;
    p.onUpdateNow = [&] { ++updates; };
    bool shown = false;
    // trigger() below does not return until the modal window closes, so the clicks have to be
    // queued first; the timer fires inside the window's own event loop. The state is noted before
    // OK, which ends that loop.
    QTimer::singleShot(0, &p, [&] {
        shown = p.isShowing() && p.isModal();
        p.Button_now->click();
        p.Button_OK->click();
    });
    w.findChild<QAction*>(QStringLiteral("N5671"))->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(p.isShowing());
}

// A system install writes its settings into the user's folder and leaves updates to the package manager.
TEST_F(Preferences, ASystemInstallSaysUpdatesComeFromThePackageManager) {
    // The marker's presence in the program folder is what counts, so an empty file will do. It
    // must exist before the window is created.
    QFile marker(dir.filePath(QString::fromLatin1(settings::PackagedMarker)));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QByteArray home = QFile::encodeName(dir.filePath(QStringLiteral("home")));
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home);
    // Remembers only the variables that were set. Both would otherwise take precedence over the
    // folders below HOME; one that was not set before stays unset afterwards.
    std::vector<std::pair<const char*, QByteArray>> unset;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_PICTURES_DIR"}) {
        if (qEnvironmentVariableIsSet(name))
            unset.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    {
        TForm_Preferences p;
        ASSERT_NE(p.update_note, nullptr);
        EXPECT_EQ(p.update_note->text(), QStringLiteral("Updates come from the package manager."));
        for (QWidget* control : {static_cast<QWidget*>(p.update_check), static_cast<QWidget*>(p.ComboBox3),
                                 static_cast<QWidget*>(p.Button_now)})
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        EXPECT_EQ(p.Edit2->text(), QString::fromLocal8Bit(home) + QStringLiteral("/Pictures/Quorvel"));
        // Default switches Update on, which normally enables ComboBox3; here the list must stay
        // disabled.
        p.DefaultButtonClick();
        EXPECT_FALSE(p.ComboBox3->isEnabled());
    }
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(home) + QStringLiteral("/.config/Quorvel/Setup.ini")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Setup.ini"))));
    qputenv("HOME", savedHome);
    for (const auto& [name, value] : unset)
        qputenv(name, value);
}

TEST_F(Preferences, RefusedWriteSaysSoOncePerAction) {
    // A program folder that refuses files would be a system install; here the file's own place refuses it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Setup.ini")));
    // A folder of that name cannot be opened as a file for writing, not even by root, so each
    // write fails.
    const QString error = QStringLiteral("Unable to write to ") + dir.filePath(QStringLiteral("Setup.ini"));
    TForm_Preferences p;
    EXPECT_EQ(messages, QStringList{error}) << "creation writes its values in one action";
    p.show();
    p.grpPriorityItems->button(1)->click();
    p.DefaultButton->click();
    // One message each for creation, the radio button and Default, although Default writes several
    // keys.
    EXPECT_EQ(messages, (QStringList{error, error, error}));
    EXPECT_EQ(p.grpPriorityItems->checkedId(), 3) << "the window goes on working";
}

} // namespace
