// The job list kept beside Setup.ini: a killed window run's list offered at the next start, a proper end
// leaving nothing, and files that are not a whole list ignored with a line in the log.

#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "editing/EditRows.h"
#include "jobs/JobListFile.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "shell/MainWindow.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStatusBar>

#include <gtest/gtest.h>

namespace {

// Starts real main windows over a kept job list and checks the question, the restored rows, the
// log and whether the file remains. The list comes either from a second process, which startChild
// runs until it reports its list kept, or from bytes a test writes at kept() itself. The responder
// set in SetUp stands between window and test: it records each message box in `asked` and returns
// `answer`, so a test sets both before it creates a window.
struct Asked {
    platform::MsgKind kind;
    platform::MsgButtons buttons;
    QString text;
};

const QString Question =
    QStringLiteral("Quorvel did not end properly last time. Restore the job list it had?");

class KeptList : public ProgramFolderTest {
protected:
    std::vector<Asked> asked;
    platform::MsgResult answer = platform::MsgResult::Yes;
    QStringList files;
    QProcess child;

    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Takes the place of the base class's responder, so it must follow the base SetUp;
        // `messages` stays empty in these tests. The base TearDown clears it before the fixture it
        // captures is gone.
        platform::setMessageResponder([this](platform::MsgKind k, platform::MsgButtons b, const QString& t) {
            asked.push_back({k, b, t});
            return answer;
        });
        // The child needs at least four files: it clips the first, unchecks the second and sets
        // states on the third and fourth. The fifth is a plain row that a test can delete.
        for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) {
            files << dir.filePath(QLatin1String(name));
            ASSERT_TRUE(QFile::copy(QString::fromStdString(fixtures::videoClip()), files.back()));
        }
    }
    void TearDown() override {
        // A failed assertion can leave the child running in `dir`, so it is ended before the base
        // class tears down.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished(5000);
        }
        ProgramFolderTest::TearDown();
    }

    // A window run in a process of its own, once its list is kept.
    ::testing::AssertionResult startChild() {
        // The child gets this test's own folder as its program folder, so the file it writes is
        // the one kept() names.
        child.start(QStringLiteral(KEPT_LIST_CHILD), QStringList{dir.path()} + files);
        if (!child.waitForStarted(10000))
            return ::testing::AssertionFailure() << child.errorString().toStdString();
        QByteArray out;
        const QDeadlineTimer deadline(120000);
        // Output is gathered across reads because the marker may arrive in pieces. The loop also
        // ends when the child exits, for example with code 5 after its own 30-second wait.
        while (!out.contains("kept\n") && child.state() == QProcess::Running && !deadline.hasExpired()) {
            child.waitForReadyRead(500);
            out += child.readAllStandardOutput();
        }
        if (!out.contains("kept\n"))
            return ::testing::AssertionFailure()
                   << "the window run did not keep its list: exit " << child.exitCode() << " "
                   << child.readAllStandardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    QString kept() const { return settings::jobListPath(); }
};

