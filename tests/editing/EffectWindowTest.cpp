// The effect window through its handlers, the effect command of the main window and its rows, and a
// conversion with an effect on a region.

#include "editing/EffectWindow.h"
#include "EditCommandFixture.h"
#include "MediaFixtures.h"
#include "ProgramFolder.h"
#include "editing/CropRules.h"
#include "editing/EditRows.h"
#include "editing/PictureViews.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace editing {
// Like the comparison below, it has to be in the namespace of EffectRegion for the test library to
// find it. The order is left, top, right, bottom, unlike the crop edges.
std::ostream& operator<<(std::ostream& os, const EffectRegion& r) {
    return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
bool operator==(const EffectRegion& a, const EffectRegion& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}
} // namespace editing

namespace {

using editing::EffectRegion;

// The order of the window's tabs and of the job list's rows.
enum Effect {
    // The values are used directly as indexes into Sliders, Edits and RestoreButtons and as tab
    // numbers, so they must run from 0 without gaps.
    Brightness,
    Contrast,
    Saturation,
    Mosaic,
    Blur,
    Sharpen,
    Emboss,
    Noise,
    OldFilm,
    Red,
    Green,
    Blue
};

// A full second of moving picture, 4:3 like the view, so it fills the view from (0, 0) without
// side bars.
QString vga() {
    return QString::fromStdString(fixtures::make(
        "vga.mp4", "-f lavfi -i testsrc2=size=640x480:rate=25:duration=1 -c:v libx264 -preset ultrafast "
                   "-pix_fmt yuv420p"));
}

// Flat mid grey, stored losslessly, so that a brightened part stands out by a known amount.
QString grey() {
    return QString::fromStdString(fixtures::make(
        "grey.mkv", "-f lavfi -i color=c=0x808080:size=320x240:rate=25:duration=1,format=rgb24 -c:v ffv1 "
                    "-pix_fmt bgr0"));
}

// The texture in the runtime folder, fixed when the tests are built. The command tests below use
// the copy under dir instead, which one of them removes.
QString oldFilmPath() {
    return QStringLiteral(QUORVEL_RUNTIME_DIR "/data/oldfilm.dat");
}

// Brightness v >= 0 as the lightness ramp from v up to 255 gives it, worked out here on its own.
int brightened(int c, int v) {
    // 16-bit fixed point. For c = 128 and v = 100 the step is 156 * 65536 / 255 = 40092, and the
    // sum shifts down to 178. The cap is needed at v = 1: the step is then exactly 65536, and c =
    // 255 would give 256.
    const int step = (255 - v + 1) * 65536 / 255;
    return std::min(255, (v * 65536 + c * step) / 65536);
}

// Shows the window on a file and opens it as its activation does.
void open(TForm_effect& w, const QString& file) {
    // A test that wants the window to start from a job's settings has to fill Effect before this
    // call, since openSource loads the sliders and the selection from it.
    w.SourceFile = file;
    w.show();
    w.openSource();
}

void mouse(QWidget* view, QEvent::Type type, QPointF at) {
    // Press and move report the left button as held, the release does not. The view takes this for
    // a real drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &e);
}

// {280, 209} is the bottom right corner of the full selection, so a drag from there resizes it. A
// drag that starts elsewhere needs the corner of the selection as it stands then.
void drag(QWidget* view, QPointF from, QPointF to) {
    mouse(view, QEvent::MouseButtonPress, from);
    mouse(view, QEvent::MouseMove, (from + to) / 2);
    mouse(view, QEvent::MouseMove, to);
    mouse(view, QEvent::MouseButtonRelease, to);
}

// Types into an edit as a user does, replacing what it shows, and enters it.
void type(QSpinBox* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // Return makes the edit take the text, so its value and the slider can be checked as soon as
    // this function is back.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Each window works on the fixture's own clip and closes it when it closes. As a member, the clip
// outlives the window that a test creates as a local.
class EffectWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // A fatal failure in SetUp skips the test body, so no window is built on a texture that
        // did not open.
        ASSERT_TRUE(clip.Open(oldFilmPath().toStdString())) << "the old film texture";
    }
    media::Probe clip;
};

