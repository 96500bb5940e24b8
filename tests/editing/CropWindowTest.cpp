// The crop window through its handlers, the crop command of the main window, and a cropped conversion.

#include "editing/CropWindow.h"
#include "EditCommandFixture.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "editing/CropRules.h"
#include "editing/PictureViews.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace editing {
// It sits in the namespace of CropEdges, so the test library finds it by argument-dependent lookup
// and a failed comparison prints readable edges. The order is left, right, top, bottom, as in the
// braced values below, while a ViewRect is written left, top, right, bottom.
std::ostream& operator<<(std::ostream& os, const CropEdges& e) {
    return os << "L" << e.left << " R" << e.right << " T" << e.top << " B" << e.bottom;
}
} // namespace editing

namespace {

using editing::CropEdges;

// 25 frames of a moving 5:4 picture. In the view it is 261 x 209, about 2.76 picture pixels to a
// view pixel, so a typed edge can be told from one rounded to the view.
QString pal() {
    return QString::fromStdString(fixtures::make(
        "pal.mp4", "-f lavfi -i testsrc2=size=720x576:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                   "-pix_fmt yuv420p"));
}

// A file that does have a picture but ends right after it. The window turns it away just as it
// does a sound file.
QString oneFrame() {
    return QString::fromStdString(
        fixtures::make("one-frame.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 1 -c:v libx264 "
                                        "-preset ultrafast -pix_fmt yuv420p"));
}

// Short enough that a few ticks of the preview run past its end.
QString sixFrames() {
    return QString::fromStdString(
        fixtures::make("six-frames.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 6 -c:v libx264 "
                                         "-preset ultrafast -pix_fmt yuv420p"));
}

// A moving picture inside black bars that carry noise, as a compressed film's bars do.
std::string bordered(const std::string& name, const std::string& picture, const std::string& pad) {
    // The pad filter takes width:height:x:y, and the noise filter comes after it, so the bars
    // carry noise as well as the picture. With "320:240:0:30" a 320x180 picture lands on rows 30
    // ... 209, which the border test expects as top 30 and bottom 210.
    return fixtures::make(name, "-f lavfi -i testsrc2=size=" + picture +
                                    ":rate=25:duration=3 -vf pad=" + pad +
                                    ":color=black,noise=alls=10:allf=t -c:v libx264 -preset ultrafast "
                                    "-pix_fmt yuv420p");
}
std::string letterboxed() {
    return bordered("letterbox.mp4", "320x180", "320:240:0:30");
}
// An x offset of 40 puts the picture on columns 40 ... 279, so the expected edges are 40 and 280.
std::string pillarboxed() {
    return bordered("pillarbox.mp4", "240x240", "320:240:40:0");
}
// There is no picture inside the black at all. The border search then has nothing to cut down to
// and must answer with the whole frame.
std::string noisyBlack() {
    return fixtures::make("black.mp4",
                          "-f lavfi -i color=c=black:size=320x240:rate=25:duration=3 -vf "
                          "noise=alls=10:allf=t -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

// Four coloured quarters at (41, 31) ... (241, 181) on blue, stored losslessly so that each column is exact.
QString framed() {
    // Both rgb24 and bgr0 keep full colour for each pixel, so a box can start on an odd column
    // without mixing into its neighbour. The boxes meet at x 141 and y 106 and together cover
    // 200x150 pixels; 241 and 181 are the first column and row past them.
    return QString::fromStdString(fixtures::make("framed.mkv",
                                                 "-f lavfi -i "
                                                 "color=c=blue:size=320x240:rate=25:duration=1,format=rgb24,"
                                                 "drawbox=x=41:y=31:w=100:h=75:color=red:t=fill,"
                                                 "drawbox=x=141:y=31:w=100:h=75:color=lime:t=fill,"
                                                 "drawbox=x=41:y=106:w=100:h=75:color=gray:t=fill,"
                                                 "drawbox=x=141:y=106:w=100:h=75:color=black:t=fill "
                                                 "-c:v ffv1 -pix_fmt bgr0"));
}

// CropEdges is filled by position: Left, Right, Top, Bottom. The edits are numbered in that order,
// not clockwise.
CropEdges edits(const TForm_crop& w) {
    return {w.edit1->value(), w.edit2->value(), w.edit3->value(), w.edit4->value()};
}

QString size(const TForm_crop& w) {
    return w.edit_x->text() + QStringLiteral(" X ") + w.edit_y->text();
}

// Shows the window on a file and opens it as its activation does.
void open(TForm_crop& w, const QString& file) {
    // openSource takes no argument, so the path has to be in place first. Callers check opened()
    // right after this function, so the window has either opened or given up by the time it
    // returns.
    w.SourceFile = file;
    w.show();
    w.openSource();
}

void mouse(QWidget* view, QEvent::Type type, QPointF at) {
    // In Qt the held buttons of a release no longer include the one let go, and a move names no
    // button as its cause but reports the held ones. Here a move reports the left button as held
    // even when no press came before it.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    // sendEvent runs the handlers before it returns, so the selection can be checked on the next
    // line without an event loop.
    QCoreApplication::sendEvent(view, &e);
}

// Where the press lands decides what happens: on the corner of the selection it resizes, inside it
// moves. The stop halfway makes the view handle an intermediate position, so errors that add up
// from move to move show in the result.
void drag(QWidget* view, QPointF from, QPointF to) {
    mouse(view, QEvent::MouseButtonPress, from);
    mouse(view, QEvent::MouseMove, (from + to) / 2);
    mouse(view, QEvent::MouseMove, to);
    mouse(view, QEvent::MouseButtonRelease, to);
}

// Gives the tests their suite name; dir and messages come from WindowTest.
class CropWindow : public WindowTest {};

TEST_F(CropWindow, OpensOnTheWholeUprightPicture) {
    const struct {
        QString file;
        int width, height;
        // The whole picture in view pixels, fitted and centred. 720x576 is 5:4 and is limited by
        // the height: 209 high, 261 wide, starting at x 9. The turned clip is 5:3 and is limited
        // by the width: 280 wide, 168 high, starting at y 20.
        editing::ViewRect whole;
    } cases[] = {
        {pal(), 720, 576, {9, 0, 270, 209}},
        // Stored on its side: the crop is of the picture as shown, as the conversion crops it.
        {QString::fromStdString(fixtures::rotatedClip(90)), 160, 96, {0, 20, 280, 188}},
    };
    // One window serves both files, so the second pass also shows that limits, edits and selection
    // of the first picture are replaced.
    TForm_crop w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Crop"));
    EXPECT_EQ(w.size(), QSize(615, 365));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        open(w, c.file);
        ASSERT_TRUE(w.opened());
        EXPECT_EQ(w.picture().frameWidth, c.width);
        EXPECT_EQ(w.picture().frameHeight, c.height);
        EXPECT_EQ(w.selection(), c.whole);
        EXPECT_EQ(edits(w), (CropEdges{0, c.width, 0, c.height}));
        EXPECT_EQ(size(w), QStringLiteral("%1 X %2").arg(c.width).arg(c.height));
        // Right and Bottom may reach the full size because they are exclusive ends: a crop of 0
        // ... 720 is 720 wide.
        EXPECT_EQ(w.edit2->maximum(), c.width);
        EXPECT_EQ(w.edit4->maximum(), c.height);
        EXPECT_EQ(w.Image->image().size(), QSize(c.width, c.height)) << "the right view shows all of it";
        EXPECT_TRUE(w.PREVIEW_CHECK->isChecked());
        EXPECT_TRUE(w.Timer1->isActive()) << "the source plays";
        // Closing has to stop the timer, or the hidden window would go on decoding.
        w.button_cancel->click();
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(w.Timer1->isActive());
    }
}

TEST_F(CropWindow, PlaysOnPastTheEndOfTheSource) {
    TForm_crop w;
    open(w, sixFrames());
    ASSERT_TRUE(w.opened());
    // Six frames, two a tick: the source ends at the third tick and starts again.
    std::vector<QImage> shown;
    for (int tick = 0; tick < 12; ++tick) {
        // The handler is called directly rather than waited for, so the number of ticks does not
        // depend on the speed of the machine. Twelve ticks of two frames pass the end of a
        // six-frame source several times.
        w.Timer1Timer();
        shown.push_back(w.Image32->image());
    }
    EXPECT_FALSE(shown.back().isNull());
    // Two neighbouring ticks well after the first loop are compared. A preview stuck on its last
    // picture would give equal images here, though the image would not be null.
    EXPECT_NE(shown[9], shown[10]) << "still moving after looping";
    EXPECT_EQ(w.Image->image().size(), QSize(160, 120)) << "the right view follows each tick";
    w.button_cancel->click();
}

TEST_F(CropWindow, WithoutAPictureTheWindowClosesItself) {
    // No picture stream, a single frame, and a path that does not exist. All three have to end in
    // the same quiet rejection, and the window object is used again after each.
    const QString files[] = {QString::fromStdString(fixtures::audioOnly()), oneFrame(),
                             dir.filePath(QStringLiteral("missing.mp4"))};
    TForm_crop w;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        open(w, file);
        EXPECT_FALSE(w.opened());
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.result(), QDialog::Rejected);
        EXPECT_FALSE(w.Timer1->isActive());
    }
    EXPECT_TRUE(messages.isEmpty()) << "without a word";
}

TEST_F(CropWindow, TypedEdgesKeepTheirGapAndOkKeepsThem) {
    TForm_crop w;
    open(w, pal());
    // The box starts checked, so one click stops the preview and the edits below change with no
    // ticks in between.
    w.PREVIEW_CHECK->click();
    ASSERT_FALSE(w.Timer1->isActive());

    // 710 / 2.76 + 9 is about 266.4 in the view. Had the edit been written back from a whole view
    // pixel, 710 would have become 709 or 712.
    w.edit2->setValue(710);
    EXPECT_EQ(w.edit2->value(), 710) << "a typed edge between view pixels stays as typed";
    // Right stands at 710, so Left may go no further than 710 - 20 = 690. The edge being typed
    // gives way, and the other one stays.
    w.edit1->setValue(700);
    EXPECT_EQ(w.edit1->value(), 690) << "Left keeps 20 from Right";
    EXPECT_EQ(size(w), QStringLiteral("20 X 576"));

    w.edit1->setValue(0);
    // The same rule from the other side: with Left at 0, a Right of 5 is lifted to 20.
    w.edit2->setValue(5);
    EXPECT_EQ(w.edit2->value(), 20) << "Right keeps 20 from Left";

    // Odd edges stay odd.
    w.edit2->setValue(709);
    w.edit1->setValue(3);
    w.edit3->setValue(33);
    w.edit4->setValue(543);
    EXPECT_EQ(edits(w), (CropEdges{3, 709, 33, 543}));
    EXPECT_EQ(size(w), QStringLiteral("706 X 510"));
    EXPECT_EQ(w.Image->image().size(), QSize(706, 510));

    w.Button_OK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Crop, (CropEdges{3, 709, 33, 543}));
    EXPECT_EQ(w.CropPrev, (CropEdges{3, 709, 33, 543}));
    // CropView is the same crop in view pixels, again left, right, top, bottom: 3 / 2.76 + 9 gives
    // 10, 709 / 2.76 + 9 gives 266, and the rows 33 and 543 give 12 and 197.
    EXPECT_EQ(w.CropView, (CropEdges{10, 266, 12, 197}));
}

// The edits as the user works them, while the source plays and refreshes the window between keys.
TEST_F(CropWindow, EdgesTakeTypedValuesAndArrowSteps) {
    TForm_crop w;
    open(w, pal());
    ASSERT_TRUE(w.Timer1->isActive());
    // Runs a tick before it looks, so each check also proves that a refresh does not overwrite the
    // edits. It then compares the four places that must agree: the edits, the crop, the rectangle
    // in the view and the size of the right picture.
    const auto shows = [&w](const CropEdges& crop) {
        w.Timer1Timer();
        EXPECT_EQ(edits(w), crop);
        EXPECT_EQ(w.crop(), crop);
        EXPECT_EQ(w.selection(), editing::selectionForCrop(w.picture(), crop)) << "the rectangle follows";
        EXPECT_EQ(w.Image->image().size(), QSize(crop.width(), crop.height()));
    };

    // Typed, a tick before Enter: 300 is not on a whole view pixel.
    w.edit1->selectAll();
    // 300 falls at about 117.75 in the view. Read back from the rounded 118 it would turn into
    // 301, so an exact 300 shows that the crop is kept apart from the rectangle. The tick before
    // Return must leave the unfinished text alone.
    QTest::keyClicks(w.edit1, QStringLiteral("300"));
    w.Timer1Timer();
    QTest::keyClick(w.edit1, Qt::Key_Return);
    shows({300, 720, 0, 576});
    EXPECT_EQ(size(w), QStringLiteral("420 X 576"));

    // Typed, taken on leaving the field.
    w.edit3->selectAll();
    QTest::keyClicks(w.edit3, QStringLiteral("33"));
    w.Timer1Timer();
    // The event is sent by hand, so the test does not need a window system that really moves the
    // focus. A spin box takes its pending text when it loses focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w.edit3, &out);
    shows({300, 720, 33, 576});

    // Arrow keys and the spin arrows step by one.
    QTest::keyClick(w.edit2, Qt::Key_Down);
    shows({300, 719, 33, 576});
    QTest::keyClick(w.edit3, Qt::Key_Up);
    shows({300, 719, 34, 576});
    // Where the small arrows lie depends on the style, so the style itself is asked for the
    // rectangle of the down arrow. The option must describe this widget and have both steps
    // enabled, as when the widget draws itself.
    QStyleOptionSpinBox option;
    option.initFrom(w.edit4);
    option.subControls = QStyle::SC_All;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect down =
        w.edit4->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, w.edit4);
    QTest::mouseClick(w.edit4, Qt::LeftButton, {}, down.center());
    shows({300, 719, 34, 575});

