// The main window's preview pane through its handlers, with the real player.

#include "preview/PreviewPane.h"
#include "MediaFixtures.h"
#include "PlayingFixtures.h"
#include "ProgramFolder.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Player.h"
#include "preview/InfoWindow.h"
#include "preview/PreviewPlayer.h"
#include "preview/VideoPanel.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QThread>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

using fixtures::colourClip;
using fixtures::waitFor;

// 'R', 'G', 'B' or '?' for the middle of what the pane shows; ' ' when it is black.
char shownColour(const TForm1& w) {
    // The panel may hold no picture at all or an empty one; both count as black here, so a test
    // can wait for ' ' after Stop or after the selection is cleared.
    const auto picture = w.preview()->Panel1->shownPicture();
    if (!picture || picture->empty())
        return ' ';
    const std::uint8_t* p = picture->pixel(picture->Width / 2, picture->Height / 2);
    if (p[0] > 180 && p[1] < 80 && p[2] < 80)
        return 'R';
    // The clip's second part is lime, full green at 255; ffmpeg's plain green is 128 and would
    // miss the limit of 180.
    if (p[1] > 180 && p[0] < 80 && p[2] < 80)
        return 'G';
    if (p[2] > 180 && p[0] < 80 && p[1] < 80)
        return 'B';
    return '?';
}

// Which of play, pause, stop and snapshot are enabled, as "1000".
std::string buttons(const TForm1& w) {
    // The order is fixed as play, pause, stop, snapshot: "1000" is a file ready to play, "0111"
    // playing, "1011" paused and "0000" nothing selected.
    std::string s;
    for (const QToolButton* b : {w.preview()->YCLButton_play, w.preview()->YCLButton_pause,
                                 w.preview()->YCLButton_stop, w.preview()->YCLButton_shot})
        s += b->isEnabled() ? '1' : '0';
    return s;
}

// Helpers that add files, pick a row by its place in the list and reach the player behind the
// pane. They are static and take the window, because every test builds its own on top of the base
// class's program folder.
class PreviewPane : public ProgramFolderTest {
protected:
    // Adds the files; the last one ends up selected and shown.
    static void add(TForm1& w, const QStringList& files) {
        // The list must not be empty, as last() is read below. A failed ASSERT leaves only this
        // helper, not the test that called it.
        w.jobList()->addPaths(files);
        ASSERT_EQ(w.preview()->PreviewedFile, files.last());
    }
    static void select(TForm1& w, int row) {
        const QModelIndex index = w.jobList()->jobTree()->indexOf(w.jobList()->jobTree()->topLevel(row));
        // The selection is set first and replaces the old one; the current index then follows with
        // NoUpdate, so that moving it does not change the selection a second time.
        w.jobList()->Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        w.jobList()->Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    static media::Player& player(TForm1& w) { return w.preview()->FFPlayer->player(); }
};

TEST_F(PreviewPane, SelectingShowsTheFirstPictureAndPlayPauseResume) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    add(w, {colourClip()});
    EXPECT_EQ(w.preview()->Label7->text(), QStringLiteral("00:00:03.000"));
    ASSERT_TRUE(waitFor([&] { return shownColour(w) != ' '; })) << "the first picture shows without Play";
    EXPECT_EQ(shownColour(w), 'R');
    // The picture comes from the player's thread; the open event that enables the controls may land a
    // moment later on a busy machine.
    ASSERT_TRUE(waitFor([&] { return w.preview()->bsSkinSlider2->isEnabled(); }));
    EXPECT_EQ(buttons(w), "1000");
    EXPECT_TRUE(w.preview()->SOUND_VOL->isEnabled());

    w.preview()->YCLButton_playClick();
    EXPECT_EQ(buttons(w), "0111");
    // Times are compared as text. That works because each field is padded to a fixed width, so
    // text order is time order; "00:00:01.200" also counts as past "00:00:01.2", being longer with
    // the same start.
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() >= QStringLiteral("00:00:01.2"); }));
    EXPECT_GT(w.preview()->bsSkinSlider2->value(), 0);
    w.preview()->YCLButton_pauseClick();
    ASSERT_TRUE(waitFor([&] { return buttons(w) == "1011"; }));
    EXPECT_TRUE(player(w).IsPaused());
    const QString pausedAt = w.preview()->Label8->text();

    // Play on the same job resumes where it stopped instead of opening the file again.
    const std::uint64_t serial = player(w).Serial();
    w.preview()->YCLButton_playClick();
    EXPECT_EQ(player(w).Serial(), serial);
    EXPECT_FALSE(player(w).IsPaused());
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() > pausedAt; }));
    EXPECT_GE(w.preview()->Label8->text(), pausedAt);
}

