/*
 * Builds the settings dialog in code and keeps its controls and Setup.ini in step. A change by the
 * user raises a Qt signal, and its handler passes a small write to store(); ComboBox1 differs,
 * reporting through a callback. A load, Default or Cancel goes through showValues() with
 * settingAll_ raised, so that the handlers write nothing, and one store() then writes the whole
 * set. The snapshot counter in Edit4 is not part of prefs::tsave and travels separately through
 * setCounter(). Undoing rests on saved, which is taken when the window opens and put back by
 * Cancel.
 */
#include "prefs/PreferencesWindow.h"

#include "platform/Desktop.h"
#include "platform/FileDialogs.h"
#include "settings/AppPaths.h"
#include "settings/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

QPushButton* button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A push button inside a QDialog is auto-default unless told otherwise, and Enter would then
    // press whichever one has the focus. With that off, Enter is left to Button_OK, which
    // buildControls makes the default.
    b->setAutoDefault(false);
    return b;
}

QToolButton* browseButton(const char* name, const QString& tip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon(QStringLiteral(":/images/btn_folder.png")));
    b->setIconSize({20, 20});
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Read-only for the user, yet setText still raises textChanged, so a path picked in a dialog or a
// counter set to zero is stored through that connection. The textEdited signal would stay silent
// for such changes.
QLineEdit* readOnlyEdit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

// Adding the items makes the first entry current at once. That causes no write, because
// buildControls connects the signals after the lists are filled.
QComboBox* list(const char* name, const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

// The list's entries are "1" … "4" and "Automatic", stored as 0.
int simultaneousOfIndex(int index) {
    // Index 0 gives 1, index 3 gives 4 and index 4 gives 0. An empty selection, index -1, also
    // comes out as 0 and so counts as Automatic. showValues holds the reverse mapping; the two
    // must change together with the list.
    return index >= 4 ? 0 : index + 1;
}

} // namespace

TForm_Preferences::TForm_Preferences(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form_Preferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    // The controls must exist before FormCreate fills them. onAfterDoneChange is still empty
    // during construction, so the first load notifies nobody.
    buildControls();
    FormCreate();
}

