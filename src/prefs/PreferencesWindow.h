#pragma once

#include "prefs/Preferences.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace settings {
class IniFile;
}

// The program-wide settings. Created once at start-up; every change is written to Setup.ini at once, so the
// rest of the program reads each value from there when it needs it. "OK" only closes; "Cancel" puts back
// what the window showed when it was opened.
class TForm_Preferences : public QDialog {
    Q_OBJECT
public:
    // Loads every value from Setup.ini and writes them all back, so a missing file gets every default.
    explicit TForm_Preferences(QWidget* parent = nullptr);

    // What the controls show now, and setting them (each value written to Setup.ini).
    prefs::tsave values() const;
    void setValues(const prefs::tsave& v);
    // Shown on the screen now; the update check speaks only then.
    bool isShowing() const { return isVisible(); }

    // "Update Now".
    std::function<void()> onUpdateNow;
    // The "After Done" list changed to this index (the main window's menu follows).
    std::function<void(int index)> onAfterDoneChange;

    // What Cancel restores: the values when the window was last opened.
    prefs::tsave saved;

    void FormActivate();
    void YCLButton1Click();
    void bsSkinButton4Click();
    void bsSkinButton1Click();
    void YCLButton2Click();
    void DefaultButtonClick();
    void button_cancelClick();

    QComboBox* ComboBox1 = nullptr;
    QGroupBox* grpPriority = nullptr;
    // The six priorities, ids 0 (Idle) to 5 (Highest).
    QButtonGroup* grpPriorityItems = nullptr;
    QLineEdit *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr;
    QComboBox *ComboBox2 = nullptr, *ComboBox3 = nullptr;
    // Files converted at once.
    QComboBox* ComboBox_simultaneous = nullptr;
    QCheckBox *Sound_complete = nullptr, *update_check = nullptr;
    QRadioButton *Clip_1 = nullptr, *Clip_2 = nullptr;
    QToolButton *YCLButton1 = nullptr, *YCLButton2 = nullptr;
    QPushButton *bsSkinButton4 = nullptr, *bsSkinButton1 = nullptr, *Button_now = nullptr,
                *DefaultButton = nullptr, *Button_OK = nullptr, *button_cancel = nullptr;
    // In a system install only: why the update controls are off.
    QLabel* update_note = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the window's close button: as "Cancel".
    void reject() override;

private:
    void buildControls();
    void FormCreate();
    // Runs a write; a refused write stops it with the general error box.
    void store(const std::function<void(const settings::IniFile&)>& write);
    // Sets the controls without writing anything.
    void showValues(const prefs::tsave& v);
    void setCounter(int count);
    void Sound_completeClick(bool checked);
    void update_checkClick(bool checked);

    // While controls are being set together: their own writes wait for one write of all.
    bool settingAll_ = false;
};