TEST_F(EffectWindow, HasTheTwelveEffectsInTheirTabs) {
    TForm_effect w(clip);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Effect"));
    EXPECT_EQ(w.size(), QSize(615, 375));
    // The object names do not follow the tab order: Mosaic is fourth but has Edit2. The numbers of
    // the Restore buttons skip 6, which belongs to the Restore of the region.
    const struct {
        const char* tab;
        const char* edit;
        const char* slider;
        const char* restore;
        int minimum, maximum;
    } effects[] = {
        {"Brightness", "Edit1", "bsSkinSlider1", "bsSkinButton1", -255, 255},
        {"Contrast", "Edit3", "bsSkinSlider3", "bsSkinButton3", -255, 255},
        {"Saturation", "Edit4", "bsSkinSlider4", "bsSkinButton4", -255, 255},
        {"Mosaic", "Edit2", "bsSkinSlider2", "bsSkinButton2", 0, 30},
        {"Blur", "Edit5", "bsSkinSlider5", "bsSkinButton5", 0, 10},
        {"Sharpen", "edit6", "bsSkinSlider6", "bsSkinButton7", 0, 10},
        {"Emboss", "edit7", "bsSkinSlider7", "bsSkinButton8", 0, 10},
        {"Noise", "edit8", "bsSkinSlider8", "bsSkinButton9", 0, 255},
        {"Old Film", "edit9", "bsSkinSlider9", "bsSkinButton10", 0, 30},
        {"Red", "edit10", "bsSkinSlider10", "bsSkinButton11", -255, 255},
        {"Green", "edit11", "bsSkinSlider11", "bsSkinButton12", -255, 255},
        {"Blue", "edit12", "bsSkinSlider12", "bsSkinButton13", -255, 255},
    };
    ASSERT_EQ(w.bsSkinPageControl1->count(), 12);
    for (int i = 0; i < 12; ++i) {
        const auto& e = effects[i];
        SCOPED_TRACE(e.tab);
        EXPECT_EQ(w.bsSkinPageControl1->tabText(i), QString::fromLatin1(e.tab));
        QWidget* page = w.bsSkinPageControl1->widget(i);
        const auto labels = page->findChildren<QLabel*>();
        // One label on each page, its text followed by the fullwidth colon U+FF1A, not the ASCII
        // one.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0]->text(), QString::fromLatin1(e.tab) + QChar(0xFF1A));
        // The search starts at the page, so it also proves that the control sits on its own tab.
        auto* edit = page->findChild<QSpinBox*>(QLatin1String(e.edit));
        ASSERT_TRUE(edit);
        // All edits take the widest range, whatever their effect allows. The narrower limits, such
        // as 0 ... 10 for Blur, are those of the slider.
        EXPECT_EQ(edit->minimum(), -255);
        EXPECT_EQ(edit->maximum(), 255);
        auto* slider = page->findChild<QSlider*>(QLatin1String(e.slider));
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->minimum(), e.minimum);
        EXPECT_EQ(slider->maximum(), e.maximum);
        auto* restore = page->findChild<QPushButton*>(QLatin1String(e.restore));
        ASSERT_TRUE(restore);
        EXPECT_EQ(restore->text(), QStringLiteral("Restore"));
    }
    EXPECT_EQ(w.bsSkinButton6->text(), QStringLiteral("Restore"));
    EXPECT_EQ(w.bsSkinButton14->text(), QStringLiteral("Default"));
    EXPECT_TRUE(w.PREVIEW_CHECK->isChecked());
    EXPECT_EQ(w.Timer1->interval(), 50);
    // The timer waits for a source; there is nothing to play before one is opened.
    EXPECT_FALSE(w.Timer1->isActive());
}