// Creates the controls group by group and connects the signals last, so setting up a control
// cannot reach a handler that uses one not yet made. Parents and layouts own the widgets, and Qt
// deletes them with the dialog.
void TForm_Preferences::buildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(10);

    auto* afterDone = new QHBoxLayout;
    afterDone->addWidget(new QLabel(QStringLiteral("After Done:"), this));
    // The index is what values() returns as afterDone and what onAfterDoneChange receives.
    // Inserting an entry in the middle would shift the meaning of those after it.
    ComboBox1 =
        list("ComboBox1",
             {QStringLiteral("No Action"), QStringLiteral("Exit"), QStringLiteral("Open Destination Folder"),
              QStringLiteral("Exit and Open Destinaltion Folder"), QStringLiteral("Restart Computer"),
              QStringLiteral("Shut Down")},
             this);
    afterDone->addWidget(ComboBox1);
    afterDone->addStretch(1);
    outer->addLayout(afterDone);

    grpPriority = new QGroupBox(QStringLiteral("Thread Priority"), this);
    grpPriority->setObjectName(QStringLiteral("grpPriority"));
    auto* priorities = new QHBoxLayout(grpPriority);
    grpPriorityItems = new QButtonGroup(this);
    // The place of a name becomes its button id, and that id is what is written under
    // ThreadModeKey: Normal is 3. Reordering the names would change what an existing Setup.ini
    // means.
    const QString names[] = {QStringLiteral("Idle"),   QStringLiteral("Lowest"), QStringLiteral("Lower"),
                             QStringLiteral("Normal"), QStringLiteral("Higher"), QStringLiteral("Highest")};
    for (int i = 0; i < 6; ++i) {
        auto* r = new QRadioButton(names[i], grpPriority);
        grpPriorityItems->addButton(r, i);
        priorities->addWidget(r);
    }
    // How many files at once sits beside the priority: both say how much of the computer a run takes.
    auto* simultaneousLabel = new QLabel(QStringLiteral("Simultaneous conversions:"), grpPriority);
    ComboBox_simultaneous = list("ComboBox_simultaneous",
                                 {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("Automatic")},
                                 grpPriority);
    simultaneousLabel->setBuddy(ComboBox_simultaneous);
    priorities->addSpacing(12);
    priorities->addWidget(simultaneousLabel);
    priorities->addWidget(ComboBox_simultaneous);
    outer->addWidget(grpPriority);

    auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
    auto* sg = new QGridLayout(snapshot);
    Edit2 = readOnlyEdit("Edit2", snapshot);
    Edit2->setMinimumWidth(300);
    YCLButton1 = browseButton("YCLButton1", QStringLiteral("Choose the snapshot folder"), snapshot);
    bsSkinButton4 = button("bsSkinButton4", QStringLiteral("Open"), snapshot);
    // The index is stored as the snapshot format, from 0 for JPEG to 5 for PNG, so the order of
    // the entries has to stay as it is.
    ComboBox2 = list("ComboBox2",
                     {QStringLiteral("JPEG (High Quality)"), QStringLiteral("Windows Bitmap BMP"),
                      QStringLiteral("Tagged Graphics TGA"), QStringLiteral("Tagged Image File Format TIFF"),
                      QStringLiteral("Graphics Interchange Format GIF "),
                      QStringLiteral("Portable Network Graphic PNG")},
                     snapshot);
    Edit4 = readOnlyEdit("Edit4", snapshot);
    Edit4->setMaximumWidth(90);
    bsSkinButton1 = button("bsSkinButton1", QStringLiteral("Zero"), snapshot);
    sg->addWidget(new QLabel(QStringLiteral("Snapshot Folder:"), snapshot), 0, 0);
    // The folder spans columns 1 to 3, which the row below divides among the format list, the
    // Statistics label and the counter. Both rows end in column 5, so Open and Zero line up.
    sg->addWidget(Edit2, 0, 1, 1, 3);
    sg->addWidget(YCLButton1, 0, 4);
    sg->addWidget(bsSkinButton4, 0, 5);
    sg->addWidget(new QLabel(QStringLiteral("Format:"), snapshot), 1, 0);
    sg->addWidget(ComboBox2, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("Statistics:"), snapshot), 1, 2, Qt::AlignRight);
    sg->addWidget(Edit4, 1, 3);
    sg->addWidget(bsSkinButton1, 1, 5);
    sg->setColumnStretch(1, 1);
    outer->addWidget(snapshot);

    auto* sound = new QGroupBox(QStringLiteral("Sound"), this);
    auto* soundLayout = new QGridLayout(sound);
    Sound_complete = new QCheckBox(QStringLiteral("Play sound then the conversion finished."), sound);
    Sound_complete->setObjectName(QStringLiteral("Sound_complete"));
    Edit3 = readOnlyEdit("Edit3", sound);
    YCLButton2 = browseButton("YCLButton2", QStringLiteral("Choose the sound file"), sound);
    soundLayout->addWidget(Sound_complete, 0, 0, 1, 2);
    soundLayout->addWidget(Edit3, 1, 0);
    soundLayout->addWidget(YCLButton2, 1, 1);
    outer->addWidget(sound);

    auto* clip = new QGroupBox(QStringLiteral("Clip"), this);
    auto* clipLayout = new QHBoxLayout(clip);
    Clip_1 = new QRadioButton(QStringLiteral("Accuracy"), clip);
    Clip_1->setObjectName(QStringLiteral("Clip_1"));
    Clip_2 = new QRadioButton(QStringLiteral("Speed"), clip);
    Clip_2->setObjectName(QStringLiteral("Clip_2"));
    // The group makes the two modes exclusive: checking one unchecks the other. One flag, the
    // state of Clip_1, therefore describes both.
    auto* clipModes = new QButtonGroup(this);
    clipModes->addButton(Clip_1);
    clipModes->addButton(Clip_2);
    clipLayout->addWidget(new QLabel(QStringLiteral("Mode:"), clip));
    clipLayout->addWidget(Clip_1);
    clipLayout->addWidget(Clip_2);
    clipLayout->addStretch(1);
    outer->addWidget(clip);

    auto* update = new QGroupBox(QStringLiteral("Update"), this);
    auto* updateLayout = new QHBoxLayout(update);
    update_check = new QCheckBox(QStringLiteral("Check for updates automatically:"), update);
    update_check->setObjectName(QStringLiteral("update_check"));
    // The index is the stored value: 0 for a day, 1 for a week, 2 for a month.
    ComboBox3 = list(
        "ComboBox3",
        {QStringLiteral("Every Day"), QStringLiteral("Every Week"), QStringLiteral("Every Month")}, update);
    Button_now = button("Button_now", QStringLiteral("Update Now"), update);
    updateLayout->addWidget(update_check);
    updateLayout->addWidget(ComboBox3);
    updateLayout->addStretch(1);
    updateLayout->addWidget(Button_now);
    outer->addWidget(update);
    if (settings::systemInstall()) {
        // The package manager brings new versions; the controls stay in sight, off, with the reason.
        update_note = new QLabel(QString::fromLatin1(prefs::PackageUpdatesNote), update);
        update_note->setObjectName(QStringLiteral("update_note"));
        updateLayout->insertWidget(0, update_note);
        // The casts give the braced list one element type; with three different pointer types the
        // loop would not compile.
        for (QWidget* control : {static_cast<QWidget*>(update_check), static_cast<QWidget*>(ComboBox3),
                                 static_cast<QWidget*>(Button_now)})
            control->setEnabled(false);
    }

    auto* buttons = new QHBoxLayout;
    DefaultButton = button("DefaultButton", QStringLiteral("Default"), this);
    Button_OK = button("Button_OK", QStringLiteral("OK"), this);
    Button_OK->setDefault(true);
    button_cancel = button("button_cancel", QStringLiteral("Cancel"), this);
    buttons->addWidget(DefaultButton);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(button_cancel);
    outer->addLayout(buttons);

    using prefs::Section;
    // Writes nothing itself and is not held back by settingAll_, so a change made by showValues is
    // reported too. The test comes first because calling an empty std::function throws.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (onAfterDoneChange)
            onAfterDoneChange(index);
    });
    // Moving from one priority to another raises two signals, off for the old id and on for the
    // new one. Only the second carries the value to keep.
    connect(grpPriorityItems, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            store([id](const settings::IniFile& s) { s.writeInteger(Section, prefs::ThreadModeKey, id); });
    });
    connect(ComboBox_simultaneous, &QComboBox::currentIndexChanged, this, [this](int index) {
        store([index](const settings::IniFile& s) {
            s.writeInteger(Section, prefs::SimultaneousKey, simultaneousOfIndex(index));
        });
    });
    // Capturing text by reference depends on store running the write before it returns. A write
    // that was queued for later would need its own copy.
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& text) {
        store([&text](const settings::IniFile& s) { s.writeString(Section, prefs::SnapshotKey, text); });
    });
    connect(Edit3, &QLineEdit::textChanged, this, [this](const QString& text) {
        store([&text](const settings::IniFile& s) { s.writeString(Section, prefs::SoundFileKey, text); });
    });
    // Text that is not a number is left unwritten. A fraction would be rounded to the nearest
    // whole number, 12.6 to 13.
    connect(Edit4, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            store([value](const settings::IniFile& s) {
                s.writeInteger(Section, prefs::SnapshotCountKey, static_cast<int>(std::lround(value)));
            });
    });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this](int index) {
        store([index](const settings::IniFile& s) {
            s.writeInteger(Section, prefs::SnapshotFormatKey, index);
        });
    });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this](int index) {
        store([index](const settings::IniFile& s) { s.writeInteger(Section, prefs::AutoupdateKey, index); });
    });
    connect(Sound_complete, &QCheckBox::toggled, this, &TForm_Preferences::Sound_completeClick);
    connect(update_check, &QCheckBox::toggled, this, &TForm_Preferences::update_checkClick);
    // Clip_1 changes whichever of the two is clicked.
    connect(Clip_1, &QRadioButton::toggled, this, [this](bool accuracy) {
        store([accuracy](const settings::IniFile& s) { s.writeBool(Section, prefs::ClipModeKey, accuracy); });
    });
    connect(YCLButton1, &QToolButton::clicked, this, &TForm_Preferences::YCLButton1Click);
    connect(bsSkinButton4, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton4Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_Preferences::bsSkinButton1Click);
    connect(YCLButton2, &QToolButton::clicked, this, &TForm_Preferences::YCLButton2Click);
    connect(Button_now, &QPushButton::clicked, this, [this] {
        if (onUpdateNow)
            onUpdateNow();
    });
    connect(DefaultButton, &QPushButton::clicked, this, &TForm_Preferences::DefaultButtonClick);
    // Goes straight to accept, past the overridden reject, so the saved values are not put back.
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(button_cancel, &QPushButton::clicked, this, &TForm_Preferences::button_cancelClick);
}