TEST_F(KeptList, AKilledRunsListIsOfferedOnceAndYesRestoresItsRows) {
    ASSERT_TRUE(startChild());
    // Unlike "quit", a kill lets no closing code run in the child, so its file stays behind.
    child.kill();
    ASSERT_TRUE(child.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(kept()));
    const QString saved = dir.filePath(QStringLiteral("saved.session"));
    // The first window removes the original when it ends; this copy feeds the second half of the
    // test.
    ASSERT_TRUE(QFile::copy(kept(), saved));
    // A source that went away with the crash.
    ASSERT_TRUE(QFile::remove(files[4]));

    {
        // The inner block destroys this window before the check below that the file is gone.
        TForm1 w;
        ASSERT_TRUE(w.created());
        w.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, platform::MsgKind::Confirmation);
        EXPECT_EQ(asked[0].buttons, platform::MsgButtons::YesNo);
        EXPECT_EQ(asked[0].text, Question);

        const JobTree& tree = *w.jobList()->jobTree();
        // Five files were kept and one was deleted, which leaves four rows in their old order.
        ASSERT_EQ(tree.topLevelCount(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(tree.topLevel(i)->rec.FileName, files[i]);
        JobNode* clipped = tree.topLevel(0);
        EXPECT_TRUE(clipped->rec.ClipOn);
        EXPECT_EQ(clipped->rec.ClipStart, 1'000'000);
        EXPECT_EQ(clipped->rec.ClipEnd, 2'500'000);
        const JobNode* clip = editing::featureRow(clipped, "Clip");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->check, Qt::Checked);
        EXPECT_EQ(clip->children.size(), 3u);
        EXPECT_EQ(tree.topLevel(0)->check, Qt::Checked);
        EXPECT_EQ(tree.topLevel(1)->check, Qt::Unchecked);
        EXPECT_EQ(tree.topLevel(2)->rec.State, QStringLiteral("Done"));
        EXPECT_EQ(tree.topLevel(3)->rec.State, QStringLiteral("Ready")) << "it was converting";
        EXPECT_TRUE(w.jobList()->mmoLog->toPlainText().contains(
            QStringLiteral("Not restored: %1: the file is no longer there").arg(files[4])))
            << w.jobList()->mmoLog->toPlainText().toStdString();
        EXPECT_EQ(w.statusBar()->currentMessage(), QStringLiteral("Not restored (see Log): e.mp4"));

        // The list goes on from there: a new job takes a number no restored row has.
        w.jobList()->addPaths({files[0]});
        ASSERT_EQ(tree.topLevelCount(), 5);
        const int32_t newId = tree.topLevel(4)->rec.JobID;
        int same = 0;
        // The new row counts itself, so 1 means unique; a number shared with one restored row
        // would give 2.
        tree.forEach([&](JobNode& n) { same += n.rec.JobID == newId ? 1 : 0; });
        EXPECT_EQ(same, 1) << newId;
        EXPECT_EQ(asked.size(), 1u) << "asked once";
    }
    EXPECT_FALSE(QFile::exists(kept())) << "a proper end removes the kept list";

    // No discards the list at once.
    ASSERT_TRUE(QFile::copy(saved, kept()));
    asked.clear();
    answer = platform::MsgResult::No;
    TForm1 w;
    w.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(w.jobList()->jobTree()->topLevelCount(), 0);
    // Checked while the window is still open, so the answer removed the file, not the window's
    // end.
    EXPECT_FALSE(QFile::exists(kept()));
}

TEST_F(KeptList, AWindowClosedAsTheUserDoesLeavesNoFile) {
    ASSERT_TRUE(startChild());
    ASSERT_TRUE(QFile::exists(kept()));
    child.write("quit\n");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    // The child's responder prints "asked:" for every message box, so this covers both its start
    // and its close.
    EXPECT_FALSE(child.readAllStandardError().contains("asked:"));
    EXPECT_FALSE(QFile::exists(kept()));
}

TEST_F(KeptList, AFileThatIsNotAWholeListIsIgnoredWithALineInTheLog) {
    jobs::KeptList list;
    list.jobs.resize(1);
    list.jobs[0].rec.FileName = files[0];
    const QByteArray good = jobs::writeJobList(list);
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"another program's file", "\x89PNG\r\n\x1a\n", "it is not a Quorvel job list"},
        {"a newer version", "Quorvel job list 7\n{}", "it was written by a newer Quorvel"},
        {"cut short", good.left(good.size() - 12), "it is damaged: "},
        {"a field of another type", R"(Quorvel job list 1
{"NextJobID":0,"jobs":[{"record":{"FileName":12}}]})",
         "it is damaged: jobs[0].record.FileName: not text"},
    };
    for (const auto& c : cases) {
        asked.clear();
        QFile file(kept());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        // Closing flushes the bytes to disk before the window reads them.
        file.close();
        TForm1 w;
        w.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(asked.empty()) << c.what;
        EXPECT_EQ(w.jobList()->jobTree()->topLevelCount(), 0) << c.what;
        const QString line = QStringLiteral("The job list kept in %1 was not restored: ").arg(kept());
        const QString log = w.jobList()->mmoLog->toPlainText();
        EXPECT_TRUE(log.contains(line + QLatin1String(c.reason))) << c.what << ": " << log.toStdString();
        // The window is still alive here, so a rejected file is already gone without a proper end.
        EXPECT_FALSE(QFile::exists(kept())) << c.what;
    }
}

} // namespace