TEST_F(EffectWindow, OpensOnTheWholeFrameAndRewindsTheOldFilm) {
    // The texture's first picture, and the clip moved on from it as earlier frames would have.
    media::Probe first;
    media::RgbImage start, again;
    // A second probe on the same file supplies the reference picture, since the shared clip is
    // about to be moved on.
    ASSERT_TRUE(first.Open(oldFilmPath().toStdString()) && first.DecodeNextVideoFrame() &&
                first.CopyFrameRgb(start));
    for (int i = 0; i < 7; ++i)
        clip.DecodeNextVideoFrame();

    TForm_effect w(clip);
    // Stands for a value the job already had, to show that opening loads it into both slider and
    // edit.
    w.Effect.values.Blur = 3;
    open(w, vga());
    ASSERT_TRUE(w.opened());
    EXPECT_EQ(w.picture().frameWidth, 640);
    EXPECT_EQ(w.region(), (EffectRegion{0, 0, 640, 480}));
    EXPECT_TRUE(w.wholeFrame());
    EXPECT_EQ(w.Sliders[Blur]->value(), 3) << "the job's values";
    EXPECT_EQ(w.Edits[Blur]->value(), 3);
    EXPECT_TRUE(w.Timer1->isActive()) << "the source plays";
    // This reads the clip the window uses, and it comes before the first tick. A clip that was not
    // rewound would deliver its eighth picture here.
    ASSERT_TRUE(clip.DecodeNextVideoFrame() && clip.CopyFrameRgb(again));
    EXPECT_EQ(again.Pixels, start.Pixels) << "the old film starts again from its first picture";

    w.Timer1Timer();
    EXPECT_EQ(w.Image->image().size(), QSize(640, 480)) << "the right view follows each tick";
    w.Button_OK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_FALSE(clip.IsOpen()) << "closing the window closes the texture";
    EXPECT_EQ(w.Effect.region, (EffectRegion{0, 0, 640, 480}));
    // The view rectangle ends at 280, though the picture is only 279 view pixels wide. 280 * 640 /
    // 279 would be 642; the region above ends at the picture's 640.
    EXPECT_EQ(w.Effect.view, (EffectRegion{0, 0, 280, 209}));
    EXPECT_TRUE(w.Effect.wholeFrame);
    EXPECT_EQ(w.Effect.values.Blur, 3);
}

TEST_F(EffectWindow, WithoutAPictureTheWindowClosesItselfAndTheJobKeepsItsValues) {
    TForm_effect w(clip);
    // Values unlike the defaults, so that a failed opening which reset or rewrote the job's
    // settings would show.
    w.Effect.values.Noise = 40;
    w.Effect.region = {1, 2, 3, 4};
    open(w, QString::fromStdString(fixtures::audioOnly()));
    EXPECT_FALSE(w.opened());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Effect.values.Noise, 40);
    EXPECT_EQ(w.Effect.region, (EffectRegion{1, 2, 3, 4}));
    EXPECT_TRUE(messages.isEmpty()) << "without a word";
}

TEST_F(EffectWindow, ARegionEndingInsideIsNotTheWholeFrame) {
    TForm_effect w(clip);
    open(w, vga()); // the picture lies at (0, 0) ... (279, 209)
    w.PREVIEW_CHECK->click();
    ASSERT_FALSE(w.Timer1->isActive());
    // The corner comes to rest at 140 * 640 / 279 = 321.1 and 100 * 480 / 209 = 229.7, rounded to
    // 321 and 230.
    drag(w.Image32, {280, 209}, {140, 100});
    EXPECT_EQ(w.selection(), (editing::ViewRect{0, 0, 140, 100}));
    // 640 / 279 and 480 / 209 picture pixels a view pixel.
    EXPECT_EQ(w.region(), (EffectRegion{0, 0, 321, 230}));
    EXPECT_FALSE(w.wholeFrame());

    // The Restore button outside the tabs. It brings back the region and, with it, the whole-frame
    // mark.
    w.bsSkinButton6->click();
    EXPECT_EQ(w.region(), (EffectRegion{0, 0, 640, 480})) << "Restore: the whole picture";
    EXPECT_TRUE(w.wholeFrame());
    w.button_cancel->click();
}

