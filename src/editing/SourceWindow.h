#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace editing {

class PictureView;
class SelectionView;
class SourceFrames;

// A window that plays a job's source on the left with a rectangle over it (the crop and the effect windows):
// Timer1 shows the next frames while PREVIEW_CHECK is checked, and each shown frame refreshes the window.
class SourceWindow : public QDialog {
    Q_OBJECT
public:
    ~SourceWindow() override;

    // Set before the window shows: the file it plays.
    QString SourceFile;

    SelectionView* Image32 = nullptr;
    PictureView* Image = nullptr;
    QCheckBox* PREVIEW_CHECK = nullptr;
    QTimer* Timer1 = nullptr;

    // True once the source is open and its first frame shows.
    bool opened() const { return opened_; }

    // Opens SourceFile once the window shows; a file without two pictures closes the window without a word.
    void openSource();
    void Timer1Timer();
    void PREVIEW_CHECKClick();
    // The rectangle to what the window shows on the right.
    virtual void refresh() = 0;

protected:
    explicit SourceWindow(QWidget* parent);
    void showEvent(QShowEvent* event) override;
    // The source shows its first picture: the window takes it from here.
    virtual void sourceOpened() = 0;
    // The fixed window, 615 pixels wide, with the source on the left (Image32, its rectangle's changes
    // refreshing while the preview is off) and the result on the right (Image).
    void makeWindow(const char* name, const QString& title, int height);
    // PREVIEW_CHECK at (x, y), and Timer1.
    void makePreviewControls(int x, int y);

    std::unique_ptr<SourceFrames> source_;
    bool opened_ = false;
    bool opening_ = false;
    // Set while a refresh or a tick works: a tick that arrives meanwhile does nothing.
    bool busy_ = false;
};

// A push button that Enter in an edit does not press.
QPushButton* pushButton(const char* name, const QString& text, QWidget* parent);
// A label with the object name the tests find it by.
QLabel* label(const char* name, const QString& text, QWidget* parent);

} // namespace editing
