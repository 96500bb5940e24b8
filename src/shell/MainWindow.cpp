#include "shell/MainWindow.h"

#include "editing/ClipWindow.h"
#include "editing/CropWindow.h"
#include "editing/EditRows.h"
#include "editing/EffectHook.h"
#include "editing/EffectWindow.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/FolderScan.h"
#include "jobs/JobListKeeper.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/TrackRules.h"
#include "media/Converter.h"
#include "media/LibraryCheck.h"
#include "media/Probe.h"
#include "merge/MergeLists.h"
#include "merge/MergeWindow.h"
#include "platform/Desktop.h"
#include "platform/FileDialogs.h"
#include "platform/MessageBox.h"
#include "platform/ScreenFit.h"
#include "platform/Tray.h"
#include "prefs/AboutWindow.h"
#include "prefs/PreferencesWindow.h"
#include "prefs/UpdateCheck.h"
#include "prefs/VendorSettings.h"
#include "preview/PreviewPlayer.h"
#include "preview/Snapshot.h"
#include "preview/SoundControls.h"
#include "preview/VideoPanel.h"
#include "profiles/FormatDatReader.h"
#include "profiles/PanelValues.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfileMenuModel.h"
#include "profiles/ProfileSettingsWindow.h"
#include "profiles/SaveProfileWindow.h"
#include "profiles/UserProfiles.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "settings/OutputFolder.h"
#include "shell/DayCounter.h"
#include "shell/QuorvelApplication.h"
#include "tracks/TrackRows.h"
#include "tracks/TracksCommand.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

const QString TForm1::RequiredFilesMissing = QStringLiteral("Can not find required files, please reinstall!");

namespace {

const QString ErrorId01 = QStringLiteral("                    Error ID=01                    ");
const QString MergeError = QStringLiteral("          Merge Error!          ");
const QString KeptListQuestion =
    QStringLiteral("Quorvel did not end properly last time. Restore the job list it had?");

// Lets pending window events run during a long loop, but at most every 50 ms: the window stays responsive
// without repainting the growing list after every file, which would cost more than probing the file.
// `beforeEvents` brings the window up to date first.
class EventPump {
public:
    explicit EventPump(std::function<void()> beforeEvents) : beforeEvents_(std::move(beforeEvents)) {}
    void run() {
        if (timer_.isValid() && timer_.elapsed() < 50)
            return;
        beforeEvents_();
        QCoreApplication::processEvents();
        timer_.start();
    }

private:
    std::function<void()> beforeEvents_;
    QElapsedTimer timer_;
};

// "the output folder /x does not exist" as a sentence of its own.
QString sentence(const QString& text) {
    return text.isEmpty() ? text : text.front().toUpper() + text.mid(1) + QLatin1Char('.');
}

// The encoders and muxers that the profile catalogue's conversions are built from.
media::LibraryRequirements catalogueNeeds() {
    return {{"libx264", "aac", "libmp3lame", "mpeg4", "libxvid", "wmv2", "wmav2", "mpeg1video", "mpeg2video",
             "flv", "h263", "rv10", "rv20", "ac3", "flac", "mp2"},
            {"mp4", "avi", "asf",    "psp", "matroska", "mov",  "flv", "mpeg", "vob",  "rm",   "3gp", "3g2",
             "ogg", "dv",  "mpegts", "swf", "mp3",      "ipod", "ac3", "wav",  "flac", "aiff", "mp2"}};
}

QToolButton* pictureButton(const char* name, const QString& picture, const QString& text, QSize iconSize,
                           QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon(picture));
    b->setIconSize(iconSize);
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* textButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setMinimumWidth(72);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

QComboBox* combo(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(150);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));
    buildMenus();
    buildControls();
    // As large as the controls want, and no larger than the screen.
    platform::resizeWithinScreen(this, QSize(940, 660).expandedTo(sizeHint()));
    FormCreate();
}

TForm1::~TForm1() {
    // Ending properly: the next start has nothing to restore.
    if (keeper_)
        keeper_->discard();
    // The player draws into Panel1 from its own threads: it ends before the pane goes.
    delete FFPlayer;
    FFPlayer = nullptr;
    // The run holds the converter's handlers; both go before the converter itself.
    delete Form_Convert;
    delete run_;
    delete TrayPopupMenu2;
}

QAction* TForm1::addItem(QMenu* menu, const char* name, const QString& caption, bool enabled) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    return a;
}

void TForm1::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* addFiles = addItem(file, "N1231", QStringLiteral("Add Files"), true);
    addFiles->setShortcut(QKeySequence::Open);
    connect(addFiles, &QAction::triggered, this, &TForm1::AddFiles);
    connect(addItem(file, "N34531", QStringLiteral("Add Folder"), true), &QAction::triggered, this,
            &TForm1::AddFolder);
    connect(addItem(file, "Information1", QStringLiteral("Information"), false), &QAction::triggered, this,
            &TForm1::Information1Click);
    file->addSeparator();
    connect(addItem(file, "N5671", QStringLiteral("Preferences..."), true), &QAction::triggered, this,
            &TForm1::N5671Click);
    connect(addItem(file, "Saveprofileas1", QStringLiteral("Save profile as..."), false), &QAction::triggered,
            this, &TForm1::SaveProfileAs);
    file->addSeparator();
    QAction* exit = addItem(file, "Exit1", QStringLiteral("Exit"), true);
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* remove = addItem(edit, "Remove2", QStringLiteral("Remove"), false);
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, [this] {
        if (YCLButton_remove->isEnabled())
            RemoveSelected();
    });
    connect(addItem(edit, "Clear1", QStringLiteral("Clear"), false), &QAction::triggered, this,
            &TForm1::ClearJobs);
    QAction* selectAll = addItem(edit, "SelectAll1", QStringLiteral("Select All"), false);
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, this, [this] { Tree1->selectAll(); });
    edit->addSeparator();
    connect(addItem(edit, "ProfileSettings1", QStringLiteral("Profile Settings"), false), &QAction::triggered,
            this, [this] {
                if (Button_set->isEnabled())
                    Button_setClick();
            });
    edit->addSeparator();
    connect(addItem(edit, "Tracks1", QStringLiteral("Tracks..."), false), &QAction::triggered, this,
            &TForm1::TracksClick);
    edit->addSeparator();
    connect(addItem(edit, "CheckAll1", QStringLiteral("Check All"), false), &QAction::triggered, this,
            [this] { CheckAll(true); });
    connect(addItem(edit, "UncheckAll1", QStringLiteral("Uncheck All"), false), &QAction::triggered, this,
            [this] { CheckAll(false); });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    connect(addItem(tools, "casdf1", QStringLiteral("Add Profile"), false), &QAction::triggered, this,
            [this] { popupProfileMenu(330, false); });
    tools->addSeparator();
    connect(addItem(tools, "Merge1", QStringLiteral("Merge"), false), &QAction::triggered, this, [this] {
        if (button_merge->isEnabled())
            button_mergeClick();
    });
    connect(addItem(tools, "Clip1", QStringLiteral("Clip"), false), &QAction::triggered, this, [this] {
        if (button_clip->isEnabled())
            button_clipClick();
    });
    connect(addItem(tools, "Crop1", QStringLiteral("Crop"), false), &QAction::triggered, this, [this] {
        if (Button_Crop->isEnabled())
            Button_CropClick();
    });
    connect(addItem(tools, "Effects1", QStringLiteral("Effects"), false), &QAction::triggered, this, [this] {
        if (button_effect->isEnabled())
            button_effectClick();
    });

    QMenu* actions = menuBar()->addMenu(QStringLiteral("&Actions"));
    connect(addItem(actions, "StartConversion1", QStringLiteral("Start Conversion"), false),
            &QAction::triggered, this, [this] {
                if (YCLButton_RUN->isEnabled())
                    StartRun();
            });
    QMenu* afterDone = actions->addMenu(QStringLiteral("After Done"));
    afterDone->setObjectName(QStringLiteral("AfterDone1"));
    afterDoneGroup_ = new QActionGroup(this);
    afterDoneGroup_->setExclusive(true);
    const char* names[] = {
        "NoActions1",       "Exit3",    "OpenDestinationFolder1", "ExitandOpenDestinaltionFolder1",
        "RestartComputer1", "ShutDown1"};
    const QString captions[] = {QStringLiteral("No Action"),
                                QStringLiteral("Exit"),
                                QStringLiteral("Open Destination Folder"),
                                QStringLiteral("Exit and Open Destination Folder"),
                                QStringLiteral("Restart Computer"),
                                QStringLiteral("Shut Down")};
    for (int i = 0; i < 6; ++i) {
        QAction* a = addItem(afterDone, names[i], captions[i], true);
        a->setCheckable(true);
        a->setChecked(i == 0);
        a->setData(i);
        afterDoneGroup_->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { setAfterDoneChoice(i); });
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    // The addresses are settings, read when used; one that is no web or mail address opens nothing.
    const auto openAddress = [](const QUrl& url) {
        if (!url.isEmpty())
            platform::openForUser(url);
    };
    connect(addItem(help, "HomePage1", QStringLiteral("Home Page"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::webPageAddress(prefs::readVendorSettings().homePage)); });
    connect(addItem(help, "ProductPage1", QStringLiteral("Product Page"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::webPageAddress(prefs::readVendorSettings().productPage)); });
    connect(addItem(help, "Help2", QStringLiteral("Help"), true), &QAction::triggered, this, [] {
        platform::openForUser(QUrl::fromLocalFile(settings::exeDir() + QStringLiteral("help/index.html")));
    });
    connect(addItem(help, "Email1", QStringLiteral("Email"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::mailAddress(prefs::readVendorSettings().email)); });
    help->addSeparator();
    connect(addItem(help, "About1", QStringLiteral("About"), true), &QAction::triggered, this,
            &TForm1::About1Click);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    connect(addItem(TreePopupMenu, "ChangeProfile1", QStringLiteral("Change Profile"), false),
            &QAction::triggered, this, [this] { popupProfileMenu(330, false); });
    connect(addItem(TreePopupMenu, "Effect1", QStringLiteral("Add Effect"), false), &QAction::triggered, this,
            [this] {
                if (button_effect->isEnabled())
                    button_effectClick();
            });
    connect(addItem(TreePopupMenu, "AddClip1", QStringLiteral("Add Clip"), false), &QAction::triggered, this,
            [this] {
                if (button_clip->isEnabled())
                    button_clipClick();
            });
    connect(addItem(TreePopupMenu, "AddCrop1", QStringLiteral("Add Crop"), false), &QAction::triggered, this,
            [this] {
                if (Button_Crop->isEnabled())
                    Button_CropClick();
            });
    connect(addItem(TreePopupMenu, "Tracks2", QStringLiteral("Tracks..."), false), &QAction::triggered, this,
            &TForm1::TracksClick);
    TreePopupMenu->addSeparator();
    connect(addItem(TreePopupMenu, "Remove1", QStringLiteral("Remove"), false), &QAction::triggered, this,
            &TForm1::RemoveSelected);
    connect(addItem(TreePopupMenu, "Clear2", QStringLiteral("Clear"), false), &QAction::triggered, this,
            &TForm1::ClearJobs);
    connect(addItem(TreePopupMenu, "CheckAll2", QStringLiteral("Check All"), false), &QAction::triggered,
            this, [this] { CheckAll(true); });
    connect(addItem(TreePopupMenu, "UncheckAll2", QStringLiteral("Uncheck All"), false), &QAction::triggered,
            this, [this] { CheckAll(false); });
    TreePopupMenu->addSeparator();
    connect(addItem(TreePopupMenu, "INFO1", QStringLiteral("Information"), false), &QAction::triggered, this,
            &TForm1::Information1Click);

    // A window of its own: the main window is disabled during a run, and would disable it with itself.
    TrayPopupMenu2 = new QMenu;
    TrayPopupMenu2->setObjectName(QStringLiteral("TrayPopupMenu2"));
    connect(addItem(TrayPopupMenu2, "OpenWindow1", QStringLiteral("Open Window"), true), &QAction::triggered,
            this, &TForm1::restoreFromTray);
    QAction* pause = addItem(TrayPopupMenu2, "Pause1", QStringLiteral("Pause"), false);
    connect(pause, &QAction::triggered, this, [this] {
        // The conversion window's button does the work, so both always agree.
        if (Form_Convert && (Form_Convert->Button_SP->text() == QLatin1String("Pause") ||
                             Form_Convert->Button_SP->text() == QLatin1String("Resume")))
            Form_Convert->Button_SPClick();
    });
    connect(addItem(TrayPopupMenu2, "Exit2", QStringLiteral("Exit"), true), &QAction::triggered, this,
            &TForm1::Exit2Click);

    tray_ = platform::makeTray();
    TrayIcon1 = tray_.get();
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // A menu opened by a left click would take the second click of a double click, so the left button
    // brings the windows back and the other buttons open the menu.
    connect(TrayIcon1, &platform::Tray::clicked, this, [this](const QPoint& at, bool primary) {
        if (primary)
            restoreFromTray();
        else
            TrayPopupMenu2->popup(at);
    });
    connect(TrayIcon1, &platform::Tray::doubleClicked, this, &TForm1::restoreFromTray);

    Timer_close = new QTimer(this);
    Timer_close->setObjectName(QStringLiteral("Timer_close"));
    Timer_close->setInterval(1000);
    Timer_close->setSingleShot(true);
    connect(Timer_close, &QTimer::timeout, this, &QWidget::close);
}

