/*
 * Runs the crop dialog: sourceOpened loads the job's crop into the view and the edits, refresh
 * carries the current state to the edits and the result picture, and done hands the crop back. The
 * rectangle in Image32 is the main state, and the crop is normally computed from it. Typed edges
 * can be finer than a view pixel, so typed_, typedCrop_ and typedSelection_ keep them for as long
 * as the rectangle stays where they put it. opened_ holds the handlers back until a source shows,
 * and updating_ marks changes that code makes to the edits.
 */
#include "editing/CropWindow.h"

#include "editing/PictureViews.h"
#include "editing/SourceFrames.h"
#include "media/Probe.h"
#include "settings/FileNames.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {

using editing::label;

using editing::pushButton;

QSpinBox* edgeEdit(const char* name, QWidget* parent) {
    auto* e = new QSpinBox(parent);
    e->setObjectName(QLatin1String(name));
    // A placeholder range; sourceOpened sets the real one from the frame's size.
    e->setRange(0, 100);
    e->setValue(0);
    // A value counts once it is entered, not at each keystroke: "300" would pass through "3" and meet
    // the gap rule on the way.
    e->setKeyboardTracking(false);
    return e;
}

QLineEdit* sizeField(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(QStringLiteral("0"), parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
}

} // namespace

TForm_crop::TForm_crop(QWidget* parent) : SourceWindow(parent) {
    makeWindow("Form_crop", QStringLiteral("Crop"), 365);

    makePreviewControls(7, 224);

    Label2 = label("Label2", QStringLiteral("Left:"), this);
    Label2->setGeometry(7, 257, 42, 18);
    edit1 = edgeEdit("edit1", this);
    edit1->setGeometry(50, 254, 76, 24);
    Label3 = label("Label3", QStringLiteral("Right:"), this);
    Label3->setGeometry(140, 257, 46, 18);
    edit2 = edgeEdit("edit2", this);
    edit2->setGeometry(188, 254, 76, 24);
    Label4 = label("Label4", QStringLiteral("Top:"), this);
    Label4->setGeometry(327, 257, 42, 18);
    edit3 = edgeEdit("edit3", this);
    edit3->setGeometry(370, 254, 76, 24);
    Label1 = label("Label1", QStringLiteral("Bottom:"), this);
    Label1->setGeometry(460, 257, 54, 18);
    edit4 = edgeEdit("edit4", this);
    edit4->setGeometry(516, 254, 76, 24);
    const std::pair<QSpinBox*, editing::CropEdge> edges[] = {{edit1, editing::CropEdge::Left},
                                                             {edit2, editing::CropEdge::Right},
                                                             {edit3, editing::CropEdge::Top},
                                                             {edit4, editing::CropEdge::Bottom}};
    // The signal also comes when code changes a value, which is why editChange checks updating_.
    // Each lambda carries its own edge, which tells keepGap the side to move.
    for (const auto& [edit, edge] : edges)
        connect(edit, &QSpinBox::valueChanged, this, [this, edge = edge] { editChange(edge); });

    Label5 = label("Label5", QStringLiteral("Cropped area size:"), this);
    Label5->setGeometry(7, 293, 124, 18);
    edit_x = sizeField("edit_x", this);
    edit_x->setGeometry(134, 290, 60, 24);
    Label6 = label("Label6", QStringLiteral("X"), this);
    Label6->setGeometry(200, 293, 12, 18);
    edit_y = sizeField("edit_y", this);
    edit_y->setGeometry(216, 290, 60, 24);

    bsSkinButton14 = pushButton("bsSkinButton14", QStringLiteral("Default"), this);
    bsSkinButton14->setGeometry(7, 328, 80, 28);
    bsSkinButton14->setToolTip(QStringLiteral("The whole picture"));
    Button_auto = pushButton("Button_auto", QStringLiteral("Auto"), this);
    Button_auto->setGeometry(93, 328, 80, 28);
    Button_auto->setToolTip(QStringLiteral("The picture inside black borders"));
    Button_OK = pushButton("Button_OK", QStringLiteral("OK"), this);
    Button_OK->setGeometry(435, 328, 80, 28);
    button_cancel = pushButton("button_cancel", QStringLiteral("Cancel"), this);
    button_cancel->setGeometry(523, 328, 80, 28);
    connect(bsSkinButton14, &QPushButton::clicked, this, &TForm_crop::bsSkinButton14Click);
    connect(Button_auto, &QPushButton::clicked, this, &TForm_crop::Button_autoClick);
    // Both buttons end in done(), where the crop is stored or left alone.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TForm_crop::~TForm_crop() = default;

const editing::ViewRect& TForm_crop::selection() const {
    return Image32->selection();
}

void TForm_crop::sourceOpened() {
    opened_ = true;
    const QImage& frame = source_->frame();
    Image32->setImage(frame);
    Image->setImage(frame);
    picture_ = editing::cropPicture(frame.width(), frame.height());
    Image32->setPicture(picture_);
    // Equal edges on either axis mean that there is no crop to restore, and the selection starts
    // as the whole picture.
    const bool stored = CropPrev.left != CropPrev.right && CropPrev.top != CropPrev.bottom;
    const editing::ViewRect start =
        stored ? editing::ViewRect{double(CropView.left), double(CropView.top), double(CropView.right),
                                   double(CropView.bottom)}
               : editing::ViewRect{0, 0, double(editing::CropViewWidth), double(editing::CropViewHeight)};
    Image32->setSelection(editing::clampSelection(picture_, start));
    // The job's crop comes back as it was kept, not as read back from its rectangle's view pixels, while
    // the rectangle is the one this picture draws for it.
    const bool fits = CropPrev.left >= 0 && CropPrev.top >= 0 && CropPrev.right <= frame.width() &&
                      CropPrev.bottom <= frame.height() && CropPrev.width() > 0 && CropPrev.height() > 0;
    // For example, a frame 1920 wide has 6.857 picture pixels per view pixel. A kept left of 100
    // lies at 14.58 and is stored in CropView as 15; both round to 15, so 100 comes back, where
    // reading the rectangle would give 103.
    typed_ = stored && fits &&
             editing::roundedSelection(editing::selectionForCrop(picture_, CropPrev)) ==
                 editing::roundedSelection(Image32->selection());
    if (typed_)
        Image32->setSelection(editing::selectionForCrop(picture_, CropPrev));
    typedCrop_ = CropPrev;
    typedSelection_ = Image32->selection();
    // A narrower range can change a value and emit valueChanged; unguarded, editChange would take
    // the last job's leftovers for typed edges.
    updating_ = true;
    edit1->setRange(0, frame.width());
    edit2->setRange(0, frame.width());
    edit3->setRange(0, frame.height());
    edit4->setRange(0, frame.height());
    updating_ = false;
    // The edits show this source's crop at once, not the last job's until the first tick.
    refresh();
    PREVIEW_CHECKClick();
}

void TForm_crop::refresh() {
    busy_ = true;
    // Once a refresh finds the rectangle moved, typed_ stays false until the next typed edge, even
    // if the rectangle returns. The comparison is exact, so typedSelection_ has to be read back
    // from Image32 after each change.
    typed_ = typed_ && Image32->selection() == typedSelection_;
    crop_ = typed_ ? typedCrop_ : editing::cropForSelection(picture_, Image32->selection());
    updating_ = true;
    showEdge(edit1, crop_.left);
    showEdge(edit2, crop_.right);
    showEdge(edit3, crop_.top);
    showEdge(edit4, crop_.bottom);
    edit_x->setText(QString::number(crop_.width()));
    edit_y->setText(QString::number(crop_.height()));
    updating_ = false;
    // Outside the frame the copy is black; an empty crop still shows one pixel.
    Image->setImage(source_->frame().copy(crop_.left, crop_.top, std::max(crop_.width(), 1),
                                          std::max(crop_.height(), 1)));
    busy_ = false;
}

void TForm_crop::editChange(editing::CropEdge edge) {
    if (updating_ || !opened_)
        return;
    const editing::CropEdges typed{edit1->value(), edit2->value(), edit3->value(), edit4->value()};
    // With Right at 500, a Left of 495 becomes 480. The corrected value is written back under
    // updating_, or it would call this method again.
    const editing::CropEdges kept = editing::keepGap(typed, edge, picture_.frameWidth, picture_.frameHeight);
    if (kept != typed) {
        updating_ = true;
        edit1->setValue(kept.left);
        edit2->setValue(kept.right);
        edit3->setValue(kept.top);
        edit4->setValue(kept.bottom);
        updating_ = false;
    }
    Image32->setSelection(editing::selectionForCrop(picture_, kept));
    // Without this, refresh would read the crop from whole view pixels and could turn a typed 100
    // into 103.
    typed_ = true;
    typedCrop_ = kept;
    typedSelection_ = Image32->selection();
    if (!Timer1->isActive())
        refresh();
}

// The caller sets updating_ first, since a changed value emits valueChanged.
void TForm_crop::showEdge(QSpinBox* edit, int value) {
    // Setting even the same value rewrites the text, and the preview refreshes twenty times a second.
    if (edit->value() != value)
        edit->setValue(value);
}

// Dropping typed_ makes refresh read the crop from the new rectangle, even when that equals the
// one a typed edge left.
void TForm_crop::setSelection(const editing::ViewRect& selection) {
    Image32->setSelection(selection);
    typed_ = false;
    if (!Timer1->isActive())
        refresh();
}

void TForm_crop::bsSkinButton14Click() {
    if (opened_)
        setSelection(editing::wholeSelection(picture_));
}

void TForm_crop::Button_autoClick() {
    if (!opened_)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A reader of its own, so the preview goes on where it was.
    media::Probe reader;
    std::vector<media::RgbImage> frames;
    // A failed open leaves `frames` empty, and the method returns below without touching the
    // selection, after the cursor is restored.
    if (reader.Open(settings::fileNameStd(SourceFile)))
        frames = editing::sampleFrames(reader);
    QApplication::restoreOverrideCursor();
    // The borders are found in the reader's pixels, and picture_ maps just frames of the size on
    // show, so another size is dropped.
    if (frames.empty() || frames.front().Width != picture_.frameWidth ||
        frames.front().Height != picture_.frameHeight)
        return;
    setSelection(editing::selectionInside(picture_, editing::pictureInsideBorders(frames)));
}

void TForm_crop::done(int result) {
    // Stopped before the source closes, as refresh reads the source's frame.
    Timer1->stop();
    // Before the source shows there is nothing to keep.
    if (!opened_)
        result = QDialog::Rejected;
    // On Cancel the three members keep what they held when the window opened, so the caller's
    // values survive.
    if (result == QDialog::Accepted) {
        CropPrev = crop_;
        Crop = {edit1->value(), edit2->value(), edit3->value(), edit4->value()};
        CropView = editing::roundedSelection(Image32->selection());
    }
    source_->close();
    opened_ = false;
    QDialog::done(result);
}