TEST_F(PreviewPane, TheEndShowsTheFirstPicturePaused) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    add(w, {colourClip()});
    w.preview()->YCLButton_playClick();
    // Blue is only in the last second, so seeing it proves the clip ran on to there; the red
    // awaited next is then the return to the start and not the picture from before Play.
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == 'B'; }));
    // Buttons, picture and time are awaited together because they need not change in the same pass
    // of the event loop.
    ASSERT_TRUE(waitFor([&] {
        return buttons(w) == "1011" && shownColour(w) == 'R' &&
               w.preview()->Label8->text() == QStringLiteral("00:00:00.000");
    })) << "after the end: paused on the first picture, got "
        << buttons(w) << " " << shownColour(w);
    EXPECT_TRUE(player(w).IsPaused());
    EXPECT_EQ(w.preview()->Label8->text(), QStringLiteral("00:00:00.000"));
    w.preview()->YCLButton_playClick();
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() > QStringLiteral("00:00:00.5"); }))
        << "plays again";
}

TEST_F(PreviewPane, SelectingAnotherJobStopsAndShowsItsLength) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    const QString two = QString::fromStdString(fixtures::videoClip());
    add(w, {two, colourClip()});
    w.preview()->YCLButton_playClick();
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() > QStringLiteral("00:00:00.3"); }));
    select(w, 0);
    EXPECT_EQ(w.preview()->PreviewedFile, two);
    EXPECT_EQ(w.preview()->Label7->text(), QStringLiteral("00:00:02.000"));
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() == QStringLiteral("00:00:00.000"); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(buttons(w), "1000");
    EXPECT_TRUE(player(w).IsPaused());

    // Nothing selected: nothing to play.
    w.jobList()->Tree1->selectionModel()->clearSelection();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.preview()->PreviewedFile.isEmpty());
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == ' '; }));
    EXPECT_EQ(buttons(w), "0000");
    EXPECT_FALSE(w.preview()->bsSkinSlider2->isEnabled());
    EXPECT_FALSE(w.preview()->SOUND_VOL->isEnabled());
    // Clearing the selection closes the file, while switching to another job left the player
    // paused.
    EXPECT_FALSE(player(w).IsOpen());
}

TEST_F(PreviewPane, DraggingTheSliderSeeksAndResumesOnlyWhatWasPlaying) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    add(w, {colourClip()});
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == 'R' && w.preview()->SOUND_VOL->isEnabled(); }));

    // Paused: the drag shows the picture at the place and stays paused.
    QSlider* slider = w.preview()->bsSkinSlider2;
    // setSliderDown makes the slider emit sliderPressed and sliderReleased as a real drag does, so
    // the pane's handlers run without mouse events.
    slider->setSliderDown(true);
    slider->setValue(135); // 1.5 s of 3
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == 'G'; }));
    slider->setSliderDown(false);
    EXPECT_EQ(w.preview()->Label8->text(), QStringLiteral("00:00:01.500"));
    EXPECT_TRUE(player(w).IsPaused());
    // playBarWidth(135) is 0.89 * 135 = 120.15, which rounds to 120.
    EXPECT_EQ(w.preview()->PLAY_BAR->width(), 120);

    // Playing: the drag pauses, and letting go plays on from there.
    w.preview()->YCLButton_playClick();
    // Pressing alone pauses, before a new value is set; the pane has to remember that the clip was
    // playing, or the release could not tell this drag from the paused one above.
    slider->setSliderDown(true);
    EXPECT_TRUE(player(w).IsPaused());
    slider->setValue(225); // 2.5 s
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == 'B'; }));
    slider->setSliderDown(false);
    EXPECT_FALSE(player(w).IsPaused());
    EXPECT_EQ(buttons(w), "0111");
    // The clip plays again, so the time may already have moved past 2.5 s; the paused drag above
    // could ask for an exact match.
    EXPECT_GE(w.preview()->Label8->text(), QStringLiteral("00:00:02.500"));
}