// Loads Setup.ini into the controls, then writes back what the controls hold. Taking saved from
// values() rather than from the file makes it agree with what is on the screen.
void TForm_Preferences::FormCreate() {
    const settings::IniFile setup(settings::setupIniPath());
    {
        // showValues raises the same flag, but only for its own duration. This outer guard covers
        // setCounter, whose textChanged would otherwise cause a write of its own. The inner guard
        // restores true, the outer one false.
        const QScopedValueRollback<bool> together(settingAll_, true);
        showValues(prefs::readPreferences(setup));
        setCounter(prefs::readSnapshotCount(setup));
    }
    saved = values();
    const int count = Edit4->text().toInt();
    // One action: a refused write is told once.
    store([this, count](const settings::IniFile& s) {
        prefs::writePreferences(s, saved);
        s.writeInteger(prefs::Section, prefs::SnapshotCountKey, count);
    });
}

// Does nothing while settingAll_ is set; otherwise opens Setup.ini anew for each call. An
// IniWriteError ends the write where it was thrown, so later values of the same write are skipped
// while the controls keep showing them. Exceptions of other types pass through to the caller.
void TForm_Preferences::store(const std::function<void(const settings::IniFile&)>& write) {
    if (settingAll_)
        return;
    try {
        write(settings::IniFile(settings::setupIniPath()));
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
    }
}