void TForm1::buildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(10, 8, 10, 8);
    outer->setSpacing(8);

    // On a screen too small for them the commands, the list, the preview and the parameters scroll; the
    // profile, the output folder and Convert below stay in view.
    auto* scroll = new platform::ScrollPage(central);
    scroll->setObjectName(QStringLiteral("MainScroll"));
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("MainPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(8);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    // Command row above the job list.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(4);
    YCLButton_ADD1 = pictureButton("YCLButton_ADD1", QStringLiteral(":/images/btn_add.png"),
                                   QStringLiteral("Add Files"), {24, 24}, page);
    YCLButton_ADD1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_remove = pictureButton("YCLButton_remove", QStringLiteral(":/images/btn_remove.png"),
                                     QStringLiteral("Remove"), {24, 24}, page);
    YCLButton_remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_remove->setEnabled(false);
    button_clip = textButton("button_clip", QStringLiteral("Clip"), page);
    Button_Crop = textButton("Button_Crop", QStringLiteral("Crop"), page);
    button_effect = textButton("button_effect", QStringLiteral("Effect"), page);
    button_merge = textButton("button_merge", QStringLiteral("Merge"), page);
    Button_set = textButton("Button_set", QStringLiteral("Advanced"), page);
    Button_set->setVisible(false);
    Button_set->setEnabled(false);
    connect(Button_set, &QToolButton::clicked, this, &TForm1::Button_setClick);
    connect(button_clip, &QToolButton::clicked, this, &TForm1::button_clipClick);
    connect(Button_Crop, &QToolButton::clicked, this, &TForm1::Button_CropClick);
    connect(button_effect, &QToolButton::clicked, this, &TForm1::button_effectClick);
    connect(button_merge, &QToolButton::clicked, this, &TForm1::button_mergeClick);
    commands->addWidget(YCLButton_ADD1);
    commands->addWidget(YCLButton_remove);
    commands->addSpacing(16);
    for (QToolButton* b : {button_clip, Button_Crop, button_effect, button_merge}) {
        b->setEnabled(false);
        commands->addWidget(b);
    }
    commands->addWidget(Button_set);
    commands->addStretch(1);
    pageLayout->addLayout(commands);

    // Job list with the preview pane beside it.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* listArea = new QWidget(page);
    auto* listLayout = new QGridLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Tree1 = new QTreeView(listArea);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    jobTree_ = new JobTree(this);
    jobTree_->setIcons(
        {QIcon(QStringLiteral(":/images/job_0.png")), QIcon(QStringLiteral(":/images/job_1.png"))},
        {QIcon(QStringLiteral(":/images/state_0.png")), QIcon(QStringLiteral(":/images/state_1.png")),
         QIcon(QStringLiteral(":/images/state_2.png")), QIcon(QStringLiteral(":/images/state_3.png")),
         QIcon(QStringLiteral(":/images/state_4.png")), QIcon(QStringLiteral(":/images/state_5.png")),
         QIcon(QStringLiteral(":/images/state_6.png"))});
    Tree1->setModel(jobTree_);
    // Feature and detail rows have their text alone: it may use the whole width of the list.
    connect(jobTree_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                for (int row = first; row <= last; ++row) {
                    const JobNode* node = jobTree_->nodeAt(jobTree_->index(row, 0, parent));
                    if (node && (node->isFeatureRow() || node->level() >= 2))
                        Tree1->setFirstColumnSpanned(row, parent, true);
                }
            });
    Tree1->setAcceptDrops(true);
    Tree1->setDragDropMode(QAbstractItemView::DropOnly);
    Tree1->setDropIndicatorShown(false);
    Tree1->setAllColumnsShowFocus(true);
    // Every row is one line of text beside an icon; the view need not measure each row.
    Tree1->setUniformRowHeights(true);
    connect(jobTree_, &JobTree::pathsDropped, this, &TForm1::addPaths);
    connect(Tree1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        Tree1Change();
        updateCommands();
    });
    connect(Tree1, &QWidget::customContextMenuRequested, this, &TForm1::showTreePopup);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(jobTree_, signal, this, &TForm1::updateCommands);
    connect(jobTree_, &QAbstractItemModel::modelReset, this, &TForm1::updateCommands);
    connect(jobTree_, &QAbstractItemModel::dataChanged, this, &TForm1::updateCommands);
    Tree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree1->setRootIsDecorated(true);
    Tree1->setAlternatingRowColors(true);
    Tree1->setExpandsOnDoubleClick(true);
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->header()->setSectionsMovable(true);
    Tree1->header()->setStretchLastSection(true);
    Tree1->setColumnWidth(0, 180);
    Tree1->setColumnWidth(1, 60);
    Tree1->setColumnWidth(2, 80);
    Tree1->setColumnWidth(3, 140);
    Tree1->setColumnWidth(4, 100);
    Tree1->setMinimumSize(560, 300);
    listLayout->addWidget(Tree1, 0, 0);

    // Shown over the empty job list until the first file is added.
    MAIN_LOGO = new QWidget(listArea);
    MAIN_LOGO->setObjectName(QStringLiteral("MAIN_LOGO"));
    auto* logoLayout = new QVBoxLayout(MAIN_LOGO);
    YCLButton_add = pictureButton("YCLButton_add", QStringLiteral(":/images/main_logo.png"),
                                  QStringLiteral("Add Files"), {360, 200}, MAIN_LOGO);
    logoLayout->addWidget(YCLButton_add, 0, Qt::AlignCenter);
    listLayout->addWidget(MAIN_LOGO, 0, 0, Qt::AlignCenter);
    connect(YCLButton_add, &QToolButton::clicked, this, &TForm1::AddFiles);
    connect(YCLButton_ADD1, &QToolButton::clicked, this, &TForm1::AddFiles);
    connect(YCLButton_remove, &QToolButton::clicked, this, &TForm1::RemoveSelected);

    // Why files were not added and checked jobs were skipped: the status bar names them, the Log button shows
    // the reasons here.
    mmoLog = new QPlainTextEdit(listArea);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    mmoLog->setMaximumHeight(110);
    mmoLog->setVisible(false);
    listLayout->addWidget(mmoLog, 1, 0);

    middle->addWidget(listArea, 1);
    middle->addWidget(buildPreviewPane(), 0, Qt::AlignTop);
    pageLayout->addLayout(middle, 1);

    pageLayout->addWidget(buildParameterPanel());

    // Profile bar, output folder and the RUN button.
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(8);
    bottom->setVerticalSpacing(6);
    auto* profileLabel = new QLabel(QStringLiteral("Output Profile:"), central);
    profileLabel->setObjectName(QStringLiteral("Label_profile"));
    profile_bar = new profiles::ProfileBar(central);
    connect(profile_bar, &profiles::ProfileBar::pressed, this, &TForm1::profile_barPressed);
    PROMenu = new profiles::ProfileMenu(catalogue_, this);
    connect(PROMenu, &profiles::ProfileMenu::chosen, this, &TForm1::PROMENUClick);
    connect(this, &TForm1::userProfilesChanged, this, &TForm1::relistUserProfiles);
    connect(PROMenu, &profiles::ProfileMenu::renameRequested, this, &TForm1::renameUserProfile);
    connect(PROMenu, &profiles::ProfileMenu::deleteRequested, this, &TForm1::deleteUserProfile);
    // The menu takes the mouse, so the bar never sees the button come up.
    connect(PROMenu, &QMenu::aboutToHide, profile_bar,
            [this] { profile_bar->setLook(profiles::ProfileBar::Look::Normal); });
    auto* folderLabel = new QLabel(QStringLiteral("Outpur Folder:"), central);
    folderLabel->setObjectName(QStringLiteral("Label_output"));
    video_name1 = new QLineEdit(central);
    video_name1->setObjectName(QStringLiteral("video_name1"));
    video_name1->setReadOnly(true);
    video_name1->setFixedWidth(488 - 28);
    YCLButton5 = pictureButton("YCLButton5", QStringLiteral(":/images/btn_folder.png"),
                               QStringLiteral("Choose the output folder"), {20, 20}, central);
    connect(YCLButton5, &QToolButton::clicked, this, &TForm1::YCLButton5Click);
    bsSkinButton1 = textButton("bsSkinButton1", QStringLiteral("Open"), central);
    bsSkinButton1->setToolTip(QStringLiteral("Show the last converted file, or the output folder"));
    connect(bsSkinButton1, &QToolButton::clicked, this, &TForm1::bsSkinButton1Click);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(4);
    folderRow->addWidget(video_name1);
    folderRow->addWidget(YCLButton5);
    folderRow->addWidget(bsSkinButton1);
    folderRow->addStretch(1);

    YCLButton_RUN = pictureButton("YCLButton_RUN", QStringLiteral(":/images/btn_run.png"),
                                  QStringLiteral("Start Conversion"), {120, 48}, central);
    YCLButton_RUN->setEnabled(false);
    connect(YCLButton_RUN, &QToolButton::clicked, this, &TForm1::StartRun);

    bottom->addWidget(profileLabel, 0, 0, Qt::AlignRight);
    bottom->addWidget(profile_bar, 0, 1, Qt::AlignLeft);
    bottom->addWidget(folderLabel, 1, 0, Qt::AlignRight);
    bottom->addLayout(folderRow, 1, 1);
    bottom->setColumnStretch(2, 1);
    bottom->addWidget(YCLButton_RUN, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(bottom);

    statusBar()->setSizeGripEnabled(true);
    LogButton = new QToolButton(statusBar());
    LogButton->setObjectName(QStringLiteral("LogButton"));
    LogButton->setText(QStringLiteral("Log"));
    LogButton->setToolTip(QStringLiteral("Show why files were not added or jobs were skipped"));
    LogButton->setCheckable(true);
    LogButton->setAutoRaise(true);
    connect(LogButton, &QToolButton::toggled, mmoLog, &QWidget::setVisible);
    statusBar()->addPermanentWidget(LogButton);
}