TEST_F(PreviewPane, StopVolumeAndMuteReachThePlayer) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    add(w, {colourClip()});
    w.preview()->SOUND_VOL->setValue(40);
    EXPECT_EQ(player(w).AudioVolume(), 40);
    // The handlers act on the release alone, so no press is sent. The event lives on the stack and
    // can be used twice, because sendEvent delivers it at once and does not take ownership.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w.preview()->SOUND_ON, &click);
    EXPECT_TRUE(player(w).Mute());
    // isVisibleTo asks whether the label would show if the window did, so the check holds even
    // when the window itself is not on screen. The two labels take turns: one shows while the
    // other is hidden.
    EXPECT_TRUE(w.preview()->SOUND_OFF->isVisibleTo(&w));
    EXPECT_FALSE(w.preview()->SOUND_ON->isVisibleTo(&w));
    QCoreApplication::sendEvent(w.preview()->SOUND_OFF, &click);
    EXPECT_FALSE(player(w).Mute());

    w.preview()->YCLButton_playClick();
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() > QStringLiteral("00:00:00.3"); }));
    // Stop goes further than the end of the clip: the picture turns black, where the end leaves
    // the first picture with the player paused. The bar keeps a width of 1, although
    // playBarWidth(0) is 0.
    w.preview()->YCLButton_stopClick();
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() == QStringLiteral("00:00:00.000"); }));
    EXPECT_EQ(buttons(w), "1000");
    EXPECT_FALSE(w.preview()->bsSkinSlider2->isEnabled());
    EXPECT_EQ(w.preview()->PLAY_BAR->width(), 1);
    EXPECT_EQ(shownColour(w), ' ');
    // Play after Stop opens the file again.
    w.preview()->YCLButton_playClick();
    ASSERT_TRUE(waitFor([&] { return w.preview()->Label8->text() > QStringLiteral("00:00:00.3"); }));
    EXPECT_EQ(player(w).AudioVolume(), 40) << "the volume stays across opens";
}

TEST_F(PreviewPane, SnapshotsSaveTheShownPictureAtFullSizeUnderTheNextNumber) {
    const QString folder = dir.filePath(QStringLiteral("shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    settings::IniFile setup(settings::setupIniPath());
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("Snapshot"), folder);
    // Format 5 is .PNG. No Snapshot_count is written, so the counter starts at 0 and the first
    // file gets number 1.
    setup.writeInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_format"), 5);
    TForm1 w;
    ASSERT_TRUE(w.created());
    add(w, {colourClip()});
    w.preview()->YCLButton_playClick();
    ASSERT_TRUE(waitFor([&] { return shownColour(w) == 'G'; }));
    w.preview()->YCLButton_pauseClick();
    ASSERT_TRUE(waitFor([&] { return buttons(w) == "1011"; }));
    w.preview()->YCLButton_shotClick();
    w.preview()->YCLButton_shotClick();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString() << " "
                                    << w.jobList()->mmoLog->toPlainText().toStdString();
    for (const char* name : {"colours_1.PNG", "colours_2.PNG"}) {
        const std::string path = QDir(folder).filePath(QLatin1String(name)).toStdString();
        const fixtures::ProbeFacts facts = fixtures::ffprobe(path);
        ASSERT_TRUE(facts.ok) << name;
        EXPECT_EQ(facts.stream("video", "codec_name"), "png");
        EXPECT_EQ(facts.stream("video", "width"), "160") << "the source's size, not the pane's";
        EXPECT_EQ(facts.stream("video", "height"), "120");
        EXPECT_EQ(fixtures::colourAt(fixtures::shownFrame(path), 80, 60), 'G');
    }
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), -1), 2);

    // A folder that is gone: the warning, nothing written, the counter kept.
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("Snapshot"),
                      dir.filePath(QStringLiteral("gone")));
    // The window is still the same one, so the changed folder is noticed only because the settings
    // are read again when a shot is taken.
    w.preview()->YCLButton_shotClick();
    EXPECT_EQ(messages,
              QStringList{QStringLiteral("Can not found specified folder, picture has not been saved.")});
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("gone"))).exists());
    EXPECT_EQ(setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), -1), 2);
}

TEST_F(PreviewPane, InformationShowsThePreviewedFile) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    QAction* info = w.findChild<QAction*>(QStringLiteral("Information1"));
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isEnabled()) << "nothing selected";
    add(w, {colourClip()});
    EXPECT_TRUE(info->isEnabled());
    QString shownName;
    // Looks in on the window from its own event loop until it has filled itself.
    QTimer look;
    int looks = 0;
    QObject::connect(&look, &QTimer::timeout, &w, [&] {
        if (!w.preview()->Form_info || !w.preview()->Form_info->isVisible())
            return;
        if (looks++ == 0) {
            // What the desktop sends when the window comes up; the offscreen platform may not.
            QEvent activated(QEvent::WindowActivate);
            QCoreApplication::sendEvent(w.preview()->Form_info, &activated);
        }
        // 200 looks at 10 ms are about 2 s. After that the window is closed even with an empty
        // name, and the test fails on the name instead of hanging.
        if (!w.preview()->Form_info->Edit1->text().isEmpty() || looks > 200) {
            shownName = w.preview()->Form_info->Edit1->text();
            w.preview()->Form_info->accept();
        }
    });
    // The timer must run before trigger(), which does not return until the information window
    // closes; nothing after that call could look in on the window or close it.
    look.start(10);
    info->trigger();
    EXPECT_EQ(shownName, QStringLiteral("colours.mp4"));
}

} // namespace
