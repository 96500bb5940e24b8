#include "shell/MainWindow.h"

#include "media/LibraryCheck.h"
#include "platform/MessageBox.h"
#include "profiles/FormatDatReader.h"
#include "profiles/ProfileBar.h"
#include "shell/AppPaths.h"
#include "shell/DayCounter.h"
#include "shell/IniFile.h"
#include "shell/QuorvelApplication.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString RequiredFilesMissing = QStringLiteral("Can not find required files, please reinstall!");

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

// A picture that acts on a click (the loudspeaker of the preview pane).
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quorvel"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));
    buildMenus();
    buildControls();
    resize(940, 660);
    FormCreate();
}

TForm1::~TForm1() = default;

QAction* TForm1::addItem(QMenu* menu, const char* name, const QString& caption, bool enabled) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    return a;
}

void TForm1::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    addItem(file, "N1231", QStringLiteral("Add Files"), false);
    addItem(file, "N34531", QStringLiteral("Add Folder"), false);
    addItem(file, "Information1", QStringLiteral("Information"), false);
    file->addSeparator();
    addItem(file, "N5671", QStringLiteral("Preferences..."), false);
    addItem(file, "Saveprofileas1", QStringLiteral("Save profile as..."), false);
    file->addSeparator();
    QAction* exit = addItem(file, "Exit1", QStringLiteral("Exit"), true);
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    addItem(edit, "Remove2", QStringLiteral("Remove"), false);
    addItem(edit, "Clear1", QStringLiteral("Clear"), false);
    addItem(edit, "SelectAll1", QStringLiteral("Select All"), false);
    edit->addSeparator();
    addItem(edit, "ProfileSettings1", QStringLiteral("Profile Settings"), false);
    edit->addSeparator();
    addItem(edit, "CheckAll1", QStringLiteral("Check All"), false);
    addItem(edit, "UncheckAll1", QStringLiteral("Uncheck All"), false);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    addItem(tools, "casdf1", QStringLiteral("Add Profile"), false);
    tools->addSeparator();
    addItem(tools, "Merge1", QStringLiteral("Merge"), false);
    addItem(tools, "Clip1", QStringLiteral("Clip"), false);
    addItem(tools, "Crop1", QStringLiteral("Crop"), false);
    addItem(tools, "Effects1", QStringLiteral("Effects"), false);

    QMenu* actions = menuBar()->addMenu(QStringLiteral("&Actions"));
    addItem(actions, "StartConversion1", QStringLiteral("Start Conversion"), false);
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
    addItem(help, "HomePage1", QStringLiteral("Home Page"), false);
    addItem(help, "ProductPage1", QStringLiteral("Product Page"), false);
    addItem(help, "Help2", QStringLiteral("Help"), false);
    addItem(help, "Email1", QStringLiteral("Email"), false);
    help->addSeparator();
    addItem(help, "About1", QStringLiteral("About"), false);

    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    addItem(TreePopupMenu, "ChangeProfile1", QStringLiteral("Change Profile"), false);
    addItem(TreePopupMenu, "Effect1", QStringLiteral("Add Effect"), false);
    addItem(TreePopupMenu, "AddClip1", QStringLiteral("Add Clip"), false);
    addItem(TreePopupMenu, "AddCrop1", QStringLiteral("Add Crop"), false);
    TreePopupMenu->addSeparator();
    addItem(TreePopupMenu, "Remove1", QStringLiteral("Remove"), false);
    addItem(TreePopupMenu, "Clear2", QStringLiteral("Clear"), false);
    addItem(TreePopupMenu, "CheckAll2", QStringLiteral("Check All"), false);
    addItem(TreePopupMenu, "UncheckAll2", QStringLiteral("Uncheck All"), false);
    TreePopupMenu->addSeparator();
    addItem(TreePopupMenu, "INFO1", QStringLiteral("Information"), false);

    TrayPopupMenu2 = new QMenu(this);
    TrayPopupMenu2->setObjectName(QStringLiteral("TrayPopupMenu2"));
    addItem(TrayPopupMenu2, "OpenWindow1", QStringLiteral("Open Window"), false);
    addItem(TrayPopupMenu2, "Pause1", QStringLiteral("Pause"), false);
    addItem(TrayPopupMenu2, "Exit2", QStringLiteral("Exit"), true);
    connect(TrayPopupMenu2->findChild<QAction*>(QStringLiteral("Exit2")), &QAction::triggered, this,
            &QWidget::close);

    TrayIcon1 = new QSystemTrayIcon(QIcon(QStringLiteral(":/images/tray_0.png")), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(QStringLiteral("Quorvel"));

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

    // Command row above the job list.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(4);
    YCLButton_ADD1 = pictureButton("YCLButton_ADD1", QStringLiteral(":/images/btn_add.png"),
                                   QStringLiteral("Add Files"), {24, 24}, central);
    YCLButton_ADD1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_ADD1->setEnabled(false);
    YCLButton_remove = pictureButton("YCLButton_remove", QStringLiteral(":/images/btn_remove.png"),
                                     QStringLiteral("Remove"), {24, 24}, central);
    YCLButton_remove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    YCLButton_remove->setEnabled(false);
    button_clip = textButton("button_clip", QStringLiteral("Clip"), central);
    Button_Crop = textButton("Button_Crop", QStringLiteral("Crop"), central);
    button_effect = textButton("button_effect", QStringLiteral("Effect"), central);
    button_merge = textButton("button_merge", QStringLiteral("Merge"), central);
    Button_set = textButton("Button_set", QStringLiteral("Advanced"), central);
    Button_set->setVisible(false);
    Button_set->setEnabled(false);
    commands->addWidget(YCLButton_ADD1);
    commands->addWidget(YCLButton_remove);
    commands->addSpacing(16);
    for (QToolButton* b : {button_clip, Button_Crop, button_effect, button_merge}) {
        b->setEnabled(false);
        commands->addWidget(b);
    }
    commands->addWidget(Button_set);
    commands->addStretch(1);
    outer->addLayout(commands);

    // Job list with the preview pane beside it.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* listArea = new QWidget(central);
    auto* listLayout = new QGridLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    Tree1 = new QTreeView(listArea);
    Tree1->setObjectName(QStringLiteral("Tree1"));
    jobModel_ = new QStandardItemModel(0, 6, this);
    jobModel_->setHorizontalHeaderLabels({QStringLiteral("File Name"), QStringLiteral("Duration"),
                                          QStringLiteral("Size"), QStringLiteral("Profile"),
                                          QStringLiteral("Estimated Size"), QStringLiteral("States")});
    for (int c = 1; c < 6; ++c)
        jobModel_->setHeaderData(c, Qt::Horizontal, int(Qt::AlignCenter), Qt::TextAlignmentRole);
    Tree1->setModel(jobModel_);
    Tree1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Tree1->setRootIsDecorated(true);
    Tree1->setAlternatingRowColors(true);
    Tree1->setExpandsOnDoubleClick(true);
    Tree1->setContextMenuPolicy(Qt::CustomContextMenu);
    Tree1->header()->setSectionsMovable(true);
    Tree1->header()->setStretchLastSection(true);
    Tree1->setColumnWidth(0, 180);
    Tree1->setColumnWidth(1, 60);
    Tree1->setColumnWidth(2, 60);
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
    YCLButton_add->setEnabled(false);
    logoLayout->addWidget(YCLButton_add, 0, Qt::AlignCenter);
    listLayout->addWidget(MAIN_LOGO, 0, 0, Qt::AlignCenter);

    middle->addWidget(listArea, 1);
    middle->addWidget(buildPreviewPane(), 0, Qt::AlignTop);
    outer->addLayout(middle, 1);

    outer->addWidget(buildParameterPanel());

    // Profile bar, output folder and the RUN button.
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(8);
    bottom->setVerticalSpacing(6);
    auto* profileLabel = new QLabel(QStringLiteral("Output Profile:"), central);
    profileLabel->setObjectName(QStringLiteral("Label_profile"));
    profile_bar = new profiles::ProfileBar(central);
    connect(profile_bar, &profiles::ProfileBar::pressed, this, &TForm1::profile_barPressed);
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
    bsSkinButton1->setToolTip(QStringLiteral("Open the output folder"));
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

    bottom->addWidget(profileLabel, 0, 0, Qt::AlignRight);
    bottom->addWidget(profile_bar, 0, 1, Qt::AlignLeft);
    bottom->addWidget(folderLabel, 1, 0, Qt::AlignRight);
    bottom->addLayout(folderRow, 1, 1);
    bottom->setColumnStretch(2, 1);
    bottom->addWidget(YCLButton_RUN, 0, 3, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(bottom);

    statusBar()->setSizeGripEnabled(true);
}

QWidget* TForm1::buildPreviewPane() {
    auto* pane = new QGroupBox(QStringLiteral("Preview"), this);
    pane->setObjectName(QStringLiteral("PreviewPane"));
    auto* v = new QVBoxLayout(pane);
    v->setSpacing(6);

    Panel1 = new QFrame(pane);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAccessibleName(QStringLiteral("display"));
    Panel1->setFixedSize(280, 209);
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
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

    auto* on = new ClickLabel(pane);
    auto* off = new ClickLabel(pane);
    SOUND_ON = on;
    SOUND_OFF = off;
    SOUND_ON->setObjectName(QStringLiteral("SOUND_ON"));
    SOUND_OFF->setObjectName(QStringLiteral("SOUND_OFF"));
    SOUND_ON->setPixmap(QPixmap(QStringLiteral(":/images/sound_on.png")));
    SOUND_OFF->setPixmap(QPixmap(QStringLiteral(":/images/sound_off.png")));
    SOUND_ON->setToolTip(QStringLiteral("Mute"));
    SOUND_OFF->setToolTip(QStringLiteral("Sound on"));
    SOUND_OFF->setVisible(false);
    on->onClick = [this] {
        SOUND_ON->setVisible(false);
        SOUND_OFF->setVisible(true);
    };
    off->onClick = [this] {
        SOUND_OFF->setVisible(false);
        SOUND_ON->setVisible(true);
    };
    buttons->addWidget(SOUND_ON);
    buttons->addWidget(SOUND_OFF);
    SOUND_VOL = new QSlider(Qt::Horizontal, pane);
    SOUND_VOL->setObjectName(QStringLiteral("SOUND_VOL"));
    SOUND_VOL->setRange(0, 128);
    SOUND_VOL->setValue(128);
    SOUND_VOL->setFixedWidth(70);
    SOUND_VOL->setEnabled(false);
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
    AspectRatio->addItems({QStringLiteral("Auto"), QStringLiteral("4:3"), QStringLiteral("16:9"),
                           QStringLiteral("37:20"), QStringLiteral("47:20")});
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
    Audio_Volume->addItems({QStringLiteral("Keep original volume"), QStringLiteral("255"),
                            QStringLiteral("225"), QStringLiteral("200"), QStringLiteral("180"),
                            QStringLiteral("150"), QStringLiteral("100"), QStringLiteral("50"),
                            QStringLiteral("0")});
    Audio_Encoder = combo("Audio_Encoder", audio);
    Channels = combo("Channels", audio);
    Audio_SampleRate = combo("Audio_SampleRate", audio);
    audio_quality = combo("audio_quality", audio);
    place(ag, 0, 0, QStringLiteral("Volume:"), Audio_Volume);
    place(ag, 0, 1, QStringLiteral("Encoder:"), Audio_Encoder);
    place(ag, 1, 0, QStringLiteral("Channels:"), Channels);
    place(ag, 1, 1, QStringLiteral("Sample Rate:"), Audio_SampleRate);
    place(ag, 2, 0, QStringLiteral("Bit Rate:"), audio_quality);

    h->addWidget(video, 3);
    h->addWidget(audio, 2);
    return panel;
}

void TForm1::centreOnScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect s = screen->geometry();
    const QSize frame = frameGeometry().size();
    move(s.x() + s.width() / 2 - frame.width() / 2, s.y() + s.height() / 2 - frame.height() / 2);
}