QWidget* TForm1::buildPreviewPane() {
    auto* pane = new QGroupBox(QStringLiteral("Preview"), this);
    pane->setObjectName(QStringLiteral("PreviewPane"));
    auto* v = new QVBoxLayout(pane);
    v->setSpacing(6);

    Panel1 = new preview::VideoPanel(pane);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("display"));
    Panel1->setFixedSize(280, 209);
    v->addWidget(Panel1, 0, Qt::AlignHCenter);

    bsSkinSlider2 = new QSlider(Qt::Horizontal, pane);
    bsSkinSlider2->setObjectName(QStringLiteral("bsSkinSlider2"));
    bsSkinSlider2->setRange(0, 270);
    bsSkinSlider2->setSingleStep(1);
    bsSkinSlider2->setEnabled(false);
    PLAY_BAR = new QWidget(bsSkinSlider2);
    PLAY_BAR->setObjectName(QStringLiteral("PLAY_BAR"));
    PLAY_BAR->setGeometry(4, 8, 1, 5);
    PLAY_BAR->setAutoFillBackground(true);
    QPalette played = PLAY_BAR->palette();
    played.setColor(QPalette::Window, QColor(40, 118, 212));
    PLAY_BAR->setPalette(played);
    v->addWidget(bsSkinSlider2);

    auto* times = new QHBoxLayout;
    Label8 = new QLabel(QStringLiteral("00:00:00.000"), pane);
    Label8->setObjectName(QStringLiteral("Label8"));
    Label9 = new QLabel(QStringLiteral("/"), pane);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label7 = new QLabel(QStringLiteral("00:00:00.000"), pane);
    Label7->setObjectName(QStringLiteral("Label7"));
    times->addStretch(1);
    times->addWidget(Label8);
    times->addWidget(Label9);
    times->addWidget(Label7);
    times->addStretch(1);
    v->addLayout(times);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    YCLButton_play = pictureButton("YCLButton_play", QStringLiteral(":/images/btn_play.png"),
                                   QStringLiteral("Play"), {24, 24}, pane);
    YCLButton_pause = pictureButton("YCLButton_pause", QStringLiteral(":/images/btn_pause.png"),
                                    QStringLiteral("Pause"), {24, 24}, pane);
    YCLButton_stop = pictureButton("YCLButton_stop", QStringLiteral(":/images/btn_stop.png"),
                                   QStringLiteral("Stop"), {24, 24}, pane);
    YCLButton_shot = pictureButton("YCLButton_shot", QStringLiteral(":/images/btn_shot.png"),
                                   QStringLiteral("Snapshot"), {24, 24}, pane);
    YCLButton_open = pictureButton("YCLButton_open", QStringLiteral(":/images/btn_open.png"),
                                   QStringLiteral("Open the snapshot folder"), {24, 24}, pane);
    connect(YCLButton_open, &QToolButton::clicked, this, &TForm1::YCLButton_openClick);
    for (QToolButton* b : {YCLButton_play, YCLButton_pause, YCLButton_stop, YCLButton_shot}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addWidget(YCLButton_open);
    buttons->addStretch(1);

    const preview::SoundToggle sound =
        preview::makeSoundToggle(pane, [this](bool muted) { FFPlayer->player().SetMute(muted); });
    SOUND_ON = sound.on;
    SOUND_OFF = sound.off;
    buttons->addWidget(SOUND_ON);
    buttons->addWidget(SOUND_OFF);
    SOUND_VOL = preview::makeVolumeBar(pane);
    SOUND_VOL->setFixedWidth(70);
    buttons->addWidget(SOUND_VOL);
    v->addLayout(buttons);
    return pane;
}

