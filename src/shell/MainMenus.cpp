// The main window's menus, its list's pop-up menu and the tray's, and which of their commands are on.
#include "shell/MainWindow.h"

#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "platform/Desktop.h"
#include "platform/Tray.h"
#include "prefs/VendorSettings.h"
#include "preview/PreviewPane.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"

#include <QActionGroup>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

// The object name is the key by which action() finds the item later, so it has to differ from
// every other name in the window and the tray menu; captions may repeat, as those of Remove1 and
// Remove2 do. The enabled argument is only the starting state.
QAction* TForm1::addItem(QMenu* menu, const char* name, const QString& caption, bool enabled) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    a->setEnabled(enabled);
    return a;
}

// Makes the menu bar, the list's pop-up menu, the tray menu and icon, and the closing timer. It
// has to run before action() and updateCommands(), which look up the items by the names given
// here. The handlers capture this and reach jobList_, preview_ and the others when a command is
// used, not while the menus are built.
void TForm1::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* addFiles = addItem(file, "N1231", QStringLiteral("Add Files"), true);
    addFiles->setShortcut(QKeySequence::Open);
    connect(addFiles, &QAction::triggered, this, [this] { jobList_->AddFiles(); });
    connect(addItem(file, "N34531", QStringLiteral("Add Folder"), true), &QAction::triggered, this,
            [this] { jobList_->AddFolder(); });
    connect(addItem(file, "Information1", QStringLiteral("Information"), false), &QAction::triggered, this,
            [this] { preview_->Information1Click(); });
    file->addSeparator();
    connect(addItem(file, "N5671", QStringLiteral("Preferences..."), true), &QAction::triggered, this,
            &TForm1::N5671Click);
    connect(addItem(file, "Saveprofileas1", QStringLiteral("Save profile as..."), false), &QAction::triggered,
            this, &TForm1::SaveProfileAs);
    file->addSeparator();
    QAction* exit = addItem(file, "Exit1", QStringLiteral("Exit"), true);
    exit->setShortcut(QKeySequence::Quit);
    // close() goes through the window's close event, as Timer_close does below, so leaving by menu
    // or by timer takes the same path.
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* remove = addItem(edit, "Remove2", QStringLiteral("Remove"), false);
    // A disabled action ignores its shortcut as well, so Delete does nothing until
    // updateCommands() finds a selection.
    remove->setShortcut(QKeySequence::Delete);
    // The button's state is asked again at the moment of the command. updateCommands() sets button
    // and item together, but should the button alone be disabled, the item then does nothing.
    // Merge, Clip, Crop and Effects follow the same pattern with their own buttons.
    connect(remove, &QAction::triggered, this, [this] {
        if (jobList_->YCLButton_remove->isEnabled())
            jobList_->RemoveSelected();
    });
    connect(addItem(edit, "Clear1", QStringLiteral("Clear"), false), &QAction::triggered, this,
            [this] { jobList_->ClearJobs(); });
    QAction* selectAll = addItem(edit, "SelectAll1", QStringLiteral("Select All"), false);
    selectAll->setShortcut(QKeySequence::SelectAll);
    connect(selectAll, &QAction::triggered, this, [this] { jobList_->Tree1->selectAll(); });
    edit->addSeparator();
    connect(addItem(edit, "ProfileSettings1", QStringLiteral("Profile Settings"), false), &QAction::triggered,
            this, [this] {
                if (jobList_->Button_set->isEnabled())
                    Button_setClick();
            });
    edit->addSeparator();
    connect(addItem(edit, "Tracks1", QStringLiteral("Tracks..."), false), &QAction::triggered, this,
            &TForm1::TracksClick);
    connect(addItem(edit, "FitToSize1", QStringLiteral("Fit to Size..."), false), &QAction::triggered, this,
            &TForm1::FitToSizeClick);
    edit->addSeparator();
    connect(addItem(edit, "CheckAll1", QStringLiteral("Check All"), false), &QAction::triggered, this,
            [this] { jobList_->CheckAll(true); });
    connect(addItem(edit, "UncheckAll1", QStringLiteral("Uncheck All"), false), &QAction::triggered, this,
            [this] { jobList_->CheckAll(false); });

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    connect(addItem(tools, "casdf1", QStringLiteral("Add Profile"), false), &QAction::triggered, this,
            [this] { profilePane_->popupProfileMenu(330, false); });
    tools->addSeparator();
    connect(addItem(tools, "Merge1", QStringLiteral("Merge"), false), &QAction::triggered, this, [this] {
        if (jobList_->button_merge->isEnabled())
            button_mergeClick();
    });
    connect(addItem(tools, "Clip1", QStringLiteral("Clip"), false), &QAction::triggered, this, [this] {
        if (jobList_->button_clip->isEnabled())
            button_clipClick();
    });
    connect(addItem(tools, "Crop1", QStringLiteral("Crop"), false), &QAction::triggered, this, [this] {
        if (jobList_->Button_Crop->isEnabled())
            Button_CropClick();
    });
    connect(addItem(tools, "Effects1", QStringLiteral("Effects"), false), &QAction::triggered, this, [this] {
        if (jobList_->button_effect->isEnabled())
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
    // names and captions run in parallel, and the index is the number handed to
    // setAfterDoneChoice(): 2 is OpenDestinationFolder1, shown as "Open Destination Folder". A new
    // choice needs an entry at the same position in both and a larger loop limit; moving an entry
    // changes what a number means.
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
        // Item 0, "No Action", starts checked. setChecked() does not emit triggered, so
        // setAfterDoneChoice() is not called while the menu is built.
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
    // openAddress is captured by copy, because the local one is gone when buildMenus() returns,
    // before the command can be used.
    connect(addItem(help, "HomePage1", QStringLiteral("Home Page"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::webPageAddress(prefs::readVendorSettings().homePage)); });
    connect(addItem(help, "ProductPage1", QStringLiteral("Product Page"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::webPageAddress(prefs::readVendorSettings().productPage)); });
    connect(addItem(help, "Help2", QStringLiteral("Help"), true), &QAction::triggered, this, [] {
        // The two parts are joined without a separator, so exeDir() has to end in "/".
        // fromLocalFile() also keeps characters such as "#" or "?" in the folder's name from being
        // taken as parts of a URL.
        platform::openForUser(QUrl::fromLocalFile(settings::exeDir() + QStringLiteral("help/index.html")));
    });
    connect(addItem(help, "Email1", QStringLiteral("Email"), true), &QAction::triggered, this,
            [openAddress] { openAddress(prefs::mailAddress(prefs::readVendorSettings().email)); });
    help->addSeparator();
    connect(addItem(help, "About1", QStringLiteral("About"), true), &QAction::triggered, this,
            &TForm1::About1Click);

    // These items are actions of their own beside those of the menu bar, with their own names, so
    // a state change has to be made on both: Clip1 and AddClip1, Crop1 and AddCrop1, Tracks1 and
    // Tracks2.
    TreePopupMenu = new QMenu(this);
    TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
    connect(addItem(TreePopupMenu, "ChangeProfile1", QStringLiteral("Change Profile"), false),
            &QAction::triggered, this, [this] { profilePane_->popupProfileMenu(330, false); });
    connect(addItem(TreePopupMenu, "Effect1", QStringLiteral("Add Effect"), false), &QAction::triggered, this,
            [this] {
                if (jobList_->button_effect->isEnabled())
                    button_effectClick();
            });
    connect(addItem(TreePopupMenu, "AddClip1", QStringLiteral("Add Clip"), false), &QAction::triggered, this,
            [this] {
                if (jobList_->button_clip->isEnabled())
                    button_clipClick();
            });
    connect(addItem(TreePopupMenu, "AddCrop1", QStringLiteral("Add Crop"), false), &QAction::triggered, this,
            [this] {
                if (jobList_->Button_Crop->isEnabled())
                    Button_CropClick();
            });
    connect(addItem(TreePopupMenu, "Tracks2", QStringLiteral("Tracks..."), false), &QAction::triggered, this,
            &TForm1::TracksClick);
    connect(addItem(TreePopupMenu, "FitToSize2", QStringLiteral("Fit to Size..."), false),
            &QAction::triggered, this, &TForm1::FitToSizeClick);
    TreePopupMenu->addSeparator();
    connect(addItem(TreePopupMenu, "Remove1", QStringLiteral("Remove"), false), &QAction::triggered, this,
            [this] { jobList_->RemoveSelected(); });
    connect(addItem(TreePopupMenu, "Clear2", QStringLiteral("Clear"), false), &QAction::triggered, this,
            [this] { jobList_->ClearJobs(); });
    connect(addItem(TreePopupMenu, "CheckAll2", QStringLiteral("Check All"), false), &QAction::triggered,
            this, [this] { jobList_->CheckAll(true); });
    connect(addItem(TreePopupMenu, "UncheckAll2", QStringLiteral("Uncheck All"), false), &QAction::triggered,
            this, [this] { jobList_->CheckAll(false); });
    TreePopupMenu->addSeparator();
    connect(addItem(TreePopupMenu, "INFO1", QStringLiteral("Information"), false), &QAction::triggered, this,
            [this] { preview_->Information1Click(); });

    // A window of its own: the main window is disabled during a run, and would disable it with itself.
    TrayPopupMenu2 = new QMenu;
    TrayPopupMenu2->setObjectName(QStringLiteral("TrayPopupMenu2"));
    connect(addItem(TrayPopupMenu2, "OpenWindow1", QStringLiteral("Open Window"), true), &QAction::triggered,
            this, &TForm1::restoreFromTray);
    QAction* pause = addItem(TrayPopupMenu2, "Pause1", QStringLiteral("Pause"), false);
    // Form_Convert may be null when there is no conversion window. The button's caption tells its
    // state, so these two words have to match the captions exactly; with any other text the item
    // does nothing.
    connect(pause, &QAction::triggered, this, [this] {
        // The conversion window's button does the work, so both always agree.
        if (Form_Convert && (Form_Convert->Button_SP->text() == QLatin1String("Pause") ||
                             Form_Convert->Button_SP->text() == QLatin1String("Resume")))
            Form_Convert->Button_SPClick();
    });
    connect(addItem(TrayPopupMenu2, "Exit2", QStringLiteral("Exit"), true), &QAction::triggered, this,
            &TForm1::Exit2Click);

    tray_ = platform::makeTray();
    // tray_ holds the object and TrayIcon1 is a plain pointer to it, valid only while tray_ keeps
    // it.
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

    // Only prepared here. Once started, it fires a single time after 1000 ms; starting it again
    // before that begins the second anew.
    Timer_close = new QTimer(this);
    Timer_close->setObjectName(QStringLiteral("Timer_close"));
    Timer_close->setInterval(1000);
    Timer_close->setSingleShot(true);
    connect(Timer_close, &QTimer::timeout, this, &QWidget::close);
}

// An unknown name gives null, and updateCommands() uses the result without a test, so the names
// there have to match those given to addItem() letter for letter. A failed search is not
// remembered: the entry stays null and the next call searches again.
QAction* TForm1::action(const char* name) const {
    // Commands are updated on every change of the job list; searching the window's whole object tree each
    // time made adding many files slow, so each command is searched for once.
    QPointer<QAction>& known = actions_[QByteArray(name)];
    // A QPointer turns null when its action is deleted, so a lost item is searched for again
    // instead of being used through a dangling pointer.
    if (!known)
        known = findChild<QAction*>(QLatin1String(name));
    // The tray menu has no parent, so a search from the window does not reach its items.
    if (!known)
        known = TrayPopupMenu2->findChild<QAction*>(QLatin1String(name));
    return known;
}

// Sets the buttons and menu items from one CommandState, so a command has the same state wherever
// it is offered. While the conversion window is visible nothing changes, so another call is needed
// after it is hidden.
void TForm1::updateCommands() {
    if (Form_Convert && Form_Convert->isVisible())
        return;
    const std::vector<JobNode*> selected = jobList_->selectedNodes();
    const jobs::CommandState c = jobs::commandState(
        *jobList_->jobTree(), selected.empty() ? nullptr : selected.front(), !selected.empty());
    for (const char* name :
         {"Clear1", "SelectAll1", "CheckAll1", "UncheckAll1", "Clear2", "CheckAll2", "UncheckAll2"})
        action(name)->setEnabled(c.listCommands);
    jobList_->YCLButton_remove->setEnabled(c.selection);
    action("Remove2")->setEnabled(c.selection);
    action("casdf1")->setEnabled(c.selection);
    action("Saveprofileas1")->setEnabled(c.selection);
    action("Information1")->setEnabled(c.selection);
    action("INFO1")->setEnabled(c.selection);
    // Merging works on the whole list; a selection first makes it available, and it stays so while the list
    // has jobs.
    if (c.selection || !c.listCommands) {
        // Three cases: with a selection Merge goes on, with no selection and an empty list it goes
        // off, and with jobs but no selection it keeps its state. Selecting a job and then
        // deselecting it therefore leaves Merge on; clearing the list turns it off.
        jobList_->button_merge->setEnabled(c.selection);
        action("Merge1")->setEnabled(c.selection);
    }
    jobList_->button_clip->setEnabled(c.clip);
    action("Clip1")->setEnabled(c.clip);
    action("AddClip1")->setEnabled(c.clip);
    jobList_->Button_Crop->setEnabled(c.crop);
    action("Crop1")->setEnabled(c.crop);
    action("AddCrop1")->setEnabled(c.crop);
    action("Tracks1")->setEnabled(c.tracks);
    action("Tracks2")->setEnabled(c.tracks);
    action("FitToSize1")->setEnabled(c.selection);
    action("FitToSize2")->setEnabled(c.selection);
    jobList_->button_effect->setEnabled(c.effect);
    action("Effects1")->setEnabled(c.effect);
    action("Effect1")->setEnabled(c.effect);
    // An empty selection also closes the preview, so a refresh of the commands has an effect
    // beyond their states.
    if (!c.selection)
        preview_->closePreview();
    YCLButton_RUN->setEnabled(c.run);
    action("StartConversion1")->setEnabled(c.run);
}

// Remove1 and ChangeProfile1 depend on the caller's onSelected, so updateCommands() leaves them
// alone and they are set at each opening. The other items show the state they were last given.
// popup() takes screen coordinates and returns at once, without waiting for a choice.
void TForm1::showTreePopup(const QPoint& global, bool onSelected) {
    action("Remove1")->setEnabled(onSelected);
    action("ChangeProfile1")->setEnabled(onSelected);
    TreePopupMenu->popup(global);
}
