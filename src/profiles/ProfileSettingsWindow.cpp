/*
 * Shows a modal copy of the main panel's eleven output boxes and lets the user change them for the
 * selected jobs. A change goes to the matching box of the panel, whose change routine writes the
 * jobs at once, so OK only closes the window. Opening it keeps the jobs' values and the panel's
 * contents; Cancel puts both back. When this window has the panel refilled, mirrorPanel copies it
 * here again. boxes(), host_.panel and shown_ share one order, by which a box is matched to its
 * counterpart.
 */
#include "profiles/ProfileSettingsWindow.h"

#include "profiles/Catalogue.h"
#include "profiles/PanelValues.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

#include <QVBoxLayout>
#include <algorithm>

namespace {

QComboBox* combo(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setMinimumWidth(170);
    return box;
}

QLabel* place(QGridLayout* grid, int row, const QString& caption, QComboBox* box) {
    auto* label = new QLabel(caption, box->parentWidget());
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row, 1);
    return label;
}

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // A QDialog makes its push buttons auto-default; switching that off keeps Return in a box from
    // pressing one of them.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TForm_seting::TForm_seting(Host host, QWidget* parent) : QDialog(parent), host_(std::move(host)) {
    setObjectName(QStringLiteral("Form_seting"));
    setWindowTitle(QStringLiteral("Profile settings"));
    // The title bar gets no close button. Escape still closes the dialog, through reject(), so it
    // undoes the visit as Cancel does.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    auto* vg = new QGridLayout(video);
    auto* ag = new QGridLayout(audio);

    Video_size1 = combo("Video_size1", video);
    Video_Encoder = combo("Video_Encoder", video);
    AspectRatio = combo("AspectRatio", video);
    AspectRatio->addItems({QStringLiteral("Auto"), QStringLiteral("4:3"), QStringLiteral("16:9"),
                           QStringLiteral("37:20"), QStringLiteral("47:20")});
    Norm = combo("Norm", video);
    video_quality1 = combo("video_quality1", video);
    Video_FrameRate = combo("Video_FrameRate", video);
    place(vg, 0, QStringLiteral("Resolution:"), Video_size1);
    place(vg, 1, QStringLiteral("Encoder:"), Video_Encoder);
    place(vg, 2, QStringLiteral("Aspect Ratio:"), AspectRatio);
    place(vg, 3, QStringLiteral("Norm:"), Norm)->setVisible(false);
    // Norm stays in boxes() though hidden, so the positions after it keep matching the panel.
    Norm->setVisible(false);
    place(vg, 4, QStringLiteral("Bit Rate:"), video_quality1);
    place(vg, 5, QStringLiteral("Frame Rate:"), Video_FrameRate);

    Channels = combo("Channels", audio);
    Audio_Encoder = combo("Audio_Encoder", audio);
    Audio_Volume = combo("Audio_Volume", audio);
    Audio_Volume->addItems(profiles::volumeItems());
    audio_quality1 = combo("audio_quality1", audio);
    Audio_SampleRate = combo("Audio_SampleRate", audio);
    place(ag, 0, QStringLiteral("Channels:"), Channels);
    place(ag, 1, QStringLiteral("Encoder:"), Audio_Encoder);
    place(ag, 2, QStringLiteral("Volume:"), Audio_Volume);
    place(ag, 3, QStringLiteral("Bit Rate:"), audio_quality1);
    place(ag, 4, QStringLiteral("Sample Rate:"), Audio_SampleRate);
    ag->setRowStretch(5, 1);
    vg->setRowStretch(6, 1);

    groups->addWidget(video);
    groups->addWidget(audio);
    layout->addLayout(groups);

    auto* buttons = new QHBoxLayout;
    bsSkinButton3 = button("bsSkinButton3", QStringLiteral("Save as"), this);
    bsSkinButton1 = button("bsSkinButton1", QStringLiteral("Default"), this);
    Button_OK = button("Button_OK", QStringLiteral("OK"), this);
    bsSkinButton2 = button("bsSkinButton2", QStringLiteral("Cancel"), this);
    buttons->addWidget(bsSkinButton3);
    buttons->addWidget(bsSkinButton1);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(bsSkinButton2);
    layout->addLayout(buttons);

    connect(bsSkinButton3, &QPushButton::clicked, this, &TForm_seting::bsSkinButton3Click);
    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_seting::bsSkinButton1Click);
    connect(Button_OK, &QPushButton::clicked, this, &TForm_seting::Button_OKClick);
    connect(bsSkinButton2, &QPushButton::clicked, this, &TForm_seting::bsSkinButton2Click);
    // Connected last, because filling an empty combo box selects its first item and would run
    // boxChange while the window is still being built.
    const std::array<QComboBox*, 11> mine = boxes();
    for (int i = 0; i < 11; ++i)
        connect(mine[static_cast<size_t>(i)], &QComboBox::currentIndexChanged, this,
                [this, i] { boxChange(i); });
}

