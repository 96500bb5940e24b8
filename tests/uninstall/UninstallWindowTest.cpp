// The Uninstall window through its own steps, with the offscreen platform and a stand-in for the boxes.

#include "uninstall/UninstallWindow.h"
#include "ProgramRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Records what would have been shown, as "title: text", and returns the preset answer at once, so
// no modal box can block a test. Set answer before FormCreate(), which is where the question is
// expected.
struct Recorder : uninstall::UninstallDialogs {
    bool answer = true;
    QStringList asked, told, pages;
    bool askYesNo(const QString& title, const QString& text) override {
        asked << title + QStringLiteral(": ") + text;
        return answer;
    }
    void tell(QMessageBox::Icon, const QString& title, const QString& text) override {
        told << title + QStringLiteral(": ") + text;
    }
    void openPage(const QString& url) override { pages << url; }
};

class UninstallWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp() keeps the test body from running, so nothing is ever
        // written or removed under an invalid path.
        ASSERT_TRUE(tmp_.isValid());
        // The canonical path has symbolic links resolved. The tests compare label texts and list
        // entries with paths built from folder_, character by character.
        folder_ = QFileInfo(tmp_.path()).canonicalFilePath() + QStringLiteral("/Quorvel");
        // Desktop entries of the test's own, none of the user's.
        qputenv("XDG_DATA_HOME", (tmp_.path() + QStringLiteral("/data")).toUtf8());
        qputenv("QUORVEL_INSTANCE_KEY", installtest::instanceKey().toUtf8());
    }

    QString in(const QString& name) const { return folder_ + QLatin1Char('/') + name; }

    void writeList(const QStringList& entries) {
        // ASSERT_TRUE here leaves only this helper, not the test that called it; the failure is
        // still recorded.
        ASSERT_TRUE(installtest::writeFile(
            in(QStringLiteral("Uninstall.txt")),
            (QStringList{QStringLiteral("Brastide Uninstall")} + entries).join('\n').toUtf8()));
    }

    // Shows the window and waits until it has closed itself.
    static bool runToTheEnd(uninstall::TForm1& form) {
        // The signal is connected before show(), so an early finish is not missed. The timer ends
        // the wait after 20 seconds, and a window still visible then makes the result false
        // instead of hanging the run.
        QEventLoop loop;
        QObject::connect(&form, &uninstall::TForm1::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        form.show();
        loop.exec();
        return !form.isVisible();
    }

    // Removes its directory when the fixture goes, so leftovers of one test cannot reach the next.
    QTemporaryDir tmp_;
    QString folder_;
};

// The question comes only under the installed name; No leaves everything as it was.
TEST_F(UninstallWindow, AsksOnlyUnderItsInstalledName) {
    const QString question =
        QStringLiteral("Tip: Are you sure you want to completely remove Quorvel and all of it's components?");
    // The last two rows have answer false and still expect removal: under another name, even one
    // differing only in case, the answer must not be consulted.
    const struct {
        const char* name;
        bool answer;
        bool asked;
        bool removed;
    } cases[] = {
        {"Uninstall", false, true, false},
        {"Uninstall", true, true, true},
        {"Uninstall (copy)", false, false, true},
        {"uninstall", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew in each round, because an earlier round may have removed both the file and
        // the list.
        ASSERT_TRUE(installtest::writeFile(in(QStringLiteral("victim")), "x"));
        writeList({in(QStringLiteral("victim"))});
        Recorder dialogs;
        dialogs.answer = c.answer;
        uninstall::TForm1 form(folder_, QString::fromLatin1(c.name), dialogs);
        form.FormCreate();
        EXPECT_EQ(dialogs.asked, c.asked ? QStringList{question} : QStringList{});
        EXPECT_EQ(form.aborted(), !c.removed);
        if (!form.aborted()) {
            EXPECT_TRUE(runToTheEnd(form));
        }
        EXPECT_EQ(QFileInfo::exists(in(QStringLiteral("victim"))), !c.removed);
        EXPECT_EQ(form.succeeded(), c.removed);
        EXPECT_EQ(dialogs.pages.size(), c.removed ? 1 : 0);
    }
}

// Each file entry shows its path in Label30 while it goes, and the bar counts the entries from 1.
TEST_F(UninstallWindow, ShowsEachPathAndCountsTheEntries) {
    const QStringList files{in(QStringLiteral("quorvel")), in(QStringLiteral("help/index.html")),
                            in(QStringLiteral("format.dat"))};
    for (const QString& f : files)
        ASSERT_TRUE(installtest::writeFile(f, "x"));
    // The folder entry follows the file inside it, so help is already empty when its turn comes.
    writeList({files[0], files[1], QStringLiteral("<DIR>") + in(QStringLiteral("help")), files[2]});

    Recorder dialogs;
    uninstall::TForm1 form(folder_, QStringLiteral("Uninstall"), dialogs);
    // Checked before FormCreate(), so the constructor alone has to set these.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvel Uninstall"));
    EXPECT_EQ(form.size(), QSize(496, 360));
    EXPECT_EQ(form.Label30->text(), folder_);
    EXPECT_EQ(form.Label27->text(), QStringLiteral("Uninstall Quorvel..."));
    form.FormCreate();
    ASSERT_FALSE(form.aborted());

    struct Seen {
        QString label;
        int value, minimum, maximum;
    };
    QList<Seen> seen;
    // The lambda reads the widgets while the signal is being emitted, so it catches label and bar
    // as they stand at that step.
    QObject::connect(&form, &uninstall::TForm1::progressed, [&](int) {
        seen.push_back({form.Label30->text(), form.ProgressBar1->value(), form.ProgressBar1->minimum(),
                        form.ProgressBar1->maximum()});
    });
    ASSERT_TRUE(runToTheEnd(form));

    // Must stop the test on a mismatch, since the loop below indexes four elements.
    ASSERT_EQ(seen.size(), 4);
    // files[1] appears twice because the folder entry, third in the list, leaves the label at the
    // previous path.
    const QString labels[] = {files[0], files[1], files[1], files[2]};
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k - 1].label, labels[k - 1]);
        EXPECT_EQ(seen[k - 1].value, k);
        EXPECT_EQ(seen[k - 1].minimum, 1);
        EXPECT_EQ(seen[k - 1].maximum, 4);
    }
    EXPECT_FALSE(QFileInfo::exists(in(QStringLiteral("help"))));
    EXPECT_EQ(dialogs.told,
              QStringList{QStringLiteral("Tip: Quorvel was successfully removed from your computer.")});
}

} // namespace

// The window needs the application object; discovery runs without a display too.
int main(int argc, char** argv) {
    // Has to happen before QApplication is constructed, which loads the platform plugin. A value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