void TForm1::failStartup() {
    platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, RequiredFilesMissing, this);
    QuorvelApplication::requestTerminate();
    created_ = false;
}

void TForm1::FormCreate() {
    centreOnScreen();
    LastOutputFile.clear();
    NextJobID = 0;

    std::string missing;
    if (!media::librariesLoaded(catalogueNeeds(), &missing)) {
        std::fprintf(stderr, "quorvel: the media libraries lack %s\n", missing.c_str());
        failStartup();
        return;
    }

    const shell::IniFile setup(shell::setupIniPath());
    video_name1->setText(setup.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                                          shell::exeDir() + QStringLiteral("Output")));

    try {
        catalogue_.loadBuiltIn(shell::formatDatPath());
    } catch (const profiles::FormatDatError& e) {
        std::fprintf(stderr, "quorvel: %s:%d: %s\n", qPrintable(shell::formatDatPath()), e.line(),
                     qPrintable(e.reason()));
        failStartup();
        return;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: %s\n", e.what());
        failStartup();
        return;
    }
    catalogue_.joinUserProfiles(shell::IniFile(shell::userIniPath()));
    selectDefaultProfile();
    created_ = true;
}

void TForm1::selectDefaultProfile() {
    const shell::IniFile setup(shell::setupIniPath());
    int index = setup.readInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 0);
    // A stored index can point past the catalogue after user profiles were removed by hand.
    if (!catalogue_.isValidIndex(index))
        index = 0;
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
        const shell::IniFile setup(shell::setupIniPath());
        const int interval = shell::updateIntervalDays(
            setup.readInteger(QStringLiteral("Setup"), QStringLiteral("Autoupdate"), 1));
        const shell::DayCount day = shell::countShowDay(setup, QDate::currentDate(), interval);
        // The check itself is not built yet: the counter runs and the due flag waits for it.
        updateCheckDue_ =
            day.checkDue && setup.readBool(QStringLiteral("Setup"), QStringLiteral("Update"), true);
    } catch (const std::exception& e) {
        QuorvelApplication::showError(e);
    }
    centreOnScreen();
}

void TForm1::closeEvent(QCloseEvent* event) {
    TrayIcon1->hide();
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
    const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Please Select Folder..."),
                                                             video_name1->text());
    if (chosen.isEmpty())
        return;
    video_name1->setText(chosen);
    shell::IniFile(shell::setupIniPath())
        .writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), chosen);
}

void TForm1::bsSkinButton1Click() {
    // Revealing the last written file arrives with conversions; until one is written the folder opens.
    if (!LastOutputFile.isEmpty() && QFileInfo::exists(LastOutputFile))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(LastOutputFile).absolutePath()));
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(video_name1->text()));
}

void TForm1::YCLButton_openClick() {
    const QString folder = shell::IniFile(shell::setupIniPath())
                               .readString(QStringLiteral("Setup"), QStringLiteral("Snapshot"),
                                           shell::exeDir() + QStringLiteral("Snapshot"));
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TForm1::profile_barPressed() {
    if (!Tree1->selectionModel()->hasSelection())
        platform::showMessage(platform::MsgKind::Information, platform::MsgButtons::Ok,
                              QStringLiteral("Please select files which you want to make changes."), this);
}