TEST_F(EffectWindow, TypedValuesAreKeptWithinTheSliders) {
    // Two values above the slider, two below it and two inside. 300 and -300 also lie outside the
    // edit's own range, while 50 and -7 are stopped by the slider alone.
    const struct {
        Effect effect;
        const char* typed;
        int value;
    } cases[] = {
        {Brightness, "300", 255}, {Blur, "50", 10},    {Red, "-300", -255},
        {Mosaic, "-7", 0},        {Noise, "128", 128}, {Contrast, "-40", -40},
    };
    TForm_effect w(clip);
    open(w, vga());
    w.PREVIEW_CHECK->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The tab is brought forward first, so the edit is visible and can take the focus.
        w.bsSkinPageControl1->setCurrentIndex(c.effect);
        type(w.Edits[c.effect], QString::fromLatin1(c.typed));
        // The slider sets the limit, and the edit must then be written back to match. Otherwise
        // the window would show 50 for a blur of 10.
        EXPECT_EQ(w.Sliders[c.effect]->value(), c.value);
        EXPECT_EQ(w.Edits[c.effect]->value(), c.value) << "the edit shows what the effect takes";
    }
    // And the other way: the slider writes its edit.
    w.Sliders[Sharpen]->setValue(6);
    EXPECT_EQ(w.Edits[Sharpen]->value(), 6);
    w.button_cancel->click();
}

TEST_F(EffectWindow, RestoreAndDefaultSetValuesBackToZero) {
    TForm_effect w(clip);
    open(w, vga());
    w.PREVIEW_CHECK->click();
    // Maximum values are non-zero for all twelve, so a slider left out by Default cannot pass by
    // having been 0 already.
    for (int i = 0; i < editing::EffectCount; ++i)
        w.Sliders[i]->setValue(w.Sliders[i]->maximum());
    w.RestoreButtons[Contrast]->click();
    EXPECT_EQ(w.Sliders[Contrast]->value(), 0);
    EXPECT_EQ(w.Edits[Contrast]->value(), 0);
    EXPECT_EQ(w.Sliders[Brightness]->value(), 255) << "a tab's Restore is for its own effect";

    w.bsSkinButton14->click();
    for (int i = 0; i < editing::EffectCount; ++i) {
        EXPECT_EQ(w.Sliders[i]->value(), 0) << i;
        EXPECT_EQ(w.Edits[i]->value(), 0) << i;
    }
    w.button_cancel->click();
}

TEST_F(EffectWindow, OldFilmMakesScratchLinesAcrossTheRegion) {
    TForm_effect w(clip);
    open(w, vga());
    w.PREVIEW_CHECK->click();
    drag(w.Image32, {280, 209}, {140, 100}); // 321 pixels wide
    // The counts agree with a quarter of the value rounded down: 12 gives 3, 30 gives 7, 4 gives
    // 1. Going up and then down again shows that lines are taken away as well as added.
    const struct {
        int value;
        std::size_t lines;
    } cases[] = {{12, 3}, {30, 7}, {4, 1}};
    // The window draws with the shared state, so its lines can be read from outside. The reference
    // follows each change of the slider.
    auto& state = editing::sharedEffectState();
    for (const auto& c : cases) {
        w.Sliders[OldFilm]->setValue(c.value);
        // The refresh that follows moves each line on by one frame, at most one column.
        ASSERT_EQ(state.OldLines.size(), c.lines) << c.value;
        for (const editing::TOLDLine& line : state.OldLines) {
            // Lines start within the 321 columns of the region. One step to either side widens the
            // allowed range to -1 ... 322.
            EXPECT_GE(line.X, -1.0);
            EXPECT_LT(line.X, 322.0);
        }
    }
    w.button_cancel->click();
}

