#pragma once

#include <QDialog>

#include <cstdint>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// Asks for the size an output may take at most: a number with its unit (kB, MB, GB, decimal as the
// Estimated Size counts them), presets for the usual upload limits, or no limit at all.
class TForm_fitSize : public QDialog {
    Q_OBJECT
public:
    explicit TForm_fitSize(QWidget* parent = nullptr);

    // Before the window shows: the limit to start from; 0 starts from 25 MB.
    void setLimit(std::int64_t bytes);
    // After OK, the size in bytes; after "No limit", 0.
    std::int64_t limit() const;

    QLabel *Label_size = nullptr, *Label_note = nullptr;
    QDoubleSpinBox* Size_value = nullptr;
    QComboBox* Size_unit = nullptr;
    QPushButton *Preset_8 = nullptr, *Preset_25 = nullptr, *Preset_50 = nullptr, *Preset_100 = nullptr;
    QPushButton *Button_nolimit = nullptr, *Button_OK = nullptr, *button_cancel = nullptr;

    // Handlers, by the names the tests use.
    void PresetClick(int megabytes);
    void Button_nolimitClick();

private:
    bool noLimit_ = false;
};