QWidget* TForm1::buildParameterPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("ParameterPanel"));
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);

    auto* video = new QGroupBox(QStringLiteral("Video"), panel);
    auto* vg = new QGridLayout(video);
    auto* audio = new QGroupBox(QStringLiteral("Audio"), panel);
    auto* ag = new QGridLayout(audio);

    auto place = [](QGridLayout* g, int row, int col, const QString& label, QComboBox* box) {
        auto* l = new QLabel(label);
        l->setBuddy(box);
        g->addWidget(l, row, col * 2, Qt::AlignRight);
        g->addWidget(box, row, col * 2 + 1);
        return l;
    };
    Video_size = combo("Video_size", video);
    Video_Encoder = combo("Video_Encoder", video);
    AspectRatio = combo("AspectRatio", video);
    AspectRatio->addItems(profiles::aspectItems());
    Norm = combo("Norm", video);
    Video_FrameRate = combo("Video_FrameRate", video);
    video_quality = combo("video_quality", video);
    place(vg, 0, 0, QStringLiteral("Resolution:"), Video_size);
    place(vg, 0, 1, QStringLiteral("Encoder:"), Video_Encoder);
    place(vg, 1, 0, QStringLiteral("Aspect Ratio:"), AspectRatio);
    place(vg, 1, 1, QStringLiteral("Frame Rate:"), Video_FrameRate);
    place(vg, 2, 0, QStringLiteral("Video Bit Rate:"), video_quality);
    QLabel* normLabel = place(vg, 2, 1, QStringLiteral("Norm:"), Norm);
    normLabel->setVisible(false);
    Norm->setVisible(false);

    Audio_Volume = combo("Audio_Volume", audio);
    Audio_Volume->addItems(profiles::volumeItems());
    // Wide enough for its longest choice, "Keep original volume", in whatever font and style: the layout
    // then keeps the width the box asks for rather than a fixed minimum.
    Audio_Volume->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Audio_Volume->setMinimumWidth(0);
    Audio_Encoder = combo("Audio_Encoder", audio);
    Channels = combo("Channels", audio);
    Audio_SampleRate = combo("Audio_SampleRate", audio);
    audio_quality = combo("audio_quality", audio);
    place(ag, 0, 0, QStringLiteral("Volume:"), Audio_Volume);
    place(ag, 0, 1, QStringLiteral("Encoder:"), Audio_Encoder);
    place(ag, 1, 0, QStringLiteral("Channels:"), Channels);
    place(ag, 1, 1, QStringLiteral("Sample Rate:"), Audio_SampleRate);
    place(ag, 2, 0, QStringLiteral("Bit Rate:"), audio_quality);

    for (QComboBox* box : {Video_size, Video_Encoder, AspectRatio, Norm, Video_FrameRate, video_quality,
                           Audio_Volume, Audio_Encoder, Channels, Audio_SampleRate, audio_quality})
        connect(box, &QComboBox::currentTextChanged, this, [this, box] { Video_sizeChange(box); });

    h->addWidget(video, 3);
    h->addWidget(audio, 2);
    return panel;
}

void TForm1::centreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The free area, and never above or left of it: the title bar must stay in reach.
    const QRect s = screen->availableGeometry();
    const QSize frame = frameGeometry().size();
    move(s.x() + std::max(0, s.width() / 2 - frame.width() / 2),
         s.y() + std::max(0, s.height() / 2 - frame.height() / 2));
}

void TForm1::failStartup() {
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, RequiredFilesMissing, this);
    QuorvelApplication::requestTerminate();
    created_ = false;
}

void TForm1::FormCreate() {
    centreOnScreen();
    NextJobID = 0;
    probe_ = std::make_unique<media::Probe>();
    FFPlayer = new preview::PreviewPlayer(this);
    connectPreview();
    Form_clip = new TForm_clip(*FFPlayer, this);
    Form_crop = new TForm_crop(this);
    Form_effect = new TForm_effect(*probe_, this);
    FFVCL = std::make_unique<media::Converter>();
    run_ = new jobs::ConversionRun(*jobTree_, *FFVCL, this);
    FFVCL->SetOnCustomHook([this](media::CustomHookInfo& info) {
        editing::FFVCLCustomHook(info, run_->Tag, *jobTree_, *FFVCL, *probe_);
    });
    Form_Convert = new TForm_Convert(*FFVCL, *run_, this);
    Form_Convert->onBackground = [this] { return minimiseToTray(); };
    Form_Convert->onPauseCaption = [this](const QString& caption, bool enabled) {
        QAction* pause = action("Pause1");
        pause->setText(caption);
        pause->setEnabled(enabled);
    };
    Form_Convert->onTray = [this](int image, const QString& hint) {
        TrayIcon1->setImage(image);
        TrayIcon1->setHint(hint);
    };
    Form_Convert->onQueueFinished = [this] {
        updateCommands();
        runAfterDone();
        if (onQueueFinished)
            onQueueFinished();
    };

    // The pieces of merged jobs are joined from a timer tick, once the converter has left its working state.
    Timer_merge = new QTimer(this);
    Timer_merge->setObjectName(QStringLiteral("Timer_merge"));
    Timer_merge->setInterval(500);
    connect(Timer_merge, &QTimer::timeout, this, &TForm1::Timer_mergeTimer);
    connect(run_, &jobs::ConversionRun::joinDue, Timer_merge, qOverload<>(&QTimer::start));

    Form_SavePro = new TForm_SavePro(catalogue_, this);
    TForm_seting::Host host;
    host.catalogue = &catalogue_;
    host.panel = {Video_size,      Video_Encoder,    AspectRatio,  Norm,
                  Video_FrameRate, video_quality,    Audio_Volume, Audio_Encoder,
                  Channels,        Audio_SampleRate, audio_quality};
    host.job = [this]() -> TTree* {
        const std::vector<JobNode*> selected = selectedNodes();
        return selected.empty() ? nullptr : &selected.front()->job()->rec;
    };
    host.jobs = [this] {
        std::vector<TTree*> jobs;
        for (JobNode* job : selectedJobs())
            jobs.push_back(&job->rec);
        return jobs;
    };
    host.showJob = [this] { refillPanel(); };
    host.jobChanged = [this] {
        for (JobNode* job : selectedJobs())
            jobTree_->rowChanged(job);
    };
    host.saveAs = [this] { SaveProfileAs(); };
    Form_seting = new TForm_seting(std::move(host), this);

    std::string missing;
    if (!media::librariesLoaded(catalogueNeeds(), &missing)) {
        std::fprintf(stderr, "quorvel: the media libraries lack %s\n", missing.c_str());
        failStartup();
        return;
    }

    const settings::IniFile setup(settings::setupIniPath());
    video_name1->setText(setup.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                                          settings::defaultOutputFolder()));
    // An unusable folder stays shown as the user chose it (a drive may come back); a run refuses it.
    if (const settings::OutputFolderCheck check = settings::prepareOutputFolder(video_name1->text());
        !check.usable()) {
        logNote(check.describe());
    }
    for (const QString& left : jobs::removeRunLeftovers(video_name1->text(), settings::exeDir()))
        logNote(QStringLiteral("Removed %1, left by a run that was killed").arg(left));

    try {
        catalogue_.loadBuiltIn(settings::formatDatPath());
    } catch (const profiles::FormatDatError& e) {
        std::fprintf(stderr, "quorvel: %s:%d: %s\n", qPrintable(settings::formatDatPath()), e.line(),
                     qPrintable(e.reason()));
        failStartup();
        return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        failStartup();
        return;
    }
    catalogue_.joinUserProfiles(settings::IniFile(settings::userIniPath()));
    rebuildProfileMenu();
    selectDefaultProfile();
    // Only once start-up has succeeded: creating the preferences writes Setup.ini, which a failed start
    // leaves alone.
    Form_Preferences = new TForm_Preferences(this);
    Form_Preferences->onAfterDoneChange = [this](int index) { setAfterDoneChoice(index); };
    Form_About = new TForm_About(this);
    updates_ = new UpdateCheck(this);
    updates_->setUpdateNowButton(Form_Preferences->Button_now);
    updates_->interactive = [this] { return Form_Preferences->isShowing(); };
    Form_Preferences->onUpdateNow = [this] { updates_->check(); };
    keeper_ = new jobs::JobListKeeper(
        *jobTree_, settings::jobListPath(), [this] { return NextJobID; }, this);
    keeper_->onNote = [this](const QString& text) { logNote(text); };
    // A list kept by a run that did not end properly is left as it is until the user has answered.
    keptListFound_ = QFile::exists(keeper_->path());
    if (!keptListFound_)
        keeper_->start();
    created_ = true;
}

