#pragma once

#include "tracks/TrackPicker.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Chooses which audio and subtitle tracks of a job's source its output keeps, in which order, which subtitle
// is burned into the picture, and whether chapters and tags stay.
class TForm_tracks : public QDialog {
    Q_OBJECT
public:
    explicit TForm_tracks(QWidget* parent = nullptr);

    // Before the window shows: the job's tracks and the choice to start from.
    void setPicker(const tracks::TrackPicker& picker);
    // After OK, what the user chose; after Cancel, what the window started from.
    const tracks::TrackPicker& picker() const { return picker_; }

    // Columns of TrackList.
    enum Column { NumberColumn, KindColumn, CodecColumn, LanguageColumn, TitleColumn, DetailsColumn };

    QLabel *Label_list = nullptr, *Label_note = nullptr, *Label_burn = nullptr;
    QTreeWidget* TrackList = nullptr;
    QPushButton *Button_up = nullptr, *Button_down = nullptr, *Button_OK = nullptr, *button_cancel = nullptr;
    QComboBox* BurnIn = nullptr;
    QCheckBox *KeepChapters = nullptr, *KeepTags = nullptr;

    // Handlers, by the names the tests use.
    void TrackListItemChanged(QTreeWidgetItem* item);
    void TrackListCurrentChanged();
    void Button_upClick();
    void Button_downClick();
    void BurnInChange(int index);
    void KeepChaptersClick();
    void KeepTagsClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    // The list, the burn-in choices and the check boxes from the picker; `current` becomes the current row.
    void showPicker(int current);
    void showChecks();
    void moveCurrent(bool up);

    tracks::TrackPicker picker_;
    // As the window opened, for Cancel.
    tracks::TrackPicker opened_;
    // Set while the window writes the list itself: its change handling stays out.
    bool updating_ = false;
};
