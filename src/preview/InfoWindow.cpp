/*
 * Builds the information dialog and refills it from the shared probe each time the window is
 * activated. The constructor only lays out empty widgets; event() passes an activation to
 * FormActivate, which asks for the previewed file, opens the probe on it and hands the results of
 * infoFields and infoLists to showFields and showLists. The probe stays open while the window
 * shows and is closed in done(), where each way of closing the dialog ends. When there is no file
 * or it cannot be opened, the dialog rejects itself.
 */
#include "preview/InfoWindow.h"

#include "media/Probe.h"
#include "platform/Desktop.h"
#include "preview/InfoFields.h"
#include "settings/FileNames.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace {

// Read-only and not disabled, so the user can still select and copy a value. The parent widget
// owns the result.
QLineEdit* field(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    edit->setMinimumWidth(200);
    return edit;
}

// These lists are only for reading: rows cannot be selected, and without a focus policy the Tab
// key passes them by.
QTreeWidget* list(QWidget* parent, const char* name, const QStringList& columns) {
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QLatin1String(name));
    tree->setColumnCount(int(columns.size()));
    tree->setHeaderLabels(columns);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::NoSelection);
    tree->setFocusPolicy(Qt::NoFocus);
    return tree;
}

void fill(QTreeWidget* tree, const std::vector<QStringList>& rows) {
    // Deletes the rows of the previous activation; without it each return to the window would
    // append the same rows again. The tree then owns the new items added below.
    tree->clear();
    for (const QStringList& row : rows) {
        auto* item = new QTreeWidgetItem(row);
        // A long title or value is cut short in its column; the whole of it shows on hovering.
        for (int c = 0; c < int(row.size()); ++c)
            item->setToolTip(c, row[c]);
        tree->addTopLevelItem(item);
    }
    // Every column but the last as wide as its text; the last takes the rest.
    for (int c = 0; c + 1 < tree->columnCount(); ++c)
        tree->resizeColumnToContents(c);
}

} // namespace

