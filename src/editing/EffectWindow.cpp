/*
 * Lets the user set a job's effects and their region and see the result on the source's frames.
 * The sliders hold the values: edits and restore buttons only move sliders, and a slider that
 * changes updates its edit and calls refresh(). That call reads the selection and the sliders,
 * draws the effects on a copy of the frame and remembers the region. sourceOpened() loads Effect
 * into the controls, and done() writes it back on OK.
 */
#include "editing/EffectWindow.h"

#include "editing/PictureViews.h"
#include "editing/SourceFrames.h"
#include "media/Probe.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace {

using editing::pushButton;

// Object names of each effect's controls, in the order of editing::EffectKinds.
struct EffectControlNames {
    const char* edit;
    const char* slider;
    const char* restore;
};
// The numbers in the names do not follow the position: Contrast is second but uses Edit3, and
// Mosaic is fourth but uses Edit2. bsSkinButton6 is absent because it is the button that selects
// the whole picture.
constexpr EffectControlNames ControlNames[editing::EffectCount] = {
    {"Edit1", "bsSkinSlider1", "bsSkinButton1"},    {"Edit3", "bsSkinSlider3", "bsSkinButton3"},
    {"Edit4", "bsSkinSlider4", "bsSkinButton4"},    {"Edit2", "bsSkinSlider2", "bsSkinButton2"},
    {"Edit5", "bsSkinSlider5", "bsSkinButton5"},    {"edit6", "bsSkinSlider6", "bsSkinButton7"},
    {"edit7", "bsSkinSlider7", "bsSkinButton8"},    {"edit8", "bsSkinSlider8", "bsSkinButton9"},
    {"edit9", "bsSkinSlider9", "bsSkinButton10"},   {"edit10", "bsSkinSlider10", "bsSkinButton11"},
    {"edit11", "bsSkinSlider11", "bsSkinButton12"}, {"edit12", "bsSkinSlider12", "bsSkinButton13"},
};

// One range serves all the edits although some sliders are narrower; editChange brings the number
// down to the slider's range.
constexpr int EditLimit = 255;

// An integer edit that takes a number beyond its range when it is entered and brings it to the nearest end,
// where a plain spin box would refuse the key that crosses the range.
class ValueEdit : public QSpinBox {
public:
    explicit ValueEdit(QWidget* parent) : QSpinBox(parent) {
        setRange(-EditLimit, EditLimit);
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        // A value counts once it is entered, not at each keystroke.
        setKeyboardTracking(false);
    }

protected:
    // QSpinBox calls a number outside the range invalid and drops the key. Reporting it as
    // intermediate lets "300" be typed, and fixup() corrects it on entry. Nine digits are the most
    // accepted.
    QValidator::State validate(QString& input, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(input, pos);
        if (state != QValidator::Invalid)
            return state;
        static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d{1,9}\\s*$"));
        return number.match(input).hasMatch() ? QValidator::Intermediate : QValidator::Invalid;
    }
    // Turns "300" into "255" and "-300" into "-255". Text that is not a number is left as it is.
    void fixup(QString& input) const override {
        bool ok = false;
        const long long v = input.trimmed().toLongLong(&ok);
        if (ok)
            input = QString::number(std::clamp<long long>(v, minimum(), maximum()));
    }
};

// Goes by name because the two types order their edges differently: CropEdges has right second,
// EffectRegion has top second.
editing::EffectRegion regionOf(const editing::CropEdges& e) {
    return {e.left, e.top, e.right, e.bottom};
}

editing::ViewRect wholeView() {
    return {0, 0, double(editing::CropViewWidth), double(editing::CropViewHeight)};
}

} // namespace