void TForm1::selectDefaultProfile() {
    // A stored index can point past the catalogue after user profiles were removed by hand.
    const int index = profiles::readDefaultProfile(settings::IniFile(settings::setupIniPath()), catalogue_);
    currentProfileIndex_ = index;
    if (catalogue_.isValidIndex(index)) {
        const TFormat& r = catalogue_.at(index);
        profile_bar->setProfile(r.Name, r.categoryid);
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::FormShow() {
    if (!created_)
        return;
    QCoreApplication::processEvents();
    try {
        const settings::IniFile setup(settings::setupIniPath());
        const int interval = shell::updateIntervalDays(
            setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Autoupdate"), 1));
        const shell::DayCount day = shell::countShowDay(setup, QDate::currentDate(), interval);
        updateCheckDue_ =
            day.checkDue && setup.readBool(QStringLiteral("Setup"), QStringLiteral("Update"), true);
    } catch (const std::exception& e) {
        QuorvelApplication::showError(e);
    }
    centreOnScreen();
    // Queued: the question and the check may show boxes, which must not run inside the show event; the check
    // waits on the network. The question about a kept job list comes first.
    const bool offer = keptListFound_;
    const bool check = updateCheckDue_;
    if (offer || check)
        QTimer::singleShot(0, this, [this, offer, check] {
            if (offer)
                offerKeptJobList();
            if (check)
                updates_->check();
        });
}

void TForm1::offerKeptJobList() {
    if (!keptListFound_)
        return;
    keptListFound_ = false;
    const QString path = keeper_->path();
    jobs::KeptList kept;
    QString why;
    bool restore = false;
    if (!jobs::loadJobList(path, &kept, &why))
        logNote(QStringLiteral("The job list kept in %1 was not restored: %2")
                    .arg(QDir::toNativeSeparators(path), why));
    else if (!kept.jobs.empty())
        restore = platform::showMessage(platform::MsgKind::Confirmation, platform::MsgButtons::YesNo,
                                        KeptListQuestion, this) == platform::MsgResult::Yes;
    if (restore)
        restoreJobs(kept);
    else
        QFile::remove(path);
    // From here on the file follows the list.
    keeper_->start();
}

void TForm1::restoreJobs(const jobs::KeptList& kept) {
    QStringList gone;
    {
        const QScopedValueRollback<bool> quiet(SuppressTreeChange, true);
        NextJobID = std::max(NextJobID, jobs::restoreKeptList(*jobTree_, kept, &gone));
    }
    QStringList names;
    for (const QString& file : gone) {
        logNote(QStringLiteral("Not restored: %1: the file is no longer there").arg(file));
        names << QFileInfo(file).fileName();
    }
    if (!names.isEmpty())
        statusBar()->showMessage(jobs::skippedSummary(QStringLiteral("Not restored"), names));
    const int count = jobTree_->topLevelCount();
    if (count > 0) {
        MAIN_LOGO->setVisible(false);
        newestJobId_ = jobTree_->topLevel(count - 1)->rec.JobID;
        selectNewestJob();
        Tree1Change();
    }
    updateCommands();
}

void TForm1::closeEvent(QCloseEvent* event) {
    TrayIcon1->hide();
    FFPlayer->player().SetAudioVolume(0);
    FFPlayer->player().Stop();
    if (run_ && run_->Tag != -1) {
        try {
            run_->detach();
            run_->Tag = -1;
            FFVCL->StopConversion(true);
            probe_->Close();
        } catch (const std::exception&) {
            QApplication::beep();
        }
    }
    event->accept();
}

QString TForm1::outputFolder() const {
    return video_name1->text();
}

void TForm1::setAfterDoneChoice(int index) {
    if (index < 0 || index > 5)
        return;
    afterDone_ = index;
    for (QAction* a : afterDoneGroup_->actions())
        if (a->data().toInt() == index)
            a->setChecked(true);
    if (Form_Preferences)
        Form_Preferences->ComboBox1->setCurrentIndex(index);
}

void TForm1::runAfterDone() {
    switch (afterDone_) {
    case 1:
        Form_Convert->Button_SPClick();
        Timer_close->start();
        break;
    case 2:
        openDestination();
        break;
    case 3:
        Form_Convert->Button_SPClick();
        openDestination();
        Timer_close->start();
        break;
    case 4:
        platform::desktop().restart();
        break;
    case 5:
        platform::desktop().shutDown();
        break;
    default:
        break;
    }
}

void TForm1::openDestination() {
    // The file written last since the program started, shown in its folder; else the output folder.
    const QString last = run_ ? run_->LastOutputFile : QString();
    if (!last.isEmpty() && QFileInfo::exists(last))
        platform::desktop().revealFile(last);
    else
        platform::openForUser(QUrl::fromLocalFile(video_name1->text()));
}

void TForm1::N5671Click() {
    if (Form_Preferences)
        Form_Preferences->exec();
}

void TForm1::About1Click() {
    if (!Form_About)
        return;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect s = screen->geometry();
        Form_About->move(s.x() + s.width() / 2 - Form_About->width() / 2,
                         s.y() + s.height() / 2 - Form_About->height() / 2);
    }
    Form_About->exec();
}

void TForm1::bringToFront() {
    std::fprintf(stderr, "quorvel: brought to the front by a second start\n");
    // During the splash the window is not shown yet; it comes up active by itself.
    if (!isVisible() && !isMinimized())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TForm1::YCLButton5Click() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Please Select Folder...");
    request.startDir = video_name1->text();
    const QString chosen = platform::askFolder(request, this);
    if (chosen.isEmpty())
        return;
    const settings::OutputFolderCheck check = settings::checkOutputFolder(chosen);
    if (!check.usable()) {
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                              sentence(check.describe()) +
                                  QStringLiteral("\nThe output folder stays %1.").arg(video_name1->text()),
                              this);
        return;
    }
    video_name1->setText(chosen);
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), chosen);
}

void TForm1::bsSkinButton1Click() {
    openDestination();
}

void TForm1::YCLButton_openClick() {
    platform::openForUser(QUrl::fromLocalFile(preview::snapshotFolder()));
}

void TForm1::profile_barPressed() {
    if (Tree1->selectionModel()->hasSelection()) {
        popupProfileMenu(55, true);
        return;
    }
    platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok,
                          QStringLiteral("Please select files which you want to make changes."), this);
    profile_bar->setLook(profiles::ProfileBar::Look::Normal);
}

void TForm1::popupProfileMenu(int above, bool openLastGroup) {
    PROMenu->popupAt(profile_bar->mapToGlobal(QPoint(200, -above)), openLastGroup);
}

void TForm1::rebuildProfileMenu() {
    const settings::IniFile setup(settings::setupIniPath());
    PROMenu->setGroups(profiles::buildMenuGroups(catalogue_, profiles::readRecentList(setup, catalogue_)));
    PROMenu->setLastClick(profiles::readLastClick(setup));
}

void TForm1::rebuildUserGroup(const std::vector<int>& indexes) {
    std::vector<profiles::MenuEntry> entries;
    for (int index : indexes)
        if (catalogue_.isValidIndex(index))
            entries.push_back(profiles::makeEntry(QLatin1Char('U'), index));
    PROMenu->setGroupEntries(profiles::UserGroup, entries);
}

void TForm1::relistUserProfiles() {
    const int marked = PROMenu->markedIndex();
    // The group lists the saved profiles newest first, each by the record it was saved as.
    rebuildUserGroup(catalogue_.userDefined());
    const settings::IniFile setup(settings::setupIniPath());
    PROMenu->setGroupEntries(
        profiles::RecentGroup,
        profiles::recentEntries(profiles::readRecentList(setup, catalogue_), catalogue_));
    // The mark stays on the entry chosen last where it moved to, and goes when the entry went.
    const profiles::LastClick last = PROMenu->lastClick();
    for (const int group : {profiles::RecentGroup, profiles::UserGroup}) {
        if (last.root != profiles::groupName(group))
            continue;
        const profiles::LastClick moved{last.root, marked < 0 ? -1 : PROMenu->positionOf(group, marked)};
        if (moved.subitem == last.subitem)
            continue;
        PROMenu->setLastClick(moved);
        try {
            profiles::writeLastClick(setup, moved);
        } catch (const settings::IniWriteError& e) {
            QuorvelApplication::showError(e);
        }
    }
}

void TForm1::renameUserProfile(int index) {
    if (!catalogue_.isUserProfile(index))
        return;
    if (Form_SavePro->askName(QStringLiteral("Rename Profile"), catalogue_.at(index).Name, index) !=
        QDialog::Accepted)
        return;
    const QString name = Form_SavePro->Edit1->text();
    try {
        profiles::renameUserProfile(catalogue_, settings::IniFile(settings::userIniPath()), index, name);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
        return;
    }
    // Jobs show the profile by name; the settings files name it by index, which a rename leaves alone.
    jobTree_->forEach([this, index, &name](JobNode& node) {
        if (node.rec.ProfileIndex == index) {
            node.rec.ProfileName = name;
            jobTree_->rowChanged(&node);
        }
    });
    if (currentProfileIndex_ == index)
        profile_bar->setProfile(name, catalogue_.at(index).categoryid);
    emit userProfilesChanged();
}

void TForm1::deleteUserProfile(int index) {
    if (!catalogue_.isUserProfile(index))
        return;
    const QString text = QStringLiteral("Delete the profile \"%1\"?\nJobs that use it keep its settings.")
                             .arg(catalogue_.at(index).Name);
    if (platform::showMessage(platform::MsgKind::Confirmation, platform::MsgButtons::YesNo, text, this) !=
        platform::MsgResult::Yes)
        return;
    try {
        profiles::deleteUserProfile(catalogue_, settings::IniFile(settings::userIniPath()),
                                    settings::IniFile(settings::setupIniPath()), index);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
    }
    // New jobs take the built-in default instead of a profile the menu no longer offers.
    if (currentProfileIndex_ == index)
        selectDefaultProfile();
    emit userProfilesChanged();
}

void TForm1::PROMENUClick(int index, const QString& caption, const profiles::LastClick& clicked) {
    if (!Tree1->selectionModel()->hasSelection()) {
        SuppressTreeChange = false;
        return;
    }
    if (ApplyProfile(index) > 0) {
        profile_bar->setLook(profiles::ProfileBar::Look::Normal);
        profile_bar->setProfile(caption, catalogue_.at(index).categoryid);
        QCoreApplication::processEvents();
        try {
            const settings::IniFile setup(settings::setupIniPath());
            const profiles::RecentList recent =
                profiles::recordChoice(setup, catalogue_, clicked, index, currentProfileIndex_);
            PROMenu->setLastClick(clicked);
            if (index != currentProfileIndex_) {
                currentProfileIndex_ = index;
                PROMenu->setGroupEntries(profiles::RecentGroup, profiles::recentEntries(recent, catalogue_));
            }
        } catch (const settings::IniWriteError& e) {
            // The jobs have the profile; only remembering it failed. The list must not stay frozen.
            QuorvelApplication::showError(e);
        }
    }
    Tree1->viewport()->update();
    SuppressTreeChange = false;
    setProfileSettingsEnabled(true);
}