    // Steps stop at the picture's edge.
    QTest::keyClick(w.edit2, Qt::Key_Up);
    QTest::keyClick(w.edit2, Qt::Key_Up);
    shows({300, 720, 34, 575});

    w.Button_OK->click();
    EXPECT_EQ(w.Crop, (CropEdges{300, 720, 34, 575}));
    EXPECT_EQ(w.CropPrev, w.Crop);

    // Opened again on what OK kept, the typed edges come back as typed.
    open(w, pal());
    shows({300, 720, 34, 575});
    // A new selection gives the crop it stands for again.
    w.bsSkinButton14->click();
    shows({0, 720, 0, 576});
    w.button_cancel->click();
}

TEST_F(CropWindow, MouseMovesAndResizesTheSelectionInsideThePicture) {
    TForm_crop w;
    open(w, pal()); // the picture lies at (9, 0) ... (270, 209)
    w.PREVIEW_CHECK->click();
    QWidget* view = w.Image32;

    // The press is on the bottom right corner. 200 - 9 = 191 view columns times 720 / 261 give
    // 527, and 150 rows times 576 / 209 give 413.
    drag(view, {270, 209}, {200, 150});
    EXPECT_EQ(w.selection(), (editing::ViewRect{9, 0, 200, 150}));
    EXPECT_EQ(edits(w), (CropEdges{0, 527, 0, 413}));

    mouse(view, QEvent::MouseMove, {100, 100});
    EXPECT_EQ(view->cursor().shape(), Qt::SizeAllCursor) << "four-way cursor inside";
    // A move keeps the size of the selection, 191 x 150, and shifts it by (50, 30). Left becomes
    // 50 * 720 / 261 = 138 and Top 30 * 576 / 209 = 83.
    drag(view, {100, 100}, {150, 130});
    EXPECT_EQ(w.selection(), (editing::ViewRect{59, 30, 250, 180}));
    EXPECT_EQ(edits(w), (CropEdges{138, 665, 83, 496}));

    // Dragged past the picture, the corner stops at its edge.
    drag(view, {250, 180}, {400, 400});
    EXPECT_EQ(edits(w), (CropEdges{138, 720, 83, 576}));
    // 720 - 138 by 576 - 83.
    EXPECT_EQ(w.Image->image().size(), QSize(582, 493));

    w.bsSkinButton14->click();
    EXPECT_EQ(edits(w), (CropEdges{0, 720, 0, 576})) << "Default: the whole picture";
    w.button_cancel->click();
}