prefs::tsave TForm_Preferences::values() const {
    prefs::tsave v;
    v.afterDone = ComboBox1->currentIndex();
    // With no button checked this is -1, and it is passed on unchanged.
    v.threadMode = grpPriorityItems->checkedId();
    v.simultaneous = simultaneousOfIndex(ComboBox_simultaneous->currentIndex());
    v.snapshotFolder = Edit2->text();
    v.snapshotFormat = ComboBox2->currentIndex();
    v.soundFile = Edit3->text();
    v.sound = Sound_complete->isChecked();
    v.clipAccuracy = Clip_1->isChecked();
    v.autoUpdate = update_check->isChecked();
    v.updateFrequency = ComboBox3->currentIndex();
    return v;
}

// Reads the controls back before writing, so Setup.ini gets what they accepted rather than what
// was asked for. If v.threadMode matches no button, for instance, the priority already checked
// stays and is the one written.
void TForm_Preferences::setValues(const prefs::tsave& v) {
    showValues(v);
    const prefs::tsave shown = values();
    store([&shown](const settings::IniFile& s) { prefs::writePreferences(s, shown); });
}

void TForm_Preferences::showValues(const prefs::tsave& v) {
    {
        // The setters below can raise signals whose handlers end in store. Without the flag, one
        // load could open and write Setup.ini many times and show an error box for each refused
        // write.
        const QScopedValueRollback<bool> together(settingAll_, true);
        ComboBox1->setCurrentIndex(v.afterDone);
        if (QAbstractButton* priority = grpPriorityItems->button(v.threadMode))
            priority->setChecked(true);
        // "Automatic" is last in the list and stored as 0.
        ComboBox_simultaneous->setCurrentIndex(v.simultaneous == 0 ? 4 : v.simultaneous - 1);
        Edit2->setText(v.snapshotFolder);
        ComboBox2->setCurrentIndex(v.snapshotFormat);
        Edit3->setText(v.soundFile);
        Sound_complete->setChecked(v.sound);
        (v.clipAccuracy ? Clip_1 : Clip_2)->setChecked(true);
        update_check->setChecked(v.autoUpdate);
        ComboBox3->setCurrentIndex(v.updateFrequency);
    }
    // A box already checked raises no toggle, so the dependent controls are set here as well.
    Edit3->setEnabled(v.sound);
    YCLButton2->setEnabled(v.sound);
    // This has to come after the setters: checking update_check runs update_checkClick, which
    // enables the list without regard to a system install. Here it is turned off again in that
    // case.
    ComboBox3->setEnabled(v.autoUpdate && !settings::systemInstall());
}