// Only a reference to the probe is kept, so the probe must outlive the window.
TForm_effect::TForm_effect(media::Probe& oldFilmClip, QWidget* parent)
    : SourceWindow(parent), oldFilmClip_(oldFilmClip) {
    makeWindow("Form_effect", QStringLiteral("Effect"), 375);

    bsSkinButton6 = pushButton("bsSkinButton6", QStringLiteral("Restore"), this);
    bsSkinButton6->setGeometry(7, 222, 80, 26);
    bsSkinButton6->setToolTip(QStringLiteral("The whole picture"));
    connect(bsSkinButton6, &QPushButton::clicked, this, &TForm_effect::bsSkinButton6Click);
    makePreviewControls(100, 224);

    buildEffectTabs();

    bsSkinButton14 = pushButton("bsSkinButton14", QStringLiteral("Default"), this);
    bsSkinButton14->setGeometry(7, 340, 80, 28);
    bsSkinButton14->setToolTip(QStringLiteral("Every effect off"));
    Button_OK = pushButton("Button_OK", QStringLiteral("OK"), this);
    Button_OK->setGeometry(435, 340, 80, 28);
    button_cancel = pushButton("button_cancel", QStringLiteral("Cancel"), this);
    button_cancel->setGeometry(523, 340, 80, 28);
    connect(bsSkinButton14, &QPushButton::clicked, this, &TForm_effect::bsSkinButton14Click);
    // accept() and reject() both end in done(), which is therefore the one place that saves the
    // result and closes the source.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_effect::~TForm_effect() = default;

void TForm_effect::buildEffectTabs() {
    bsSkinPageControl1 = new QTabWidget(this);
    bsSkinPageControl1->setObjectName(QStringLiteral("bsSkinPageControl1"));
    bsSkinPageControl1->setGeometry(7, 254, 601, 78);
    bsSkinPageControl1->setUsesScrollButtons(true);
    for (int i = 0; i < editing::EffectCount; ++i) {
        const editing::EffectKind& kind = editing::EffectKinds[i];
        const QString name = QString::fromLatin1(kind.name);
        // Qt's parent chain owns the page and its controls; the arrays filled below only point at
        // them.
        auto* page = new QWidget(bsSkinPageControl1);
        auto* label = new QLabel(name + QChar(0xFF1A), page);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        label->setGeometry(10, 14, 96, 18);
        auto* edit = new ValueEdit(page);
        edit->setObjectName(QLatin1String(ControlNames[i].edit));
        edit->setGeometry(108, 10, 66, 24);
        auto* slider = new QSlider(Qt::Horizontal, page);
        slider->setObjectName(QLatin1String(ControlNames[i].slider));
        slider->setRange(kind.minimum, kind.maximum);
        slider->setGeometry(186, 11, 300, 22);
        auto* restore = pushButton(ControlNames[i].restore, QStringLiteral("Restore"), page);
        restore->setGeometry(498, 8, 80, 26);
        // The index is captured by value, since the handler runs long after the loop has ended.
        connect(slider, &QSlider::valueChanged, this, [this, i] { sliderChange(i); });
        connect(edit, &QSpinBox::valueChanged, this, [this, i] { editChange(i); });
        connect(restore, &QPushButton::clicked, this, [this, i] { restoreClick(i); });
        Labels[i] = label;
        Edits[i] = edit;
        Sliders[i] = slider;
        RestoreButtons[i] = restore;
        bsSkinPageControl1->addTab(page, name);
    }
}

const editing::ViewRect& TForm_effect::selection() const {
    return Image32->selection();
}

// While the timer runs, its next tick draws the new region, so a redraw is needed here only when
// playback stands still.
void TForm_effect::setSelection(const editing::ViewRect& selection) {
    Image32->setSelection(selection);
    if (!Timer1->isActive())
        refresh();
}

// Reads the sliders and not the edits, so a number still being typed does not count yet.
editing::EffectValues TForm_effect::values() const {
    editing::EffectValues v;
    for (int i = 0; i < editing::EffectCount; ++i)
        v.*editing::EffectKinds[i].value = Sliders[i]->value();
    return v;
}

void TForm_effect::sourceOpened() {
    const QImage& frame = source_->frame();
    Image32->setImage(frame);
    Image->setImage(frame);
    if (oldFilmClip_.IsOpen())
        oldFilmClip_.SeekToStart();
    picture_ = editing::cropPicture(frame.width(), frame.height());
    Image32->setPicture(picture_);
    const editing::EffectRegion& v = Effect.view;
    // A job without a stored region opens on the whole view; otherwise the rectangle saved at the
    // last OK comes back.
    Image32->setSelection(Effect.regionStored() ? editing::ViewRect{double(v.Left), double(v.Top),
                                                                    double(v.Right), double(v.Bottom)}
                                                : wholeView());
    // An Old Film value set below makes its scratch lines as wide as this source's region, not the last one.
    region_ = regionOf(editing::cropForSelection(picture_, Image32->selection()));
    wholeFrame_ = Effect.wholeFrame;
    // opened_ is still false here, so the refresh() that each changed slider triggers returns at
    // once, and the picture is drawn once after the loop instead of up to twelve times.
    for (int i = 0; i < editing::EffectCount; ++i)
        Sliders[i]->setValue(Effect.values.*editing::EffectKinds[i].value);
    opened_ = true;
    // The right view shows this job's effects at once, not the last job's until the first tick.
    refresh();
    PREVIEW_CHECKClick();
}

void TForm_effect::refresh() {
    if (!opened_)
        return;
    busy_ = true;
    const QImage& frame = source_->frame();
    QImage& shown = shown_.next(frame.width(), frame.height());
    // The effects work on this copy. Drawing into the source frame would add them again at each
    // refresh of a paused picture.
    std::memcpy(shown.bits(), frame.constBits(), std::size_t(frame.sizeInBytes()));
    // The rounded rectangle is kept only for reopening the window; the region in frame pixels
    // comes from the unrounded selection.
    const editing::CropEdges view = editing::roundedSelection(Image32->selection());
    view_ = {view.left, view.top, view.right, view.bottom};
    region_ = regionOf(editing::cropForSelection(picture_, Image32->selection()));
    editing::ProbeFilmClip clip(oldFilmClip_);
    editing::ApplyFrameEffects(
        editing::FrameView{shown.bits(), shown.width(), shown.height(), int(shown.bytesPerLine())}, region_,
        values(), editing::sharedEffectState(), &clip);
    Image->setImage(shown);
    // On a 1920 x 1080 frame, 0, 0, 1920, 1080 counts as whole and 0, 0, 1918, 1080 does not.
    wholeFrame_ = region_.Left == 0 && region_.Top == 0 && region_.Right >= picture_.frameWidth &&
                  region_.Bottom >= picture_.frameHeight;
    busy_ = false;
}

void TForm_effect::sliderChange(int effect) {
    const int value = Sliders[effect]->value();
    // setValue() signals before it returns, so the flag around the call is enough to keep
    // editChange from setting the slider again.
    updating_ = true;
    Edits[effect]->setValue(value);
    updating_ = false;
    // The scratch lines depend on the amount and on the region's width, for example 640 for a
    // region from 100 to 740. They are rebuilt before refresh() so that the redraw uses the new
    // ones.
    if (editing::EffectKinds[effect].value == &editing::EffectValues::OldFilm)
        editing::RebuildOldLines(editing::sharedEffectState(), value, region_.Right - region_.Left);
    refresh();
}

void TForm_effect::editChange(int effect) {
    if (updating_)
        return;
    QSlider* slider = Sliders[effect];
    // A slider that moves calls sliderChange, which corrects the edit. One already at the clamped
    // value sends no signal: with Blur at 10, typing 50 clamps to 10 and the edit would go on
    // showing 50, which is why the test below follows.
    slider->setValue(std::clamp(Edits[effect]->value(), slider->minimum(), slider->maximum()));
    // A value beyond the slider's range shows as the value the effect takes.
    if (Edits[effect]->value() != slider->value()) {
        updating_ = true;
        Edits[effect]->setValue(slider->value());
        updating_ = false;
    }
}

// Zero lies within each slider's range and means the effect is off; the edit follows through
// sliderChange.
void TForm_effect::restoreClick(int effect) {
    Sliders[effect]->setValue(0);
}

void TForm_effect::bsSkinButton14Click() {
    for (QSlider* slider : Sliders)
        slider->setValue(0);
}

// Only the region is reset; the effect values stay.
void TForm_effect::bsSkinButton6Click() {
    Image32->setSelection(wholeView());
    refresh();
}

void TForm_effect::done(int result) {
    // Stopped first, so that no tick asks for a frame while the source is being closed.
    Timer1->stop();
    // Before the source shows there is nothing to keep.
    if (!opened_)
        result = QDialog::Rejected;
    // Cancel leaves the job as it was: a region moved and then cancelled must not reach the conversion.
    if (result == QDialog::Accepted) {
        // The values come from the sliders, and the region, view and flag from the last refresh,
        // so the job keeps the region last drawn.
        Effect.values = values();
        Effect.region = region_;
        Effect.view = view_;
        Effect.wholeFrame = wholeFrame_;
    }
    oldFilmClip_.Close();
    source_->close();
    shown_.clear();
    // From here on refresh() returns at once, since there is no source frame to draw.
    opened_ = false;
    // Comes last because it ends exec(), after which the caller reads Effect.
    QDialog::done(result);
}
