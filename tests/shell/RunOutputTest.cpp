// What a run through the main window leaves in the output folder, and that it reads its own numbers the
// same under a locale that writes a decimal comma.

#include "CommaLocale.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class RunOutput : public ProgramFolderTest {
protected:
    QString out() const { return dir.filePath(QStringLiteral("out")); }
    std::string outputs() const {
        return QDir(out())
            .entryList(QDir::Files | QDir::Hidden, QDir::Name)
            .join(QLatin1Char(' '))
            .toStdString();
    }
    static QString clip() { return QString::fromStdString(fixtures::videoClip()); }
    // Presses Finish once the queue has ended, so that StartRun returns.
    static void finishWhenDone(TForm1& w) {
        w.onQueueFinished = [&w] {
            QTimer::singleShot(0, w.Form_Convert, [&w] { w.Form_Convert->Button_SPClick(); });
        };
        // Whatever happens, never hang the suite.
        QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    }
};

// Cancelled while the second of four outputs is being written: the first output and the finalised part of
// the second stay, the second's job shows that it was stopped, the two that never started leave no file, a
// file that was there before is not touched, and the next run takes the lowest free names again.
TEST_F(RunOutput, CancelledRunLeavesOnlyWhatWasWritten) {
    const QString earlier = out() + QStringLiteral("/clip_(new_3).mp4");
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own file");
    }
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({clip(), clip(), clip(), clip()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 4);

    // Hold the worker half way through the second task, then cancel from the window as the user would.
    media::Converter& converter = w.converter();
    converter.SetProgressInterval(0);
    std::atomic<bool> held{false};
    QPointer<TForm_Convert> window(w.Form_Convert);
    converter.SetOnProgress([&converter, &held, window](const media::ProgressInfo& info) {
        if (info.TaskIndex != 1 || info.CurrentDuration < 1'000'000 || held.exchange(true))
            return;
        converter.PauseConversion();
        QMetaObject::invokeMethod(
            window,
            [window] {
                if (window)
                    window->close();
            },
            Qt::QueuedConnection);
    });
    w.onQueueFinished = [&] { ADD_FAILURE() << "a stopped run has no queue end"; };
    QTimer::singleShot(120000, w.Form_Convert, [&] { w.Form_Convert->done(0); });
    w.StartRun();

    ASSERT_TRUE(held);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Are you sure to stop converting?")));
    EXPECT_EQ(outputs(), "clip_(new).mp4 clip_(new_1).mp4 clip_(new_3).mp4");
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own file"));
    const auto first = fixtures::ffprobe((out() + QStringLiteral("/clip_(new).mp4")).toStdString());
    EXPECT_NEAR(first.duration(), 2.0, 0.2);
    const std::string part = (out() + QStringLiteral("/clip_(new_1).mp4")).toStdString();
    EXPECT_TRUE(fixtures::ffprobe(part).ok) << "the stopped output is finalised";
    EXPECT_GT(fixtures::countVideoFrames(part), 0);
    EXPECT_EQ(tree.topLevel(0)->rec.State, QStringLiteral("Done"));
    EXPECT_EQ(tree.topLevel(1)->rec.State, QStringLiteral("Stopped")) << "not \"Ready\": its part is kept";
    EXPECT_EQ(tree.topLevel(2)->rec.State, QStringLiteral("Ready"));

    // The next run converts the three unfinished jobs into the names the leftovers would have taken.
    messages.clear();
    converter.SetOnProgress({});
    finishWhenDone(w);
    w.StartRun();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outputs(), "clip_(new).mp4 clip_(new_1).mp4 clip_(new_2).mp4 clip_(new_3).mp4 clip_(new_4).mp4 "
                         "clip_(new_5).mp4");
}

// A run that cannot start leaves no reserved files either.
TEST_F(RunOutput, RunThatCannotStartLeavesNoEmptyFiles) {
    QFile::remove(dir.filePath(QStringLiteral("data/oldfilm.dat")));
    TForm1 w;
    w.jobList()->addPaths({clip(), clip()});
    w.onQueueFinished = [&] { ADD_FAILURE() << "nothing may be converted"; };
    w.StartRun();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("Can not find required files, please reinstall!"));
    EXPECT_EQ(outputs(), "");
}

// Under de_DE.UTF-8 (as the application takes it from the environment) a rate of 29.97 fps and the default
// profile's automatic aspect reach the converter as written, and the size column keeps its "0.00" pattern.
TEST_F(RunOutput, ConvertsUnderACommaLocale) {
    fixtures::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no comma-decimal locale: " << locale.why();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({clip()});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    TTree& job = w.jobList()->jobTree()->topLevel(0)->rec;
    ASSERT_EQ(job.ProfileIndex, 0);
    // A fixed frame and a rate with decimals, rather than the source's own.
    job.Width = 640;
    job.Height = 480;
    job.Frame_Rate = 29.97;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d MB$")).match(job.EstimatedSize).hasMatch())
        << job.EstimatedSize.toStdString();
    finishWhenDone(w);
    w.StartRun();
    QLocale::setDefault(before);

    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(job.State, QStringLiteral("Done"));
    const auto facts = fixtures::ffprobe((out() + QStringLiteral("/clip_(new).mp4")).toStdString());
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.stream("video", "r_frame_rate"), "30000/1001");
    EXPECT_EQ(facts.stream("video", "display_aspect_ratio"), "4:3");
}

} // namespace