TEST_F(EffectWindow, OkKeepsValuesAndRegionAndCancelKeepsTheJobsOwn) {
    TForm_effect w(clip);
    // A job that already has a value and a region of its own. The view rectangle goes with it, as
    // opening puts the selection there.
    const editing::EffectSettings before = [] {
        editing::EffectSettings s;
        s.values.Contrast = 20;
        s.region = {10, 10, 100, 100};
        s.view = {4, 4, 44, 44};
        return s;
    }();

    w.Effect = before;
    open(w, vga());
    w.PREVIEW_CHECK->click();
    EXPECT_EQ(w.selection(), (editing::ViewRect{4, 4, 44, 44})) << "opens on the stored region";
    // Both the region and a value are changed before Cancel, so the checks below cover each of
    // them.
    w.bsSkinButton6->click();
    w.Sliders[Emboss]->setValue(4);
    w.button_cancel->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_EQ(w.Effect.values.Emboss, 0);
    EXPECT_EQ(w.Effect.values.Contrast, 20);
    EXPECT_EQ(w.Effect.region, before.region);
    EXPECT_EQ(w.Effect.view, before.view);
    EXPECT_FALSE(w.Effect.wholeFrame) << "the whole region was cancelled";

    // Opened again with Effect untouched. Emboss at 0 shows that the cancelled slider position did
    // not survive in the window.
    open(w, vga());
    w.PREVIEW_CHECK->click();
    EXPECT_EQ(w.Sliders[Emboss]->value(), 0) << "the job's values again";
    // The press has to hit the corner of the stored selection, (44, 44), not that of the whole
    // picture.
    drag(w.Image32, {44, 44}, {140, 100});
    w.Sliders[Saturation]->setValue(-30);
    w.Sliders[OldFilm]->setValue(5);
    w.Button_OK->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.Effect.values.Contrast, 20);
    EXPECT_EQ(w.Effect.values.Saturation, -30);
    EXPECT_EQ(w.Effect.values.OldFilm, 5);
    EXPECT_EQ(w.Effect.view, (EffectRegion{4, 4, 140, 100}));
    // The region is worked out afresh from the view: 4 * 640 / 279 gives 9, not the 10 the job had
    // before. A view pixel is coarser than a picture pixel, so moving one corner may shift the
    // opposite one a little.
    EXPECT_EQ(w.Effect.region, (EffectRegion{9, 9, 321, 230}));
    EXPECT_FALSE(w.Effect.wholeFrame);
}

TEST_F(EffectWindow, ThePreviewChangesTheRegionOnly) {
    TForm_effect w(clip);
    open(w, vga());
    w.PREVIEW_CHECK->click();
    drag(w.Image32, {280, 209}, {140, 100});
    ASSERT_EQ(w.region(), (EffectRegion{0, 0, 321, 230}));
    w.Sliders[Brightness]->setValue(100);
    // The left view shows the source as decoded, the right one the same frame with the effect.
    // With the preview off no tick comes between the two lines, so they can be compared pixel by
    // pixel.
    const QImage left = w.Image32->image();
    const QImage right = w.Image->image();
    ASSERT_EQ(left.size(), QSize(640, 480));
    ASSERT_EQ(right.size(), left.size());
    int changed = 0, wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const QRgb a = left.pixel(x, y), b = right.pixel(x, y);
            // The region's right and bottom ends are exclusive: column 320 is brightened, column
            // 321 is not.
            const bool inside = x < 321 && y < 230;
            const QRgb want =
                inside ? qRgb(brightened(qRed(a), 100), brightened(qGreen(a), 100), brightened(qBlue(a), 100))
                       : a;
            // Outside the region the pixel must be identical, not just close. Inside, the expected
            // value comes from the helper above and not from the code under test.
            wrong += b != want;
            changed += b != a;
        }
    EXPECT_EQ(wrong, 0);
    // Guards against a comparison that holds because nothing happened. The bound is only half the
    // area because a pixel that is already white stays the same when brightened.
    EXPECT_GT(changed, 321 * 230 / 2) << "most of the region is brighter";

    // The next frame gets the same treatment.
    w.Timer1Timer();
    const QImage nextLeft = w.Image32->image();
    EXPECT_NE(nextLeft, left);
    // One point outside the region, one inside it. The effect has to be worked out anew for the
    // frame just decoded, not carried over from the previous picture.
    EXPECT_EQ(w.Image->image().pixel(600, 400), nextLeft.pixel(600, 400));
    const QRgb in = nextLeft.pixel(150, 150);
    EXPECT_EQ(w.Image->image().pixel(150, 150),
              qRgb(brightened(qRed(in), 100), brightened(qGreen(in), 100), brightened(qBlue(in), 100)));
    w.button_cancel->click();
}