QAction* TForm1::action(const char* name) const {
    // Commands are updated on every change of the job list; searching the window's whole object tree each
    // time made adding many files slow, so each command is searched for once.
    QPointer<QAction>& known = actions_[QByteArray(name)];
    if (!known)
        known = findChild<QAction*>(QLatin1String(name));
    if (!known)
        known = TrayPopupMenu2->findChild<QAction*>(QLatin1String(name));
    return known;
}

std::vector<JobNode*> TForm1::selectedNodes() const {
    // In tree order, whatever order the user clicked in. Only the selected rows are looked at: this runs on
    // every change of the list, and a walk over all rows made adding many files slow.
    std::vector<std::pair<std::vector<int>, JobNode*>> rows;
    for (const QModelIndex& index : Tree1->selectionModel()->selectedRows()) {
        JobNode* node = jobTree_->nodeAt(index);
        std::vector<int> path;
        for (const JobNode* n = node; n->parent; n = n->parent)
            path.insert(path.begin(), n->row());
        rows.emplace_back(std::move(path), node);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<JobNode*> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back(r.second);
    return out;
}

std::vector<JobNode*> TForm1::selectedJobs() const {
    std::vector<JobNode*> jobs;
    for (JobNode* row : selectedNodes())
        if (std::find(jobs.begin(), jobs.end(), row->job()) == jobs.end())
            jobs.push_back(row->job());
    return jobs;
}

void TForm1::AddFiles() {
    QStringList filters = jobs::addFilesFilters();
    platform::DialogRequest request;
    request.title = QStringLiteral("Add Files");
    request.startDir = lastOpenDir();
    request.selectedFilter = static_cast<int>(filters.size()) - 1;
    // Audio files can be converted too; the video list stays the first choice.
    filters << QStringLiteral(
                   "Audio Media (*.mp3 *.aac *.wav *.wma *.flac *.m4a *.mka *.ogg *.ac3 *.mp2 *.aiff)")
            << QStringLiteral("All Files (*)");
    request.filters = filters;
    const QStringList files = platform::askOpenFiles(request, this);
    if (files.isEmpty())
        return;
    addPaths(files);
    rememberOpenDir(QFileInfo(files.first()).absolutePath());
}

void TForm1::AddFolder() {
    platform::DialogRequest request;
    request.title = QStringLiteral("Please Select Folder...");
    request.startDir = lastOpenDir();
    const QString folder = platform::askFolder(request, this);
    if (folder.isEmpty())
        return;
    addPaths({folder});
    rememberOpenDir(folder);
}

QString TForm1::lastOpenDir() const {
    const QString dir = settings::IniFile(settings::setupIniPath())
                            .readString(QStringLiteral("Setup"), QStringLiteral("LastOpenDir"), QString());
    return !dir.isEmpty() && QFileInfo(dir).isDir() ? dir : QDir::homePath();
}

void TForm1::rememberOpenDir(const QString& dir) {
    settings::IniFile(settings::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("LastOpenDir"), dir);
}

void TForm1::setAddCommandsEnabled(bool enabled) {
    YCLButton_add->setEnabled(enabled);
    YCLButton_ADD1->setEnabled(enabled);
    action("N1231")->setEnabled(enabled);
    action("N34531")->setEnabled(enabled);
}

void TForm1::addPaths(const QStringList& paths) {
    // Paths dropped while files are being added wait for them, so the list keeps the order of arrival.
    if (adding_) {
        pendingPaths_ << paths;
        return;
    }
    adding_ = true;
    setAddCommandsEnabled(false);
    notAdded_.clear();
    statusBar()->clearMessage();
    for (QStringList batch = paths; !batch.isEmpty(); batch = std::exchange(pendingPaths_, {})) {
        // Folders are scanned where they stand, so the list keeps the order of the paths.
        QStringList files;
        for (const QString& p : batch) {
            if (QFileInfo(p).isDir()) {
                addFiles(files);
                files.clear();
                addFolderContents(p);
            } else {
                files << p;
            }
        }
        addFiles(files);
    }
    adding_ = false;
    setAddCommandsEnabled(true);
    // Left out without a box, as before; the status bar says which and the log why.
    if (!notAdded_.isEmpty())
        statusBar()->showMessage(jobs::skippedSummary(QStringLiteral("Not added"), notAdded_));
}

void TForm1::addFiles(const QStringList& files) {
    if (files.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SuppressTreeChange = true;
    EventPump pump([this] { selectNewestJob(); });
    for (const QString& file : files) {
        pump.run();
        addOneFile(file);
    }
    // Selecting the last job shows it in the panel and the preview.
    SuppressTreeChange = false;
    selectNewestJob();
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    // When the last file could not be added, the selected job was added while changes were suppressed:
    // show it now, so the panel never shows (and writes to) another job's values.
    Tree1Change();
}

void TForm1::addFolderContents(const QString& folder) {
    EventPump pump([this] { selectNewestJob(); });
    pump.run();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SuppressTreeChange = true;
    bool added = false;
    for (const QString& file : jobs::folderMediaFiles(folder)) {
        pump.run();
        added = addOneFile(file) || added;
    }
    selectNewestJob();
    SuppressTreeChange = false;
    QApplication::restoreOverrideCursor();
    Tree1->setFocus();
    if (added)
        Tree1Change();
}

bool TForm1::addOneFile(const QString& path) {
    QString refusal;
    try {
        if (!probe_->Open(settings::fileNameStd(path)))
            refusal = QString::fromStdString(probe_->LastErrorMessage());
        else if (refusal = jobs::sourceRefusal(*probe_); refusal.isEmpty())
            addJobFromProbe();
    } catch (const std::exception& e) {
        // An error while adding one file skips that file; the others are still added.
        refusal = QString::fromLocal8Bit(e.what());
    }
    probe_->Close();
    if (refusal.isEmpty())
        return true;
    mmoLog->appendPlainText(QStringLiteral("Not added: ") + refusal);
    notAdded_ << QFileInfo(path).fileName();
    return false;
}

void TForm1::addJobFromProbe() {
    MAIN_LOGO->setVisible(false);
    TTree rec = jobs::makeJobRecord(*probe_, NextJobID++);
    // The new row becomes the only one selected, so the current profile goes to it alone. It is given before
    // the row is shown, and the panel is filled once for the last job rather than for every file added.
    if (catalogue_.isValidIndex(currentProfileIndex_))
        jobs::applyProfileToJob(rec, catalogue_.at(currentProfileIndex_), currentProfileIndex_);
    newestJobId_ = jobTree_->appendJob(rec)->rec.JobID;
    // The preview's total time shows the newest file.
    Label7->setText(jobs::durationTextFromInfo(probe_->InfoText(), 12));
}

void TForm1::selectNewestJob() {
    // Selecting makes the view lay out every row, so it waits until the window is next brought up to date.
    const int32_t id = std::exchange(newestJobId_, -1);
    const int count = jobTree_->topLevelCount();
    JobNode* newest = count > 0 ? jobTree_->topLevel(count - 1) : nullptr;
    if (id < 0 || !newest || newest->rec.JobID != id)
        return;
    const QModelIndex index = jobTree_->indexOf(newest);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

int TForm1::ApplyProfile(int index) {
    SuppressTreeChange = true;
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty() || !catalogue_.isValidIndex(index))
        return 0;
    const TFormat& profile = catalogue_.at(index);
    int applied = 0;
    // The job of the first selected row, then the selected rows that follow it; only job rows take it.
    JobNode* current = selected.front()->job();
    std::vector<JobNode*> order;
    jobTree_->forEach([&](JobNode& n) { order.push_back(&n); });
    auto position = [&](const JobNode* n) {
        return std::find(order.begin(), order.end(), n) - order.begin();
    };
    for (size_t k = 0; k < selected.size() && current; ++k) {
        if (current->level() == 0 && jobs::applyProfileToJob(current->rec, profile, index)) {
            tracks::refreshTracksRow(*jobTree_, current);
            FillPanel(catalogue_.at(index), current->rec);
            jobTree_->rowChanged(current);
            ++applied;
        }
        const auto here = position(current);
        JobNode* next = nullptr;
        for (JobNode* s : selected)
            if (position(s) > here) {
                next = s;
                break;
            }
        current = next;
    }
    Tree1->viewport()->update();
    setProfileSettingsEnabled(true);
    return applied;
}

void TForm1::setProfileSettingsEnabled(bool enabled) {
    Button_set->setEnabled(enabled);
    action("ProfileSettings1")->setEnabled(enabled);
}

QComboBox* TForm1::panelBox(profiles::PanelBox box) const {
    using profiles::PanelBox;
    switch (box) {
    case PanelBox::Video_size:
        return Video_size;
    case PanelBox::Video_Encoder:
        return Video_Encoder;
    case PanelBox::AspectRatio:
        return AspectRatio;
    case PanelBox::Norm:
        return Norm;
    case PanelBox::Video_FrameRate:
        return Video_FrameRate;
    case PanelBox::video_quality:
        return video_quality;
    case PanelBox::Audio_Volume:
        return Audio_Volume;
    case PanelBox::Audio_Encoder:
        return Audio_Encoder;
    case PanelBox::Channels:
        return Channels;
    case PanelBox::Audio_SampleRate:
        return Audio_SampleRate;
    case PanelBox::audio_quality:
        return audio_quality;
    }
    return nullptr;
}

void TForm1::clearPanel() {
    for (profiles::PanelBox box : profiles::boxesEmptiedWithoutJob())
        panelBox(box)->clear();
}

void TForm1::FillPanel(TFormat& profile, TTree& job) {
    const profiles::PanelContent content = profiles::panelForJob(profile, job);
    for (int i = 0; i < profiles::PanelBoxCount; ++i) {
        const auto box = static_cast<profiles::PanelBox>(i);
        if (!content[box])
            continue;
        QComboBox* c = panelBox(box);
        // The fixed lists stay; only their choice follows the job.
        if (box != profiles::PanelBox::AspectRatio && box != profiles::PanelBox::Audio_Volume) {
            c->clear();
            c->addItems(content[box]->items);
        }
        c->setCurrentIndex(content[box]->current);
    }
}

void TForm1::showNoJobInPanel() {
    clearPanel();
    setProfileSettingsEnabled(false);
}

void TForm1::showJobInPanel(JobNode* job) {
    if (!job || !catalogue_.isValidIndex(job->rec.ProfileIndex)) {
        showNoJobInPanel();
        return;
    }
    setProfileSettingsEnabled(true);
    FillPanel(catalogue_.at(job->rec.ProfileIndex), job->rec);
}

void TForm1::refillPanel() {
    const QScopedValueRollback<bool> quiet(SuppressTreeChange, true);
    const std::vector<JobNode*> selected = selectedNodes();
    showJobInPanel(selected.empty() ? nullptr : selected.front()->job());
}

void TForm1::Tree1Change() {
    if (SuppressTreeChange)
        return;
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty()) {
        showNoJobInPanel();
        return;
    }
    // With several rows selected the panel keeps what it shows; a change then writes only the changed box.
    if (selected.size() > 1)
        return;
    SuppressTreeChange = true;
    JobNode* row = selected.front();
    JobNode* job = row->job();
    QString source = job->rec.FileName;
    if (job->rec.Merged)
        source = row != job ? row->rec.FileName
                            : (job->children.empty() ? QString() : job->children[0]->rec.FileName);
    // The preview plays the sound track the job's output starts with.
    int audio = -1;
    if (!job->rec.Merged) {
        const std::vector<int> kept = jobs::effectiveTracks(job->rec).audio;
        if (!kept.empty())
            audio = kept.front();
    }
    if (source != PreviewedFile || audio != previewAudio_)
        changePreviewedFile(source, audio);
    Panel1->setVisible(true);
    // Also when the source can no longer be read: a panel left showing another job would write that job's
    // values into this one at the next change.
    showJobInPanel(job);
    SuppressTreeChange = false;
}

void TForm1::Video_sizeChange(QObject* sender) {
    if (SuppressTreeChange)
        return;
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty())
        return;
    const std::optional<profiles::PanelBox> box = profiles::panelBoxNamed(sender->objectName());
    if (selected.size() == 1) {
        profiles::PanelTexts texts;
        for (int i = 0; i < profiles::PanelBoxCount; ++i) {
            const auto b = static_cast<profiles::PanelBox>(i);
            texts[b] = panelBox(b)->currentText();
        }
        JobNode* job = selected.front()->job();
        profiles::applyPanelTexts(job->rec, box, texts);
        jobTree_->rowChanged(job);
    } else if (box) {
        // The panel shows one job's values at most: each selected job takes the changed box alone.
        const QString text = panelBox(*box)->currentText();
        JobNode* last = nullptr;
        for (JobNode* row : selected) {
            JobNode* job = row->job();
            if (job == last)
                continue;
            last = job;
            const TFormat* profile = catalogue_.isValidIndex(job->rec.ProfileIndex)
                                         ? &catalogue_.at(job->rec.ProfileIndex)
                                         : nullptr;
            if (profiles::applyBoxToJob(job->rec, profile, *box, text))
                jobTree_->rowChanged(job);
        }
    }
}

