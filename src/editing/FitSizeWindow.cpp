/*
 * Builds the dialog for entering a size limit and converts between bytes and a number with a unit.
 * setLimit turns bytes into the two fields, and limit reads them back after the dialog closes. A
 * preset fills the fields and accepts at once, while the no-limit button leaves them alone and
 * raises a flag that limit checks first. The index of the chosen unit picks its factor from one
 * table in both directions.
 */
#include "editing/FitSizeWindow.h"

#include "editing/SourceWindow.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Bytes of one unit of Size_unit's items, in their order.
constexpr double kUnitBytes[] = {1e3, 1e6, 1e9};

} // namespace

TForm_fitSize::TForm_fitSize(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_fitSize"));
    setWindowTitle(QStringLiteral("Fit to Size"));
    // CustomizeWindowHint turns off the default title bar hints, so the bar shows the title
    // without the usual buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);

    Label_size = new QLabel(QStringLiteral("&Largest output size:"), this);
    Label_size->setObjectName(QStringLiteral("Label_size"));
    Size_value = new QDoubleSpinBox(this);
    Size_value->setObjectName(QStringLiteral("Size_value"));
    Size_value->setDecimals(2);
    // The minimum keeps a typed size above zero: 0.01 kB is 10 bytes, so a result of 0 can only
    // come from "No limit".
    Size_value->setRange(0.01, 999999.99);
    Size_value->setMinimumWidth(110);
    Label_size->setBuddy(Size_value);
    Size_unit = new QComboBox(this);
    Size_unit->setObjectName(QStringLiteral("Size_unit"));
    Size_unit->addItems({QStringLiteral("kB"), QStringLiteral("MB"), QStringLiteral("GB")});

    Preset_8 = editing::pushButton("Preset_8", QStringLiteral("8 MB"), this);
    Preset_25 = editing::pushButton("Preset_25", QStringLiteral("25 MB"), this);
    Preset_50 = editing::pushButton("Preset_50", QStringLiteral("50 MB"), this);
    Preset_100 = editing::pushButton("Preset_100", QStringLiteral("100 MB"), this);
    // The init-capture copies the number, since C++ before C++20 does not let a lambda capture a
    // structured binding directly.
    for (const auto& [button, mb] :
         {std::pair{Preset_8, 8}, {Preset_25, 25}, {Preset_50, 50}, {Preset_100, 100}})
        connect(button, &QPushButton::clicked, this, [this, mb = mb] { PresetClick(mb); });

    Label_note =
        new QLabel(QStringLiteral("The output will not be larger than this. The video bit rate follows "
                                  "from it, and the video is encoded in two passes. 1 MB is "
                                  "1,000,000 bytes."),
                   this);
    Label_note->setObjectName(QStringLiteral("Label_note"));
    Label_note->setWordWrap(true);

    Button_nolimit = editing::pushButton("Button_nolimit", QStringLiteral("&No limit"), this);
    Button_nolimit->setToolTip(QStringLiteral("Removes the size limit of the selected jobs"));
    connect(Button_nolimit, &QPushButton::clicked, this, &TForm_fitSize::Button_nolimitClick);
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    button_cancel = editing::pushButton("button_cancel", QStringLiteral("Cancel"), this);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* b : {Button_nolimit, Button_OK, button_cancel})
        b->setMinimumWidth(90);

    auto* layout = new QVBoxLayout(this);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(Label_size);
    sizeRow->addWidget(Size_value);
    sizeRow->addWidget(Size_unit);
    sizeRow->addStretch(1);
    layout->addLayout(sizeRow);
    auto* presets = new QHBoxLayout;
    for (QPushButton* b : {Preset_8, Preset_25, Preset_50, Preset_100})
        presets->addWidget(b);
    presets->addStretch(1);
    layout->addLayout(presets);
    layout->addWidget(Label_note);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button_nolimit);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(button_cancel);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    // Needs both size fields to exist, so it comes after they are made.
    setLimit(0);
}

void TForm_fitSize::setLimit(std::int64_t bytes) {
    // Drops an earlier "No limit", or limit would go on returning 0 whatever the fields hold.
    noLimit_ = false;
    if (bytes <= 0)
        bytes = 25000000;
    // The largest unit that keeps the number at 1 or more.
    int unit = 1;
    // For example, 2,500,000,000 shows as 2.50 GB, 25,000,000 as 25.00 MB and 500,000 as 500.00
    // kB.
    if (bytes >= 1000000000)
        unit = 2;
    else if (bytes < 1000000)
        unit = 0;
    Size_unit->setCurrentIndex(unit);
    Size_value->setValue(static_cast<double>(bytes) / kUnitBytes[unit]);
}

std::int64_t TForm_fitSize::limit() const {
    if (noLimit_)
        return 0;
    // A combo box without a current item reports -1, which would index before the table.
    const int unit = std::max(0, Size_unit->currentIndex());
    // Rounds instead of truncating, because a decimal fraction times its factor can land just
    // below the whole number.
    return static_cast<std::int64_t>(std::llround(Size_value->value() * kUnitBytes[unit]));
}

void TForm_fitSize::PresetClick(int megabytes) {
    // Index 1 is MB, so this depends on the order in which the units were added.
    Size_unit->setCurrentIndex(1);
    Size_value->setValue(megabytes);
    accept();
}

void TForm_fitSize::Button_nolimitClick() {
    // Set before accepting, so that the caller already reads 0 when the dialog returns.
    noLimit_ = true;
    accept();
}