// The effect command of the main window, its menu items and its rows.
class EffectCommand : public EditCommandTest {
protected:
    // Fixes the window and the lambda's type for this form, then leaves the waiting to the base
    // class.
    static void whenOpen(TForm1& w, std::function<void(TForm_effect&)> act) {
        EditCommandTest::whenOpen(w.Form_effect, std::move(act));
    }
};

TEST_F(EffectCommand, OkWritesTheEffectRowAndASecondOkReplacesIt) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({QString::fromStdString(fixtures::audioOnly())});
    EXPECT_FALSE(w.jobList()->button_effect->isEnabled()) << "no picture in a sound file";
    EXPECT_FALSE(item(w, "Effects1")->isEnabled());
    EXPECT_FALSE(item(w, "Effect1")->isEnabled());
    w.jobList()->addPaths({vga()});
    JobTree& tree = *w.jobList()->jobTree();
    ASSERT_EQ(tree.topLevelCount(), 2);
    JobNode* job = tree.topLevel(1);
    EXPECT_TRUE(w.jobList()->button_effect->isEnabled());
    EXPECT_TRUE(item(w, "Effects1")->isEnabled());
    EXPECT_TRUE(item(w, "Effect1")->isEnabled());

    // Five of the twelve values, in tab order, two of them negative. The rows must list these five
    // and leave out the effects at 0.
    whenOpen(w, [](TForm_effect& e) {
        e.Sliders[Brightness]->setValue(10);
        e.Sliders[Saturation]->setValue(-20);
        e.Sliders[Mosaic]->setValue(5);
        e.Sliders[OldFilm]->setValue(7);
        e.Sliders[Blue]->setValue(-3);
        e.Button_OK->click();
    });
    w.jobList()->button_effect->click();
    ASSERT_EQ(job->children.size(), 1u);
    JobNode* feature = job->children[0].get();
    EXPECT_EQ(feature->rec.Caption, QStringLiteral("Effect"));
    EXPECT_EQ(feature->check, Qt::Checked);
    // A reference, not a copy, so the checks after the later commands read the job's present
    // values.
    const TTree& rec = job->rec;
    EXPECT_TRUE(rec.EffectOn);
    EXPECT_EQ(rows(feature), (QStringList{"Brightness = 10", "Saturation = -20", "Mosaic = 5", "Old Film = 7",
                                          "Blue = -3"}));
    EXPECT_EQ((EffectRegion{rec.EffectLeft, rec.EffectTop, rec.EffectRight, rec.EffectBottom}),
              (EffectRegion{0, 0, 640, 480}));
    EXPECT_TRUE(rec.EffectWholeFrame);
    EXPECT_EQ(rec.Brightness, 10);
    EXPECT_EQ(rec.Saturation, -20);
    EXPECT_EQ(rec.Mosaic, 5);
    EXPECT_EQ(rec.OldFilm, 7);
    EXPECT_EQ(rec.Blue, -3);
    EXPECT_EQ(w.jobList()->selectedNodes(), std::vector<JobNode*>{feature});
    EXPECT_TRUE(w.jobList()->Tree1->isExpanded(tree.indexOf(feature)));

    // Cancel from the Tools menu leaves the job as it is.
    w.jobList()->Tree1->setCurrentIndex(tree.indexOf(job));
    // Starts at a value the window cannot report here, so the check for 10 fails if the lambda
    // never ran.
    int reopenedBrightness = 0;
    whenOpen(w, [&](TForm_effect& e) {
        reopenedBrightness = e.Sliders[Brightness]->value();
        // All values go to 0 in the window before Cancel, so the 10 found afterwards can be
        // nothing but the job's own.
        e.bsSkinButton14->click();
        e.button_cancel->click();
    });
    item(w, "Effects1")->trigger();
    EXPECT_EQ(reopenedBrightness, 10);
    EXPECT_EQ(rec.Brightness, 10);
    ASSERT_EQ(job->children.size(), 1u);
    EXPECT_EQ(rows(job->children[0].get()).size(), 5);

    // All values 0 from the pop-up menu: the row stays, without detail rows, and the effects stay on.
    w.jobList()->Tree1->setCurrentIndex(tree.indexOf(job));
    whenOpen(w, [](TForm_effect& e) {
        e.bsSkinButton14->click();
        e.Button_OK->click();
    });
    item(w, "Effect1")->trigger();
    ASSERT_EQ(job->children.size(), 1u);
    EXPECT_EQ(job->children[0]->rec.Caption, QStringLiteral("Effect"));
    EXPECT_TRUE(job->children[0]->children.empty());
    EXPECT_TRUE(rec.EffectOn);
    EXPECT_EQ(rec.Brightness, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(EffectCommand, WithoutTheOldFilmTextureTheWindowDoesNotOpen) {
    const QString texture = dir.filePath(QStringLiteral("data/oldfilm.dat"));
    const QByteArray notAVideo("this is not a video");
    // The file is first absent, then present but not readable as a video. Both must give the same
    // message.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "not a video" : "missing");
        QFile::remove(texture);
        if (present) {
            QFile f(texture);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(notAVideo);
        }
        messages.clear();
        // A new main window in each pass, so nothing learned about the texture in the first can
        // carry over.
        TForm1 w;
        ASSERT_TRUE(w.created());
        w.jobList()->addPaths({vga()});
        bool shown = false;
        // whenOpen does not fit here, as the window is expected never to open. This timer watches
        // for it instead, and rejects it if it does appear, because the command would otherwise
        // wait for someone to close it.
        auto* watch = new QTimer(w.Form_effect);
        QObject::connect(watch, &QTimer::timeout, w.Form_effect, [&shown, &w] {
            if (w.Form_effect->isVisible()) {
                shown = true;
                w.Form_effect->reject();
            }
        });
        watch->start(5);
        w.jobList()->button_effect->click();
        // Gives the watcher a last chance to run after the command has returned.
        QCoreApplication::processEvents();
        EXPECT_FALSE(shown);
        EXPECT_EQ(messages, QStringList{QStringLiteral("Can not find required files, please reinstall!")});
        // A refused command must leave no trace in the job: no row, and the effects still off.
        EXPECT_TRUE(w.jobList()->jobTree()->topLevel(0)->children.empty());
        EXPECT_FALSE(w.jobList()->jobTree()->topLevel(0)->rec.EffectOn);
    }
}