void TForm1::Button_setClick() {
    if (selectedNodes().empty())
        return;
    Form_seting->exec();
}

void TForm1::SaveProfileAs() {
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty())
        return;
    // A feature row stands for its job.
    const TTree& job = selected.front()->job()->rec;
    // The job's profile name is taken by that profile; a free one built from it is offered.
    if (Form_SavePro->askName(QStringLiteral("Save Profile As"),
                              profiles::freeProfileName(catalogue_, job.ProfileName),
                              -1) != QDialog::Accepted)
        return;
    const QString name = Form_SavePro->Edit1->text();
    if (!profiles::acceptableProfileName(name))
        return;
    try {
        profiles::saveUserProfile(catalogue_, settings::IniFile(settings::userIniPath()),
                                  settings::IniFile(settings::setupIniPath()), job, name);
    } catch (const settings::IniWriteError& e) {
        QuorvelApplication::showError(e);
    }
    emit userProfilesChanged();
}

void TForm1::updateCommands() {
    if (Form_Convert && Form_Convert->isVisible())
        return;
    const std::vector<JobNode*> selected = selectedNodes();
    const jobs::CommandState c =
        jobs::commandState(*jobTree_, selected.empty() ? nullptr : selected.front(), !selected.empty());
    for (const char* name :
         {"Clear1", "SelectAll1", "CheckAll1", "UncheckAll1", "Clear2", "CheckAll2", "UncheckAll2"})
        action(name)->setEnabled(c.listCommands);
    YCLButton_remove->setEnabled(c.selection);
    action("Remove2")->setEnabled(c.selection);
    action("casdf1")->setEnabled(c.selection);
    action("Saveprofileas1")->setEnabled(c.selection);
    action("Information1")->setEnabled(c.selection);
    action("INFO1")->setEnabled(c.selection);
    // Merging works on the whole list; a selection first makes it available, and it stays so while the list
    // has jobs.
    if (c.selection || !c.listCommands) {
        button_merge->setEnabled(c.selection);
        action("Merge1")->setEnabled(c.selection);
    }
    button_clip->setEnabled(c.clip);
    action("Clip1")->setEnabled(c.clip);
    action("AddClip1")->setEnabled(c.clip);
    Button_Crop->setEnabled(c.crop);
    action("Crop1")->setEnabled(c.crop);
    action("AddCrop1")->setEnabled(c.crop);
    action("Tracks1")->setEnabled(c.tracks);
    action("Tracks2")->setEnabled(c.tracks);
    button_effect->setEnabled(c.effect);
    action("Effects1")->setEnabled(c.effect);
    action("Effect1")->setEnabled(c.effect);
    if (!c.selection)
        closePreview();
    YCLButton_RUN->setEnabled(c.run);
    action("StartConversion1")->setEnabled(c.run);
}

void TForm1::TracksClick() {
    if (!action("Tracks1")->isEnabled())
        return;
    JobNode* row = tracks::editTracks(this, *jobTree_, selectedNodes());
    if (!row)
        return;
    const QModelIndex index = jobTree_->indexOf(row);
    Tree1->expand(index.parent());
    Tree1->expand(index);
    Tree1->scrollTo(index);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TForm1::showTreePopup(const QPoint& pos) {
    const QModelIndex at = Tree1->indexAt(pos);
    const bool onSelected = at.isValid() && Tree1->selectionModel()->isSelected(at.siblingAtColumn(0));
    action("Remove1")->setEnabled(onSelected);
    action("ChangeProfile1")->setEnabled(onSelected);
    TreePopupMenu->popup(Tree1->viewport()->mapToGlobal(pos));
}

void TForm1::RemoveSelected() {
    std::vector<JobNode*> removable;
    if (!jobs::prepareRemove(selectedNodes(), &removable))
        return;
    FFPlayer->player().Stop();
    SuppressTreeChange = true;
    for (JobNode* n : removable)
        jobTree_->removeNode(n);
    SuppressTreeChange = false;
    if (jobTree_->topLevelCount() > 0) {
        const QModelIndex last = jobTree_->indexOf(jobTree_->topLevel(jobTree_->topLevelCount() - 1));
        Tree1->selectionModel()->select(last,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Tree1->selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
    }
    Label7->setText(QStringLiteral("00:00:00.000"));
    Label8->setText(QStringLiteral("00:00:00.000"));
    if (!Tree1->selectionModel()->hasSelection()) {
        SuppressTreeChange = true;
        showNoJobInPanel();
        SuppressTreeChange = false;
    }
    if (jobTree_->topLevelCount() == 0)
        MAIN_LOGO->setVisible(true);
    updateCommands();
}

void TForm1::ClearJobs() {
    jobTree_->clear();
    closePreview();
    Label7->setText(QStringLiteral("00:00:00.000"));
    MAIN_LOGO->setVisible(true);
    showNoJobInPanel();
    updateCommands();
}

void TForm1::CheckAll(bool checked) {
    for (int i = 0; i < jobTree_->topLevelCount(); ++i)
        jobTree_->setChecked(jobTree_->topLevel(i), checked);
    Tree1->viewport()->update();
}

bool TForm1::minimiseToTray() {
    if (!TrayIcon1->available()) {
        // No notification area: minimise instead, and the run goes on as before.
        showMinimized();
        Form_Convert->showMinimized();
        return false;
    }
    inTray_ = true;
    TrayIcon1->show();
    Form_Convert->hide();
    // A hidden modal window would still block the tray icon and its menu.
    Form_Convert->setWindowModality(Qt::NonModal);
    hide();
    return true;
}

void TForm1::restoreFromTray() {
    if (!inTray_)
        return;
    inTray_ = false;
    TrayIcon1->hide();
    show();
    if (Form_Convert->openForRun()) {
        Form_Convert->backgrounded = false;
        Form_Convert->setWindowModality(Qt::ApplicationModal);
        Form_Convert->raise();
        QCoreApplication::processEvents();
        Form_Convert->show();
        Form_Convert->raise();
        Form_Convert->activateWindow();
    }
}

void TForm1::Exit2Click() {
    if (!Form_Convert->openForRun()) {
        close();
        return;
    }
    if (run_->Tag == 1) {
        // A run the user paused stays paused when the question is answered Cancel.
        const bool wasRunning = !FFVCL->Paused();
        FFVCL->PauseConversion();
        if (platform::showMessage(
                platform::MsgKind::Warning, platform::MsgButtons::OkCancel,
                QStringLiteral("Are you sure to stop converting?\rUnfinished-conversion file "
                               "in some formats cannot be played properly."),
                this) != platform::MsgResult::Ok) {
            if (wasRunning)
                FFVCL->ResumeConversion();
            return;
        }
        Form_Convert->Timer1->stop();
        run_->stopMerge();
        FFVCL->StopConversion(false);
    }
    // Already answered: the window closes without asking again, and the program ends when it was in the
    // tray.
    Form_Convert->backgrounded = true;
    Form_Convert->close();
}

void TForm1::stopOnSignal() {
    if (endAfterRun_)
        return;
    endAfterRun_ = true;
    endForSignal(0);
}

void TForm1::endForSignal(int tries) {
    // A box or window open over the others would hold the program: each is closed first, and the rest waits
    // until it has returned. One that keeps coming back is left to the quit.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != Form_Convert && tries < 20) {
        modal->close();
        QTimer::singleShot(50, this, [this, tries] { endForSignal(tries + 1); });
        return;
    }
    if (Form_Convert->openForRun()) {
        if (run_->Tag == 1) {
            Form_Convert->Timer1->stop();
            run_->stopMerge();
            FFVCL->StopConversion(false);
        }
        // StartRun waits for the converter once the window has closed, and ends the program.
        Form_Convert->backgrounded = true;
        Form_Convert->close();
        return;
    }
    close();
    QCoreApplication::quit();
}

void TForm1::logNote(const QString& text) {
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(text));
    mmoLog->appendPlainText(text);
}

