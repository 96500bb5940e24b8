/*
 * Builds the main window on a temporary program folder and checks the state that start-up leaves
 * behind. The fixture points the program at that folder and answers its message boxes by recording
 * them, so a test can tell both what was said and that nothing was. The catalogue and any settings
 * must be written before the TForm1 that is to read them is constructed. A missing or malformed
 * catalogue must end in one warning and a terminate request; with a good one the tests look at the
 * settings, the commands and the profile icons.
 */
#include "jobs/JobListPane.h"
#include "jobs/OutputFolderRow.h"
#include "platform/MessageBox.h"
#include "preview/PreviewPane.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileIcons.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"
#include "shell/SplashWindow.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct Shown {
    platform::MsgKind kind;
    platform::MsgButtons buttons;
    QString text;
};

class Startup : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Message boxes in the order they came up. The list grows through the whole test, so a test
    // that starts the program several times has to clear it in between.
    std::vector<Shown> shown;

    void SetUp() override {
        settings::setExeDirForTesting(dir.path());
        // The terminate request is static and outlives a window, so it is reset before and after
        // each test; otherwise one failed start would carry over into the next test.
        QuorvelApplication::resetTerminate();
        // Answering Ok at once keeps a message box from waiting for a user. The responder captures
        // this fixture, so TearDown has to remove it before the fixture is destroyed.
        platform::setMessageResponder([this](platform::MsgKind k, platform::MsgButtons b, const QString& t) {
            shown.push_back({k, b, t});
            return platform::MsgResult::Ok;
        });
    }
    void TearDown() override {
        platform::setMessageResponder({});
        settings::setExeDirForTesting({});
        QuorvelApplication::resetTerminate();
    }
    void installCatalogue() {
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath("format.dat")));
    }
    // Opening with WriteOnly empties an existing file, so a second call replaces the contents. The
    // data is flushed when f is closed at the end of the function.
    void writeFile(const char* name, const QByteArray& data) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
};

void expectRequiredFilesWarning(const std::vector<Shown>& shown) {
    // Guards the shown[0] below. A fatal failure in a helper leaves only the helper, and the
    // calling test goes on.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::MsgKind::Warning);
    EXPECT_EQ(shown[0].buttons, platform::MsgButtons::Ok);
    EXPECT_EQ(shown[0].text, QStringLiteral("Can not find required files, please reinstall!"));
}

TEST_F(Startup, MissingOrMalformedCatalogueEndsTheProgramWithOneWarning) {
    const QByteArray malformed[] = {QByteArray(),
                                    QByteArray("<Product>\n<Profile \"1\" \".mp4\">\n</Product>\n")};
    {
        TForm1 w;
        EXPECT_FALSE(w.created());
        EXPECT_TRUE(QuorvelApplication::terminateRequested());
        expectRequiredFilesWarning(shown);
        // The splash closes at once when start-up failed.
        TLOGO_FLASH splash;
        // The terminate request from the failed window above is still set, and because of it this
        // call must return without leaving the splash open or its timer running.
        splash.showModal();
        EXPECT_FALSE(splash.isVisible());
        EXPECT_FALSE(splash.Timer1->isActive());
    }
    for (const QByteArray& data : malformed) {
        // The start before this one left its warning and its terminate request behind. Uncleared,
        // the count would be 2 instead of 1, and the terminate check would pass whatever this
        // start did.
        shown.clear();
        QuorvelApplication::resetTerminate();
        writeFile("format.dat", data);
        TForm1 w;
        EXPECT_FALSE(w.created());
        EXPECT_TRUE(QuorvelApplication::terminateRequested());
        expectRequiredFilesWarning(shown);
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("Setup.ini"))) << "the settings file is not touched";
}