// The probe is held by reference and must outlive the window. Either callback may be empty and is
// tested before use. Both are called at activation and not here, so a window that is kept and
// shown again follows a change of the previewed file or the kept audio track.
TForm_info::TForm_info(media::Probe& probe, std::function<QString()> previewedFile, QWidget* parent,
                       std::function<int()> firstKeptAudio)
    : QDialog(parent), probe_(probe), previewedFile_(std::move(previewedFile)),
      firstKeptAudio_(std::move(firstKeptAudio)) {
    setObjectName(QStringLiteral("Form_info"));
    setWindowTitle(QStringLiteral("Information"));
    setModal(true);

    auto* fileBox = new QGroupBox(QStringLiteral("File"), this);
    auto* fileRows = new QFormLayout(fileBox);
    Edit1 = field(fileBox, "Edit1");
    Edit2 = field(fileBox, "Edit2");
    Edit3 = field(fileBox, "Edit3");
    edit4 = field(fileBox, "edit4");
    edit5 = field(fileBox, "edit5");
    edit6 = field(fileBox, "edit6");
    bsSkinButton1 = new QPushButton(QStringLiteral("Open"), fileBox);
    bsSkinButton1->setObjectName(QStringLiteral("bsSkinButton1"));
    // With auto-default off, Open does not take over the default role when it has the focus, so
    // Enter still means OK.
    bsSkinButton1->setAutoDefault(false);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(edit4, 1);
    folderRow->addWidget(bsSkinButton1);
    fileRows->addRow(QStringLiteral("File Name:"), Edit1);
    fileRows->addRow(QStringLiteral("Duration:"), Edit2);
    fileRows->addRow(QStringLiteral("Bit Rate:"), Edit3);
    fileRows->addRow(QStringLiteral("Location:"), folderRow);
    fileRows->addRow(QStringLiteral("File Size:"), edit5);
    fileRows->addRow(QStringLiteral("Created:"), edit6);

    auto* videoBox = new QGroupBox(QStringLiteral("Video"), this);
    auto* videoRows = new QFormLayout(videoBox);
    edit7 = field(videoBox, "edit7");
    edit8 = field(videoBox, "edit8");
    edit9 = field(videoBox, "edit9");
    videoRows->addRow(QStringLiteral("Video Codec:"), edit7);
    videoRows->addRow(QStringLiteral("Picture Size:"), edit8);
    videoRows->addRow(QStringLiteral("Frame Rate:"), edit9);

    auto* audioBox = new QGroupBox(QStringLiteral("Audio"), this);
    auto* audioRows = new QFormLayout(audioBox);
    edit10 = field(audioBox, "edit10");
    edit11 = field(audioBox, "edit11");
    edit12 = field(audioBox, "edit12");
    edit13 = field(audioBox, "edit13");
    audioRows->addRow(QStringLiteral("Audio Codec:"), edit10);
    audioRows->addRow(QStringLiteral("Audio Bit Rate:"), edit11);
    audioRows->addRow(QStringLiteral("Sample Rate:"), edit12);
    audioRows->addRow(QStringLiteral("Channels:"), edit13);

    Track_tabs = new QTabWidget(this);
    Track_tabs->setObjectName(QStringLiteral("Track_tabs"));
    Track_list = list(Track_tabs, "Track_list",
                      {QStringLiteral("#"), QStringLiteral("Kind"), QStringLiteral("Codec"),
                       QStringLiteral("Language"), QStringLiteral("Title"), QStringLiteral("Details")});
    Chapter_list =
        list(Track_tabs, "Chapter_list",
             {QStringLiteral("#"), QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Title")});
    Tag_list = list(Track_tabs, "Tag_list", {QStringLiteral("Name"), QStringLiteral("Value")});
    Track_tabs->addTab(Track_list, QStringLiteral("Tracks"));
    Track_tabs->addTab(Chapter_list, QStringLiteral("Chapters"));
    Track_tabs->addTab(Tag_list, QStringLiteral("Tags"));
    // Room for a few rows, each of them whole on most files; more scroll.
    Track_tabs->setMinimumSize(560, 120);

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);
    bsSkinButton2 = new QPushButton(QStringLiteral("Cancel"), this);
    bsSkinButton2->setObjectName(QStringLiteral("bsSkinButton2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    buttons->addWidget(bsSkinButton2);

    // The file beside its streams, so that the window is wider than tall and fits a small screen.
    auto* streams = new QVBoxLayout;
    streams->addWidget(videoBox);
    streams->addWidget(audioBox);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(fileBox, 1);
    boxes->addLayout(streams, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(boxes);
    // Only the tabs have a stretch factor here, so extra height goes to the lists while the boxes
    // and buttons keep theirs.
    layout->addWidget(Track_tabs, 1);
    layout->addLayout(buttons);

    connect(bsSkinButton1, &QPushButton::clicked, this, &TForm_info::bsSkinButton1Click);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bsSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
}

bool TForm_info::event(QEvent* e) {
    // The base class handles the event first, and its answer is kept, because FormActivate may
    // process further events or close the dialog before this returns.
    const bool handled = QDialog::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}

void TForm_info::FormActivate() {
    // Processing events below may activate the window again; one filling at a time.
    if (filling_)
        return;
    // The flag covers only the event processing. An activation that arrives during it returns at
    // once, and this outer call then does the filling; since it asks for the file name after the
    // events have run, it shows the file that is current by then.
    filling_ = true;
    QCoreApplication::processEvents();
    filling_ = false;
    // Closed while the events ran: nothing to fill, and the probe must stay closed.
    if (!isVisible())
        return;
    const QString file = previewedFile_ ? previewedFile_() : QString();
    // The probe is not closed between activations, so this may open it while it still holds the
    // file of the last one. On failure reject() leads to done(), which closes the probe a second
    // time, so Close must accept a probe that is already closed.
    if (file.isEmpty() || !probe_.Open(settings::fileNameStd(file))) {
        probe_.Close();
        reject();
        return;
    }
    // Asked only after the probe has opened, so the callback does not run for a file that cannot
    // be shown.
    const int audio = firstKeptAudio_ ? firstKeptAudio_() : preview::FirstAudioTrack;
    showFields(preview::infoFields(probe_, audio));
    showLists(preview::infoLists(probe_));
}

void TForm_info::showLists(const preview::InfoLists& lists) {
    fill(Track_list, lists.tracks);
    fill(Chapter_list, lists.chapters);
    fill(Tag_list, lists.tags);
}

void TForm_info::showFields(const preview::InfoFields& f) {
    // The table ties each edit to its value, and a new field needs a row here to be shown. It
    // holds pointers into `f`, which is enough because they are used only within this call.
    const std::pair<QLineEdit*, const QString*> rows[] = {
        {Edit1, &f.fileName},  {Edit2, &f.duration},    {Edit3, &f.bitRate},       {edit4, &f.folder},
        {edit5, &f.fileSize},  {edit6, &f.created},     {edit7, &f.videoCodec},    {edit8, &f.pictureSize},
        {edit9, &f.frameRate}, {edit10, &f.audioCodec}, {edit11, &f.audioBitRate}, {edit12, &f.sampleRate},
        {edit13, &f.channels}};
    for (const auto& [edit, text] : rows) {
        edit->setText(*text);
        // Long paths show their start, as a user reads them.
        edit->setCursorPosition(0);
    }
}

void TForm_info::bsSkinButton1Click() {
    // The field is empty until a file has been read, and also when the path in the probe's text
    // has no slash; the button then does nothing.
    if (!edit4->text().isEmpty())
        platform::openForUser(QUrl::fromLocalFile(edit4->text()));
}

void TForm_info::done(int result) {
    // OK, Cancel, Escape and the title bar's close button all come through here, since QDialog's
    // accept and reject call done(). Closing the probe before the base class runs means that
    // whatever is connected to finished, accepted or rejected already finds it closed.
    probe_.Close();
    QDialog::done(result);
}