TEST_F(CropWindow, AutoFindsTheBlackBorders) {
    const struct {
        std::string file;
        CropEdges picture;
    } cases[] = {
        {letterboxed(), {0, 320, 30, 210}},
        {pillarboxed(), {40, 280, 0, 240}},
        {noisyBlack(), {0, 320, 0, 240}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        media::Probe probe;
        ASSERT_TRUE(probe.Open(c.file));
        // The rule is checked first on the sampled frames alone, where the answer is exact, and
        // after that through the button, where it passes through view pixels.
        const std::vector<media::RgbImage> frames = editing::sampleFrames(probe);
        EXPECT_EQ(frames.size(), 3u) << "one a second from 3 s";
        EXPECT_EQ(editing::pictureInsideBorders(frames), c.picture);

        TForm_crop w;
        open(w, QString::fromStdString(c.file));
        w.PREVIEW_CHECK->click();
        w.Button_auto->click();
        // On whole view pixels inside the borders: no bar is kept, at most a view pixel of picture lost.
        const CropEdges found = edits(w);
        // Here a view pixel covers about 1.15 picture pixels, and the edges are rounded inwards. A
        // border at row 30 lies at 26.1 in the view, goes to 27 and comes back as 31, so two
        // pixels of tolerance are enough. An edge on the wrong side by even one would keep part of
        // a bar.
        EXPECT_GE(found.left, c.picture.left);
        EXPECT_LE(found.left, c.picture.left + 2);
        EXPECT_LE(found.right, c.picture.right);
        EXPECT_GE(found.right, c.picture.right - 2);
        EXPECT_GE(found.top, c.picture.top);
        EXPECT_LE(found.top, c.picture.top + 2);
        EXPECT_LE(found.bottom, c.picture.bottom);
        EXPECT_GE(found.bottom, c.picture.bottom - 2);
        w.button_cancel->click();
    }
}

// The crop command of the main window, its menu items and its rows.
class CropCommand : public EditCommandTest {
protected:
    // This overload hides the template of the base class, so the call names the base. The template
    // also deduces the window type from the std::function, which a bare lambda does not allow; the
    // fixed parameter type here lets the tests pass lambdas.
    static void whenOpen(TForm1& w, std::function<void(TForm_crop&)> act) {
        EditCommandTest::whenOpen(w.Form_crop, std::move(act));
    }
};

TEST_F(CropCommand, OkWritesTheCropRowAndReopeningRestoresTheSelection) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({QString::fromStdString(fixtures::audioOnly())});
    // The buttons follow the selected job. Adding the video below enables them without a click in
    // the list.
    EXPECT_FALSE(w.jobList()->Button_Crop->isEnabled()) << "nothing to crop in a sound file";
    EXPECT_FALSE(item(w, "Crop1")->isEnabled());
    w.jobList()->addPaths({pal()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 2);
    JobNode* job = tree.topLevel(1);
    EXPECT_TRUE(w.jobList()->Button_Crop->isEnabled());
    EXPECT_TRUE(item(w, "Crop1")->isEnabled());
    EXPECT_TRUE(item(w, "AddCrop1")->isEnabled());

    // Has to be armed before the command is given: the click does not return until the window has
    // closed, and the lambda runs from a timer in the meantime.
    whenOpen(w, [](TForm_crop& crop) {
        crop.PREVIEW_CHECK->click();
        crop.edit2->setValue(709);
        crop.edit1->setValue(3);
        crop.edit3->setValue(33);
        crop.edit4->setValue(543);
        crop.Button_OK->click();
    });
    w.jobList()->Button_Crop->click();
    ASSERT_EQ(job->children.size(), 1u);
    JobNode* feature = job->children[0].get();
    EXPECT_EQ(feature->rec.Caption, QStringLiteral("Crop"));
    EXPECT_EQ(feature->check, Qt::Checked);
    EXPECT_TRUE(job->rec.CropOn);
    // The captions are compared letter for letter, including the three spaces after Right.
    EXPECT_EQ(rows(feature), (QStringList{"Left = 3", "Right   = 709", "Top = 33", "Bottom = 543",
                                          "Cropped area size = 706 X 510"}));
    // The command moves the selection from the job to its new row, which is why the steps below
    // select the job again before each further command.
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{feature});
    EXPECT_TRUE(w.jobList()->Tree1->isExpanded(tree.indexOf(feature)));

    // The job is selected again as a user would; the Tools item opens the window where it was left, and
    // Cancel keeps the job as it is.
    w.jobList()->Tree1->setCurrentIndex(tree.indexOf(job));
    CropEdges reopened, view;
    whenOpen(w, [&](TForm_crop& crop) {
        reopened = edits(crop);
        view = editing::roundedSelection(crop.selection());
        // A change that Cancel must throw away. Without it, a Cancel that stored the window's
        // values would go unnoticed.
        crop.edit1->setValue(100);
        crop.button_cancel->click();
    });
    item(w, "Crop1")->trigger();
    EXPECT_EQ(reopened, (CropEdges{3, 709, 33, 543}));
    EXPECT_EQ(view, (CropEdges{10, 266, 12, 197}));
    EXPECT_EQ(job->rec.CropLeft, 3);
    ASSERT_EQ(job->children.size(), 1u);
    EXPECT_EQ(rows(job->children[0].get()).first(), QStringLiteral("Left = 3"));

    // A second OK from the pop-up menu replaces the row.
    w.jobList()->Tree1->setCurrentIndex(tree.indexOf(job));
    whenOpen(w, [](TForm_crop& crop) {
        // The crop is now the whole picture, and it still counts as a crop: the row stays, with
        // new figures.
        crop.bsSkinButton14->click();
        crop.Button_OK->click();
    });
    item(w, "AddCrop1")->trigger();
    ASSERT_EQ(job->children.size(), 1u);
    EXPECT_EQ(rows(job->children[0].get()), (QStringList{"Left = 0", "Right   = 720", "Top = 0",
                                                         "Bottom = 576", "Cropped area size = 720 X 576"}));
}