// An effect on the left part of the picture, taken the whole way: the window, the job, the options, the
// converter's frame hook, and the file it writes.
TEST_F(EffectCommand, ConvertsWithTheEffectOnItsRegionOnly) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({grey()});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    TTree& job = w.jobList()->jobTree()->topLevel(0)->rec;
    // A fixed frame rather than the source's own size.
    job.Width = 640;
    job.Height = 480;
    whenOpen(w, [](TForm_effect& e) {
        e.PREVIEW_CHECK->click();
        // 320x240 fills the view's 279 x 209: the left half is 140 view pixels wide.
        e.setSelection({0, 0, 140, 209});
        e.Sliders[Brightness]->setValue(100);
        e.Button_OK->click();
    });
    w.button_effectClick();
    ASSERT_TRUE(job.EffectOn);
    ASSERT_FALSE(job.EffectWholeFrame);
    ASSERT_EQ((EffectRegion{job.EffectLeft, job.EffectTop, job.EffectRight, job.EffectBottom}),
              (EffectRegion{0, 0, 161, 240}));

    // Set before the run starts. The click is queued rather than made here, so it comes after the
    // callback has returned.
    w.onQueueFinished = [&w] {
        QTimer::singleShot(0, w.Form_Convert, [&w] { w.Form_Convert->Button_SPClick(); });
    };
    QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    w.StartRun();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(job.State, QStringLiteral("Done"));

    const std::string output = dir.filePath(QStringLiteral("out/grey_(new).mp4")).toStdString();
    const fixtures::Picture out = fixtures::shownFrame(output);
    ASSERT_EQ(out.width, 640);
    ASSERT_EQ(out.height, 480);
    // Source columns 0 ... 160 become output columns 0 ... 321; grey 128 brightened by 100 is 178.
    const int bright = brightened(128, 100);
    // At twice the source size the region ends at output x 322. The nearest samples, x 300 and x
    // 340, keep about 20 pixels away from it, out of reach of scaling and compression blur.
    const struct {
        int x, y, level;
    } samples[] = {{20, 20, bright}, {300, 240, bright}, {150, 460, bright},
                   {340, 240, 128},  {620, 20, 128},     {500, 460, 128}};
    for (const auto& s : samples)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.at(s.x, s.y)[c], s.level, 6) << s.x << "," << s.y << " channel " << c;
}