bool TForm1::outputFolderReady() {
    bool needed = false;
    for (int i = 0; i < jobTree_->topLevelCount() && !needed; ++i)
        needed = jobs::convertible(*jobTree_->topLevel(i));
    if (!needed)
        return true;
    const settings::OutputFolderCheck check = settings::prepareOutputFolder(video_name1->text());
    if (check.usable())
        return true;
    // The fixed error text alone does not say what to mend: name the folder and the cause too.
    logNote(check.describe());
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                          ErrorId01 + QLatin1Char('\n') + sentence(check.describe()), this);
    return false;
}

void TForm1::button_mergeClick() {
    Tree1->clearSelection();
    merge::MergeStart start;
    if (!merge::loadMergeStart(*jobTree_, &start))
        return;
    // Created once, so that default names count on across openings.
    if (!Form_Merge)
        Form_Merge = new TForm_Merge(this);
    Form_Merge->load(start.lists, &NextJobID);
    if (Form_Merge->exec() != QDialog::Accepted)
        return;
    merge::RebuildHost host;
    host.selectOnly = [this](JobNode* job) {
        const QModelIndex index = jobTree_->indexOf(job);
        Tree1->selectionModel()->select(index,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    };
    host.applyProfile = [this] { ApplyProfile(currentProfileIndex_); };
    host.totalTime = [this](const QString& text) { Label7->setText(text); };
    {
        const QScopedValueRollback<bool> quiet(SuppressTreeChange, true);
        merge::applyMergeResult(*jobTree_, start, Form_Merge->lists(), NextJobID, host);
    }
    // The row the rebuild selected gets its preview, as a click on it would.
    Tree1Change();
    Tree1->viewport()->update();
    updateCommands();
}

bool TForm1::tellMergeLosses(QWidget* parent) {
    const QStringList lines = run_->Merge.untoldLosses();
    if (lines.isEmpty())
        return false;
    for (const QString& line : lines)
        logNote(line);
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok,
                          MergeError + QLatin1Char('\n') + lines.join(QLatin1Char('\n')), parent);
    return true;
}

jobs::BuildSettings TForm1::runSettings() const {
    const settings::IniFile setup(settings::setupIniPath());
    jobs::BuildSettings settings;
    settings.outputFolder = video_name1->text();
    settings.exeDir = settings::exeDir();
    settings.clipAccuracy = setup.readBool(QStringLiteral("Setup"), QStringLiteral("ClipMode"), true);
    return settings;
}

void TForm1::Timer_mergeTimer() {
    // The run's window closed while the tick was due.
    if (run_->Tag != 1) {
        Timer_merge->stop();
        return;
    }
    switch (run_->queueJoins(runSettings(), NextJobID)) {
    case merge::JoinsQueued::ClearRefused:
        return;
    case merge::JoinsQueued::Failed:
        Timer_merge->stop();
        if (!tellMergeLosses(Form_Convert))
            platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, MergeError,
                                  Form_Convert);
        Form_Convert->showFinished();
        Tree1->viewport()->update();
        updateCommands();
        Form_Convert->close();
        return;
    case merge::JoinsQueued::Ok:
        break;
    }
    Timer_merge->stop();
    // The merged jobs that lost a piece are left out; the others are joined.
    tellMergeLosses(Form_Convert);
    FFVCL->SetPreviewBitmap(false);
    Form_Convert->PREVIEW_CHECK->setEnabled(false);
    FFVCL->StartTask();
}

void TForm1::StartRun() {
    if (!outputFolderReady())
        return;
    // A crash during the run must not lose what was changed just before it.
    if (keeper_)
        keeper_->flush();
    const settings::IniFile setup(settings::setupIniPath());
    const jobs::BuildSettings settings = runSettings();
    QStringList skipped;
    for (int i = 0; i < jobTree_->topLevelCount(); ++i) {
        const JobNode* job = jobTree_->topLevel(i);
        if (const QString why = jobs::skipReason(*job); !why.isEmpty()) {
            skipped << job->rec.Caption;
            mmoLog->appendPlainText(QStringLiteral("Skipped: %1: %2").arg(job->rec.Caption, why));
        }
    }
    if (skipped.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(jobs::skippedSummary(QStringLiteral("Skipped"), skipped));
    switch (run_->buildQueue(settings)) {
    case jobs::ConversionRun::Queued::ClearRefused:
        return;
    case jobs::ConversionRun::Queued::TaskFailed:
        run_->endMerge();
        std::fprintf(stderr, "quorvel: %s\n", FFVCL->LastErrorMessage().c_str());
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, ErrorId01, this);
        return;
    case jobs::ConversionRun::Queued::Ok:
        break;
    }
    // Merged jobs with an input that cannot be read are left out of the run.
    tellMergeLosses(this);
    YCLButton_RUN->setEnabled(false);
    // The preview would play on behind the conversion window with nobody to stop it.
    if (!FFPlayer->player().IsPaused())
        YCLButton_pauseClick();
    Form_Convert->resetForRun();
    probe_->Close();
    // The old-film texture must be there before anything is converted; the frame hook reads it from the
    // probe for as long as the run lasts.
    const bool film =
        probe_->Open(settings::fileNameStd(settings::exeDir() + QStringLiteral("data/oldfilm.dat")));
    if (!film) {
        probe_->Close();
        FFVCL->ReleaseOutputFiles();
        run_->endMerge();
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, RequiredFilesMissing,
                              this);
        updateCommands();
        return;
    }
    if (FFVCL->QueuedTaskCount() > 0) {
        TrayIcon1->setImage(0);
        TrayIcon1->setHint(QStringLiteral("Converting..."));
        const int mode = setup.readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3);
        FFVCL->SetThreadPriority(static_cast<media::ThreadPriority>(std::clamp(mode, 0, 5)));
        QCoreApplication::processEvents();
        Form_Convert->adjustSize();
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1024, 768);
        Form_Convert->move(screen.x() + screen.width() / 2 - Form_Convert->width() / 2,
                           screen.y() + screen.height() / 2 - Form_Convert->height() / 2);
        Form_Convert->runModal();
        // A stop from the tray does not wait for the worker, whose frame hook may still be reading the
        // old-film texture through the probe closed below.
        if (FFVCL->Working())
            FFVCL->StopConversion(true);
        // A stopped queue has deleted its unstarted outputs already; a window closed before starting has not.
        FFVCL->ReleaseOutputFiles();
    }
    probe_->Close();
    // The pieces go whatever the outcome.
    Timer_merge->stop();
    run_->endMerge();
    if (inTray_ || endAfterRun_) {
        run_->resetUnfinishedJobs();
        inTray_ = false;
        close();
        // Closing a hidden window is not the last window closing, so the program is ended here.
        QCoreApplication::quit();
        return;
    }
    run_->resetUnfinishedJobs();
    updateCommands();
}