TEST_F(Startup, LoadsCatalogueOutputFolderAndDefaultProfile) {
    installCatalogue();
    {
        // The first window lives in its own scope, so it is gone before the settings are changed
        // and the second TForm1 starts afresh with them.
        TForm1 w;
        ASSERT_TRUE(w.created());
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(w.outputRow()->video_name1->text(), dir.path() + QStringLiteral("/Output"));
        EXPECT_TRUE(w.outputRow()->video_name1->isReadOnly());
        EXPECT_EQ(w.profilePane()->currentProfileIndex(), 0);
        EXPECT_EQ(w.profilePane()->profile_bar->profileName(), w.catalogue().at(0).Name);
    }
    settings::IniFile setup(settings::setupIniPath());
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QStringLiteral("/srv/converted"));
    setup.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 5);
    TForm1 w;
    EXPECT_EQ(w.outputRow()->video_name1->text(), QStringLiteral("/srv/converted"));
    EXPECT_EQ(w.profilePane()->currentProfileIndex(), 5);
    EXPECT_EQ(w.profilePane()->profile_bar->profileName(), w.catalogue().at(5).Name);
}

TEST_F(Startup, ShowingTwiceOnOneDayCountsOnce) {
    installCatalogue();
    settings::IniFile setup(settings::setupIniPath());
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.show();
    // The default of -1 tells a key that was never written from a stored count.
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 1);
    EXPECT_EQ(setup.readString(QStringLiteral("Setup"), QStringLiteral("Date"), QString()),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    // Showing the same window again on the same date must leave the count at 1, not raise it to 2.
    w.hide();
    w.show();
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), -1), 1);
}

TEST_F(Startup, InitialStateOfTheCommands) {
    installCatalogue();
    TForm1 w;
    struct Expect {
        const char* name;
        bool enabled;
    };
    // Commands whose work is not part of the program yet stay disabled.
    const Expect actions[] = {{"Information1", false}, {"Remove2", false},   {"StartConversion1", false},
                              {"Exit1", true},         {"NoActions1", true}, {"ShutDown1", true}};
    for (const Expect& e : actions) {
        QAction* a = w.findChild<QAction*>(QLatin1String(e.name));
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->isEnabled(), e.enabled) << e.name;
    }
    for (QToolButton* b : {w.YCLButton_RUN, w.jobList()->YCLButton_remove, w.jobList()->button_effect,
                           w.jobList()->button_merge, w.jobList()->button_clip, w.jobList()->Button_Crop,
                           w.preview()->YCLButton_play, w.preview()->YCLButton_pause,
                           w.preview()->YCLButton_stop, w.preview()->YCLButton_shot})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.preview()->YCLButton_open->isEnabled());
    // isHidden() is used because this window is never shown: isVisible() would be false for all
    // its children, hidden or not.
    EXPECT_TRUE(w.jobList()->Button_set->isHidden());
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("NoActions1"))->isChecked());

    // The six After Done items act as one radio group.
    w.findChild<QAction*>(QStringLiteral("ShutDown1"))->trigger();
    // Choices count from 0, so the sixth item is 5 and OpenDestinationFolder1 below is 2.
    EXPECT_EQ(w.afterDoneChoice(), 5);
    EXPECT_FALSE(w.findChild<QAction*>(QStringLiteral("NoActions1"))->isChecked());
    w.setAfterDoneChoice(2);
    EXPECT_TRUE(w.findChild<QAction*>(QStringLiteral("OpenDestinationFolder1"))->isChecked());
    EXPECT_FALSE(w.findChild<QAction*>(QStringLiteral("ShutDown1"))->isChecked());
}

TEST_F(Startup, ProfileBarWithNoJobsAsksToSelectFiles) {
    installCatalogue();
    TForm1 w;
    // The signal is emitted directly, without a mouse click. The single message expected
    // afterwards also shows that start-up itself raised none.
    emit w.profilePane()->profile_bar->pressed();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, platform::MsgKind::Information);
    EXPECT_EQ(shown[0].text, QStringLiteral("Please select files which you want to make changes."));
}

TEST_F(Startup, EveryProfileHasItsIcon) {
    installCatalogue();
    TForm1 w;
    for (const TFormat& f : w.catalogue().records()) {
        const QPixmap icon = profiles::profileIcon(f.IconName);
        ASSERT_FALSE(icon.isNull()) << f.IconName.toStdString();
        // One icon is narrower than the rest, 24x32 instead of 32x32.
        const QSize expected = f.IconName == QStringLiteral("ICONHTCG2MAGIC") ? QSize(24, 32) : QSize(32, 32);
        EXPECT_EQ(icon.size(), expected) << f.IconName.toStdString();
    }
}

} // namespace
