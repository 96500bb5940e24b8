#pragma once

#include "editing/CropRules.h"

#include "editing/SourceWindow.h"

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
namespace editing {
class PictureView;
class SelectionView;
class SourceFrames;
} // namespace editing

// Cuts a job's picture down to a rectangle of its source frame: the source plays on the left with the
// selection, the kept part shows on the right, and the four edges can be typed.
class TForm_crop : public editing::SourceWindow {
    Q_OBJECT
public:
    explicit TForm_crop(QWidget* parent = nullptr);
    ~TForm_crop() override;

    // Set before the window shows: the file to crop and the job's crop as it stands. After OK they hold
    // what the job keeps: CropPrev, the crop of the last refresh; Crop, the typed edges; CropView, the
    // selection in view pixels.
    editing::CropEdges CropPrev;
    editing::CropEdges Crop;
    editing::CropEdges CropView;

    QSpinBox *edit1 = nullptr, *edit2 = nullptr, *edit3 = nullptr, *edit4 = nullptr;
    QLineEdit *edit_x = nullptr, *edit_y = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr;
    QPushButton *bsSkinButton14 = nullptr, *Button_auto = nullptr, *Button_OK = nullptr,
                *button_cancel = nullptr;

    const editing::CropPicture& picture() const { return picture_; }
    const editing::ViewRect& selection() const;
    // The crop of the last refresh.
    const editing::CropEdges& crop() const { return crop_; }

    // Handlers, by the names the tests use.
    void editChange(editing::CropEdge edge);
    void bsSkinButton14Click();
    void Button_autoClick();
    // The selection to the crop: the edits, the sizes and the right view.
    void refresh() override;

protected:
    void sourceOpened() override;
    void done(int result) override;

private:
    void setSelection(const editing::ViewRect& selection);
    // Shows `value` unless the edit already holds it, so that a refresh leaves a value being typed alone.
    void showEdge(QSpinBox* edit, int value);

    editing::CropPicture picture_;
    editing::CropEdges crop_;
    // The typed crop and the selection drawn for it: while the selection stays so, refreshes keep the
    // typed edges rather than read back the whole view pixels the selection falls on, which would undo
    // an arrow's step of one.
    bool typed_ = false;
    editing::CropEdges typedCrop_;
    editing::ViewRect typedSelection_;
    // Set while the window writes the edits itself: their change handling stays out.
    bool updating_ = false;
};