// The order is that of host_.panel, not of the screen: the frame rate comes before the video bit
// rate. Changing it here alone would send a choice to the wrong panel box.
std::array<QComboBox*, 11> TForm_seting::boxes() const {
    return {Video_size1,     Video_Encoder,    AspectRatio,   Norm,
            Video_FrameRate, video_quality1,   Audio_Volume,  Audio_Encoder,
            Channels,        Audio_SampleRate, audio_quality1};
}

void TForm_seting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

bool TForm_seting::event(QEvent* event) {
    // Back from the save dialog or a message: the job's profile may have changed since.
    if (event->type() == QEvent::WindowActivate) {
        const TTree* job = host_.job ? host_.job() : nullptr;
        // Only the button is refreshed here. Running FormActivate again would replace the kept
        // values with changed ones, and Cancel could no longer undo them.
        bsSkinButton3->setEnabled(job && job->ProfileIndex <= host_.catalogue->lastBuiltIn());
    }
    return QDialog::event(event);
}

void TForm_seting::FormActivate() {
    // The copy is taken once per opening, so Cancel undoes everything done while the window was open,
    // also what was done before the save dialog was shown. A change of a box reaches every selected job,
    // so each of them is kept, and the panel as it was shown.
    kept_.clear();
    // kept_ holds plain pointers, so the jobs must live as long as the window may still restore
    // them.
    for (TTree* job : host_.jobs ? host_.jobs() : std::vector<TTree*>{})
        kept_.push_back({job, profiles::OutputValues::of(*job), job->EstimatedSize, job->State});
    for (size_t i = 0; i < shown_.size(); ++i) {
        const QComboBox* main = host_.panel[i];
        // The item texts are kept with the index, because an index is only meaningful for the list
        // it was taken from.
        shown_[i].items.clear();
        for (int k = 0; k < main->count(); ++k)
            shown_[i].items << main->itemText(k);
        shown_[i].current = main->currentIndex();
    }
    const TTree* job = host_.job ? host_.job() : nullptr;
    bsSkinButton3->setEnabled(job && job->ProfileIndex <= host_.catalogue->lastBuiltIn());
    mirrorPanel();
}

void TForm_seting::mirrorPanel() {
    const std::array<QComboBox*, 11> mine = boxes();
    for (size_t i = 0; i < mine.size(); ++i) {
        const QComboBox* main = host_.panel[i];
        QComboBox* box = mine[i];
        // Without the blocker, clear() would report index -1 and boxChange would pass that on to
        // the panel, losing the selection about to be copied.
        const QSignalBlocker block(box);
        box->clear();
        for (int k = 0; k < main->count(); ++k)
            box->addItem(main->itemText(k));
        box->setCurrentIndex(main->currentIndex());
    }
}

void TForm_seting::boxChange(int i) {
    QComboBox* main = host_.panel[static_cast<size_t>(i)];
    const int wanted = boxes()[static_cast<size_t>(i)]->currentIndex();
    // The main box runs the panel's change routine, which writes the job.
    if (main->currentIndex() != wanted)
        main->setCurrentIndex(wanted);
}

void TForm_seting::showJob(TTree&) {
    // The main panel shows the job's own values, aspect ratio and volume included; this window mirrors it.
    host_.showJob();
    mirrorPanel();
    host_.jobChanged();
}

void TForm_seting::bsSkinButton1Click() {
    TTree* job = host_.job ? host_.job() : nullptr;
    // Without a job, or when its profile index is not in the catalogue, there is nothing to reset
    // to and the job stays as it is.
    if (!job || !host_.catalogue->isValidIndex(job->ProfileIndex))
        return;
    profiles::resetToProfile(*job, host_.catalogue->at(job->ProfileIndex));
    showJob(*job);
}

void TForm_seting::bsSkinButton2Click() {
    reject();
}

void TForm_seting::reject() {
    // The jobs are restored before the dialog finishes, so code waiting for its result finds the
    // old values.
    undoVisit();
    QDialog::reject();
}

void TForm_seting::undoVisit() {
    // Empty when no job was kept or the visit was already undone; the panel is then left alone as
    // well.
    if (kept_.empty())
        return;
    for (const KeptJob& k : kept_) {
        k.values.restore(*k.job);
        k.job->EstimatedSize = k.estimatedSize;
        k.job->State = k.state;
    }
    kept_.clear();
    // The panel goes back to what it showed, which with several rows selected need not be the first job;
    // quietly, so it writes nothing into the jobs.
    for (size_t i = 0; i < shown_.size(); ++i) {
        QComboBox* main = host_.panel[i];
        const QSignalBlocker block(main);
        main->clear();
        main->addItems(shown_[i].items);
        main->setCurrentIndex(shown_[i].current);
    }
    mirrorPanel();
    host_.jobChanged();
}

// Nothing is left to write: each change reached the jobs when it was made. The kept values stay
// until the next opening clears them.
void TForm_seting::Button_OKClick() {
    accept();
}

// This window stays open meanwhile; its activation afterwards sets the button anew.
void TForm_seting::bsSkinButton3Click() {
    if (host_.saveAs)
        host_.saveAs();
}