// Whether the number reaches Setup.ini depends on the caller: Edit4's textChanged stores it unless
// settingAll_ is set. Setting the number already shown raises no signal and so writes nothing.
void TForm_Preferences::setCounter(int count) {
    Edit4->setText(QString::number(count));
}

void TForm_Preferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Treating it as an opening would replace saved with values changed since, and
    // Cancel could no longer undo them.
    if (!event->spontaneous())
        FormActivate();
}

void TForm_Preferences::FormActivate() {
    // Taken when the window is opened rather than at every activation: coming back from the folder or sound
    // dialog must not make Cancel forget what was chosen there.
    saved = values();
    // Snapshots count in Setup.ini while the window is closed.
    const QScopedValueRollback<bool> quiet(settingAll_, true);
    // The number has just been read from the file, so the flag keeps textChanged from writing it
    // straight back.
    setCounter(prefs::readSnapshotCount(settings::IniFile(settings::setupIniPath())));
}

// Runs for a click and also when showValues changes the box. In the second case store holds back,
// but the enabling still takes place.
void TForm_Preferences::Sound_completeClick(bool checked) {
    Edit3->setEnabled(checked);
    YCLButton2->setEnabled(checked);
    store([checked](const settings::IniFile& s) { s.writeBool(prefs::Section, prefs::SoundKey, checked); });
}

// In a system install update_check is disabled, so the user cannot set this off; a toggle from
// showValues is corrected there afterwards.
void TForm_Preferences::update_checkClick(bool checked) {
    ComboBox3->setEnabled(checked);
    store([checked](const settings::IniFile& s) { s.writeBool(prefs::Section, prefs::UpdateKey, checked); });
}

void TForm_Preferences::YCLButton1Click() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Please Select Folder...");
    // The folder in use; the one beside the program when it is gone.
    request.startDir = QFileInfo(Edit2->text()).isDir() ? Edit2->text() : settings::defaultSnapshotFolder();
    // An empty result leaves the folder as it was. A new one is stored by Edit2's textChanged and
    // can still be undone by Cancel.
    const QString chosen = platform::askFolder(request, this);
    if (!chosen.isEmpty())
        Edit2->setText(chosen);
}

void TForm_Preferences::bsSkinButton4Click() {
    // fromLocalFile takes the text as a path, so a "#" or "%" in a folder name is not read as URL
    // syntax.
    platform::openForUser(QUrl::fromLocalFile(Edit2->text()));
}

void TForm_Preferences::bsSkinButton1Click() {
    // settingAll_ is down here, so the new text goes on to Setup.ini through textChanged.
    setCounter(0);
}

void TForm_Preferences::YCLButton2Click() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Open");
    const QFileInfo current(Edit3->text());
    // Only the folder has to exist, not the file: if a sound was deleted from a folder that
    // remains, the dialog still starts there. The text is tested for being empty first, since an
    // empty path names no sound folder.
    request.startDir = !Edit3->text().isEmpty() && current.absoluteDir().exists() ? current.absolutePath()
                                                                                  : settings::exeDir();
    request.filters = {QStringLiteral("Wave File (*.wav)")};
    const QString chosen = platform::askOpenFile(request, this);
    if (!chosen.isEmpty())
        Edit3->setText(chosen);
}

void TForm_Preferences::DefaultButtonClick() {
    // saved is not touched, so Cancel can still bring back the values from before.
    setValues(prefs::defaultPreferences());
}

void TForm_Preferences::button_cancelClick() {
    // Showing the old values is not enough, because changes made since the opening are already in
    // Setup.ini; setValues writes the old ones over them.
    setValues(saved);
    // Must be named with its class: a plain reject() would call the override below, which calls
    // this method again without end.
    QDialog::reject();
}

void TForm_Preferences::reject() {
    button_cancelClick();
}