// Odd edges taken the whole way: the window, the job, the options and the converter.
TEST_F(CropCommand, ConvertsTheKeptPartOnly) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({framed()});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    TTree& job = w.jobList()->jobTree()->topLevel(0)->rec;
    // A 4:3 crop for a 640x480 frame, so the kept part fills the frame without bars.
    job.Width = 640;
    job.Height = 480;
    whenOpen(w, [](TForm_crop& crop) {
        crop.edit2->setValue(241);
        crop.edit1->setValue(41);
        crop.edit4->setValue(181);
        crop.edit3->setValue(31);
        // A refresh between typing and OK, which must not round the odd edges to view pixels.
        crop.Timer1Timer();
        crop.Button_OK->click();
    });
    w.Button_CropClick();
    ASSERT_TRUE(job.CropOn);
    ASSERT_EQ((CropEdges{job.CropLeft, job.CropRight, job.CropTop, job.CropBottom}),
              (CropEdges{41, 241, 31, 181}));

    // The zero timer puts the click off until the callback has returned to the event loop, so the
    // window is not acted on from inside its own notification.
    w.onQueueFinished = [&w] {
        QTimer::singleShot(0, w.Form_Convert, [&w] { w.Form_Convert->Button_SPClick(); });
    };
    // A limit of two minutes, so a run that never ends fails the test rather than hanging the
    // suite.
    QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    w.StartRun();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(job.State, QStringLiteral("Done"));

    const std::string output = dir.filePath(QStringLiteral("out/framed_(new).mp4")).toStdString();
    const auto facts = fixtures::ffprobe(output);
    ASSERT_TRUE(facts.ok);
    EXPECT_EQ(facts.stream("video", "width"), "640");
    EXPECT_EQ(facts.stream("video", "height"), "480");
    const fixtures::Picture out = fixtures::shownFrame(output);
    ASSERT_EQ(out.width, 640);
    // Clockwise order does not apply: top left red, top right green, bottom left grey, bottom
    // right black.
    EXPECT_EQ(fixtures::cornerColours(out, 0, 0, 640, 480), "RGNK");
    // 3.2 output pixels per source pixel: a column or row of the blue surround would show at the edges.
    const struct {
        int x, y;
        char colour;
    } samples[] = {
        {2, 120, 'R'},   {2, 360, 'N'},   {637, 120, 'G'}, {637, 360, 'K'}, {160, 2, 'R'},   {480, 2, 'G'},
        {160, 477, 'N'}, {480, 477, 'K'}, {314, 120, 'R'}, {326, 120, 'G'}, {160, 234, 'R'}, {160, 246, 'N'},
    };
    for (const auto& s : samples)
        EXPECT_EQ(fixtures::colourAt(out, s.x, s.y), s.colour) << s.x << "," << s.y;
}

} // namespace
