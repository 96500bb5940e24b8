// What happens when a run's queue has ended, by the "After Done" choice, and the "Open" button; with the
// desktop replaced, so nothing is opened and nothing is powered off.

#include "../platform/RecordingDesktop.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "jobs/OutputFolderRow.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

QString clip() {
    return QString::fromStdString(fixtures::make(
        "afterdone.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25:duration=0.5 -f lavfi -i "
                         "sine=frequency=440:sample_rate=44100:duration=0.5 -c:v libx264 -preset ultrafast "
                         "-pix_fmt yuv420p -c:a aac -shortest"));
}

const char* const AfterDoneItems[] = {
    "NoActions1",       "Exit3",    "OpenDestinationFolder1", "ExitandOpenDestinaltionFolder1",
    "RestartComputer1", "ShutDown1"};

class AfterDone : public ProgramFolderTest {
protected:
    RecordingDesktop desktop;

    // What the end of the queue found: whether the conversion window had closed by itself.
    struct End {
        bool reached = false;
        bool windowClosedByItself = false;
        bool closeTimerRunning = false;
        QElapsedTimer since;
    };

    // Runs the jobs with the given choice; a window left open at the end is closed as the user would.
    End run(TForm1& w, int choice) {
        w.findChild<QAction*>(QLatin1String(AfterDoneItems[choice]))->trigger();
        End end;
        w.onQueueFinished = [&] {
            end.reached = true;
            end.since.start();
            end.windowClosedByItself = !w.Form_Convert->isVisible();
            end.closeTimerRunning = w.Timer_close->isActive();
            if (!end.windowClosedByItself) {
                EXPECT_EQ(w.Form_Convert->Button_SP->text(), QStringLiteral("Finish"));
                QTimer::singleShot(0, w.Form_Convert, [&] { w.Form_Convert->Button_SPClick(); });
            }
        };
        // Whatever happens, never hang the suite.
        QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
        w.StartRun();
        return end;
    }
    QString outputFolder() const { return dir.filePath(QStringLiteral("out")); }
};

TEST_F(AfterDone, EachChoiceDoesItsOwnThing) {
    struct Case {
        int choice;
        bool exits;   // the conversion window closes itself and the program ends a second later
        bool reveals; // the file just written is shown in the file manager
        int restarts;
        int shutDowns;
    };
    const Case cases[] = {{0, false, false, 0, 0}, {1, true, false, 0, 0},  {2, false, true, 0, 0},
                          {3, true, true, 0, 0},   {4, false, false, 1, 0}, {5, false, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(AfterDoneItems[c.choice]);
        desktop.opened.clear();
        desktop.revealed.clear();
        desktop.restarts = desktop.shutDowns = 0;
        TForm1 w;
        w.show();
        w.jobList()->addPaths({clip()});
        const End end = run(w, c.choice);
        ASSERT_TRUE(end.reached);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(end.windowClosedByItself, c.exits);
        EXPECT_EQ(end.closeTimerRunning, c.exits);
        const QString written = w.run().LastOutputFile;
        ASSERT_TRUE(QFile::exists(written)) << written.toStdString();
        EXPECT_EQ(desktop.revealed, c.reveals ? QStringList{written} : QStringList{});
        EXPECT_TRUE(desktop.opened.empty());
        EXPECT_EQ(desktop.restarts, c.restarts);
        EXPECT_EQ(desktop.shutDowns, c.shutDowns);
        if (c.exits) {
            EXPECT_TRUE(w.isVisible()) << "the program waits for the closing timer";
            ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000)) << "the program ends";
            EXPECT_GE(end.since.elapsed(), 900) << "about a second after the run";
            EXPECT_EQ(w.run().Tag, -1) << "the main window closed";
        } else {
            EXPECT_TRUE(w.isVisible()) << "the program goes on";
            EXPECT_FALSE(w.Timer_close->isActive());
        }
    }
}

TEST_F(AfterDone, OpenDestinationShowsTheLastFileWrittenSinceTheStartElseTheFolder) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({clip(), clip()});
    JobTree& tree = *w.jobList()->jobTree();
    // The second job cannot be encoded: H.264 takes no odd picture width.
    tree.topLevel(1)->rec.Width = 321;
    tree.topLevel(1)->rec.Height = 240;
    ASSERT_TRUE(run(w, 2).reached);
    const QString first = dir.filePath(QStringLiteral("out/afterdone_(new).mp4"));
    ASSERT_TRUE(QFile::exists(first));
    EXPECT_EQ(desktop.revealed, QStringList{first}) << "the failed task's file is not the last written";

    // Only the failed job again: the first job's file is still the last one written.
    desktop.revealed.clear();
    messages.clear();
    ASSERT_TRUE(run(w, 2).reached);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(desktop.revealed, QStringList{first});

    // The "Open" button: the same file, and the output folder once the file is gone.
    desktop.revealed.clear();
    w.outputRow()->bsSkinButton1->click();
    EXPECT_EQ(desktop.revealed, QStringList{first});
    ASSERT_TRUE(QFile::remove(first));
    w.outputRow()->bsSkinButton1->click();
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(outputFolder()));
}

TEST_F(AfterDone, NothingWrittenYetOpensTheOutputFolder) {
    TForm1 w;
    w.show();
    w.jobList()->addPaths({clip()});
    w.jobList()->jobTree()->topLevel(0)->rec.Width = 321;
    w.jobList()->jobTree()->topLevel(0)->rec.Height = 240;
    ASSERT_TRUE(run(w, 3).reached);
    EXPECT_TRUE(w.run().LastOutputFile.isEmpty());
    EXPECT_TRUE(desktop.revealed.isEmpty());
    ASSERT_EQ(desktop.opened.size(), 1u);
    EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(outputFolder()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000)) << "and the program ends";
}

} // namespace