// A clip, a crop and an effect on one job, through one run: the output is the clip's length, the cropped
// picture fills the output size, and the brightened columns are the ones the region and the crop keep.
TEST_F(EffectCommand, ClipCropAndEffectTogether) {
    // Three seconds, so a clip can be cut from the middle, with a tone so that sound is cut along
    // with the picture.
    const QString source = QString::fromStdString(fixtures::make(
        "grey3s.mkv",
        "-f lavfi -i color=c=0x808080:size=320x240:rate=25:duration=3,format=rgb24 "
        "-f lavfi -i sine=frequency=440:duration=3 -c:v ffv1 -pix_fmt bgr0 -c:a flac -shortest"));
    TForm1 w;
    ASSERT_TRUE(w.created());
    w.jobList()->addPaths({source});
    ASSERT_EQ(w.jobList()->jobTree()->topLevelCount(), 1);
    JobNode* node = w.jobList()->jobTree()->topLevel(0);
    // For reading only; the settings are written through the node.
    const TTree& job = node->rec;
    // A fixed frame rather than the cropped source's own size.
    node->rec.Width = 640;
    node->rec.Height = 480;
    whenOpen(w, [](TForm_effect& e) {
        e.PREVIEW_CHECK->click();
        e.setSelection({0, 0, 140, 209}); // source columns 0 ... 160
        e.Sliders[Brightness]->setValue(100);
        e.Button_OK->click();
    });
    w.button_effectClick();
    ASSERT_TRUE(job.EffectOn);
    // The times are in microseconds: 2000000 - 500000 leaves the 1.5 s that the output must last.
    editing::applyClip(*w.jobList()->jobTree(), node, 500000, 2000000);
    // Columns 80 ... 319 kept: the first 80 of them brightened, the other 160 grey.
    const editing::CropEdges crop{80, 320, 0, 240};
    // The last argument is the crop in view pixels, left, right, top, bottom: 80 * 279 / 320 gives
    // 70. The result is the new row, or null if there is none.
    ASSERT_NE(editing::applyCrop(*w.jobList()->jobTree(), node, crop, crop, {70, 279, 0, 209}), nullptr);

    w.onQueueFinished = [&w] {
        QTimer::singleShot(0, w.Form_Convert, [&w] { w.Form_Convert->Button_SPClick(); });
    };
    QTimer::singleShot(120000, w.Form_Convert, [&w] { w.Form_Convert->done(0); });
    w.StartRun();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(job.State, QStringLiteral("Done"));

    const std::string output = dir.filePath(QStringLiteral("out/grey3s_(new).mp4")).toStdString();
    const fixtures::ProbeFacts facts = fixtures::ffprobe(output);
    ASSERT_TRUE(facts.ok);
    EXPECT_NEAR(facts.duration(), 1.5, 0.1);
    EXPECT_EQ(facts.stream("video", "width"), "640");
    EXPECT_EQ(facts.stream("video", "height"), "480");
    const fixtures::Picture out = fixtures::shownFrame(output);
    ASSERT_FALSE(out.empty());
    // Whether the square picture is stretched or boxed, x 170 lies in the bright part and x 450 in the grey.
    for (int c = 0; c < 3; ++c) {
        // The region counts in source columns, before the crop. It ends at 161, which is column 81
        // of the kept part. Stretched to 640 this is x 216; boxed as 480x480 from x 80 it is x
        // 242. 170 lies left of both and 450 right of both.
        EXPECT_NEAR(out.at(170, 240)[c], brightened(128, 100), 8) << "channel " << c;
        EXPECT_NEAR(out.at(450, 240)[c], 128, 8) << "channel " << c;
    }
}

} // namespace
