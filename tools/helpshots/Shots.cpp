/*
 * Drives the program's real windows through one long scripted session and saves a PNG at each
 * step. The table at the end ties every picture name to the function that takes it, and those
 * functions share the session's single main window. State carries over from one to the next: the
 * job list, the chosen profile, the selected row and the rows added by the editing windows. So the
 * functions are meant to run in table order. Modal windows are mostly handled through
 * `ShotSession::modal`, and a step that goes wrong throws `ShotError` with its reason.
 */
#include "Shots.h"

#include "ShotSession.h"

#include "editing/ClipWindow.h"
#include "editing/CropWindow.h"
#include "editing/EffectSettings.h"
#include "editing/EffectWindow.h"
#include "jobs/ConversionRun.h"
#include "jobs/ConvertWindow.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "merge/MergeWindow.h"
#include "preview/InfoWindow.h"
#include "preview/PreviewPane.h"
#include "preview/VideoPanel.h"
#include "profiles/ProfileBar.h"
#include "profiles/ProfileMenu.h"
#include "profiles/ProfilePane.h"
#include "settings/AppPaths.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstring>

namespace helpshots {

namespace {

// `clipWindow` takes the window as ready only once its time label reads something other than this.
const QString NoTime = QStringLiteral("00:00:00.000");
// The profile the manual converts for a phone with.
const QString PhoneProfile = QStringLiteral("Android Phone Video");

// Compares the bare file name without its folder, on top-level rows only; the first match wins. It
// throws instead of returning null, so callers use the result unchecked.
JobNode* jobNamed(TForm1& w, const QString& fileName) {
    for (int i = 0; i < w.jobList()->jobTree()->topLevelCount(); ++i) {
        JobNode* job = w.jobList()->jobTree()->topLevel(i);
        if (QFileInfo(job->rec.FileName).fileName() == fileName)
            return job;
    }
    throw ShotError(QStringLiteral("no job for %1 on the list").arg(fileName));
}

// Searches the direct children of the job only. The pointer stays owned by the job's child list.
// Some callers drop the result and use the call purely as a check that the row exists.
JobNode* rowNamed(JobNode* job, const QString& caption) {
    for (const auto& child : job->children)
        if (child->rec.Caption == caption)
            return child.get();
    throw ShotError(QStringLiteral("no %1 row under %2").arg(caption, job->rec.FileName));
}

// As a click on the row does.
void selectOnly(TForm1& w, JobNode* node) {
    const QModelIndex index = w.jobList()->jobTree()->indexOf(node);
    w.jobList()->Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    // NoUpdate moves the current row without touching the selection made above. As the selection
    // comes first, whatever reacts to the change of current row already finds the new selection in
    // place.
    w.jobList()->Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

// The check compares the length of the whole list with the number of files in the folder, so the
// list has to be empty beforehand. That is why `mergeWindow` clears it first.
void addSampleFolder(ShotSession& s) {
    TForm1& w = s.window();
    w.jobList()->addPaths({s.mediaDir()});
    require(w.jobList()->jobTree()->topLevelCount() == int(s.mediaFiles().size()),
            QStringLiteral("Add Folder did not add every sample file"));
}

// The job list down to its last row and a little more: the empty rest says nothing.
QImage listRows(ShotSession& s, QTreeView* tree) {
    // Grabbed before measuring: `grabWidget` waits until the window is shown and settled, so the
    // row positions read below belong to a finished layout.
    const QImage whole = s.grabWidget(tree);
    QModelIndex last;
    // `indexBelow` steps through rows as displayed, so child rows count only when their job is
    // expanded. In an empty list the first index is already invalid, and `last` stays invalid too.
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
        last = i;
    require(last.isValid(), QStringLiteral("the job list is empty"));
    // `visualRect` counts from the top of the viewport, while the picture also holds what lies
    // above it, such as the header. With a viewport starting at 24 and a last row ending at 80,
    // the cut is at 24 + 80 + 12 = 116. The `min` below keeps the cut inside the picture when the
    // rows fill the pane.
    const int bottom = tree->viewport()->geometry().top() + tree->visualRect(last).bottom() + 12;
    return whole.copy(0, 0, whole.width(), std::min(bottom, whole.height()));
}

// The name must match exactly. `effectWindow` uses the index both for the slider and for the page
// of the same effect.
int effectIndex(const char* name) {
    for (int i = 0; i < editing::EffectCount; ++i)
        if (std::strcmp(editing::EffectKinds[i].name, name) == 0)
            return i;
    throw ShotError(QStringLiteral("no effect %1").arg(QLatin1String(name)));
}

// A window of the program by its object name, wherever it was made.
QDialog* dialogNamed(TForm1& w, const char* name) {
    // `findChild` searches everything below the main window; the loop after it covers dialogs made
    // without that parent.
    if (auto* d = w.findChild<QDialog*>(QLatin1String(name)))
        return d;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(top); d && d->objectName() == QLatin1String(name))
            return d;
    // Null is no error here: `modal` reads it as "not there yet" and looks again until its time
    // runs out.
    return nullptr;
}

// The window a main menu item opens; MissingWindow while the item opens nothing.
void menuWindow(ShotSession& s, const char* item, const char* window, const QString& file) {
    TForm1& w = s.window();
    auto* action = w.findChild<QAction*>(QLatin1String(item));
    // Checked before anything is triggered, so a missing or disabled item is reported at once as
    // `MissingWindow` and not as a timeout.
    if (!action || !action->isEnabled())
        throw MissingWindow(
            QStringLiteral("the menu item %1 opens no window in this build").arg(QLatin1String(item)));
    // The dialog is looked up by name at each poll because the trigger may be what creates it.
    // Being visible is enough to be ready, and since nothing here closes the window, `modal`
    // cancels it after the picture.
    s.modal([&] { return dialogNamed(w, window); }, [action] { action->trigger(); }, [] { return true; },
            [&] { s.save(file, s.grabWindows({dialogNamed(w, window)})); });
}

// The one step that calls `show` on the main window. The later steps grab that window or its parts
// and count on it being visible, and this picture needs the list still empty.
void mainEmpty(ShotSession& s) {
    TForm1& w = s.window();
    w.show();
    s.save(QStringLiteral("main-empty.png"), s.grabWindows({&w}));
}

// Leaves more than a picture behind: the sample jobs it adds, with the phone profile set on each,
// are what the following steps work on.
void profileMenu(ShotSession& s) {
    TForm1& w = s.window();
    addSampleFolder(s);
    // The profile is applied to the selected jobs, and the check at the end expects it on all of
    // them.
    w.jobList()->Tree1->selectAll();
    emit w.profilePane()->profile_bar->pressed();
    profiles::ProfileMenu& menu = *w.profilePane()->PROMenu;
    require(waitFor([&] { return menu.isVisible(); }), QStringLiteral("the profile bar opened no menu"));
    menu.setActiveAction(menu.groupAction(profiles::BuiltInGroup));
    QMenu* group = menu.groupMenu(profiles::BuiltInGroup);
    require(waitFor([&] { return group->isVisible(); }), QStringLiteral("the Quorvel group did not open"));
    menu.filterBox()->setText(QStringLiteral("android"));
    // The group opened long, so it stands where the long list fitted on the screen; opened again it stands
    // beside its item, as it does when the pointer comes back to it.
    group->hide();
    menu.setActiveAction(menu.groupAction(profiles::BuiltInGroup));
    require(waitFor([&] { return group->isVisible(); }),
            QStringLiteral("the Quorvel group did not open again"));
    // Entries hidden by the filter are skipped, so finding the profile also shows that the typed
    // text kept it.
    QAction* phone = nullptr;
    for (QAction* a : menu.entries(profiles::BuiltInGroup))
        if (a->isVisible() && a->text() == PhoneProfile)
            phone = a;
    require(phone, QStringLiteral("typing did not leave %1 in the menu").arg(PhoneProfile));
    group->setActiveAction(phone);
    s.save(QStringLiteral("profile-menu.png"), s.grabWindows({&w, &menu, group}));
    // Triggering an action from code does not close the menus as a click would, so both are hidden
    // by hand.
    phone->trigger();
    group->hide();
    menu.hide();
    for (int i = 0; i < w.jobList()->jobTree()->topLevelCount(); ++i)
        require(w.jobList()->jobTree()->topLevel(i)->rec.ProfileName == PhoneProfile,
                QStringLiteral("the chosen profile did not reach every selected job"));
}

void mainWindow(ShotSession& s) {
    TForm1& w = s.window();
    selectOnly(w, jobNamed(w, QStringLiteral("sunset.mp4")));
    // Selecting returns before the preview has a picture; the wait runs the event loop until one
    // is there.
    require(waitFor([&] { return w.preview()->Panel1->shownPicture() != nullptr; }),
            QStringLiteral("the preview shows no picture"));
    s.save(QStringLiteral("main.png"), s.grabWindows({&w}));
}

// Selects nothing itself: it plays the job left selected by `mainWindow`, and the snapshot name
// checked at the end is built on that file, sunset.mp4.
void previewPane(ShotSession& s) {
    TForm1& w = s.window();
    w.preview()->YCLButton_playClick();
    settle(1500);
    w.preview()->YCLButton_pauseClick();
    // Both buttons must be back: play shows that the pause took hold, and the snapshot button is
    // needed for the click below.
    require(waitFor([&] {
                return w.preview()->YCLButton_play->isEnabled() && w.preview()->YCLButton_shot->isEnabled();
            }),
            QStringLiteral("the preview did not pause"));
    s.save(QStringLiteral("preview-pane.png"),
           s.grabWidget(w.findChild<QWidget*>(QStringLiteral("PreviewPane"))));
    // What the manual says a snapshot becomes.
    w.preview()->YCLButton_shotClick();
    // The folder is joined without a separator, so `exeDir` has to end in one. `prepare` empties
    // the Snapshot folder, so a file from an earlier run cannot satisfy the check.
    const QString snapshot = settings::exeDir() + QStringLiteral("Snapshot/sunset_1.JPG");
    // The size is 0 for a missing file as well as an empty one, so one test covers both. There is
    // no wait, so the file must be written by the time the click handler returns.
    require(QFileInfo(snapshot).size() > 0, QStringLiteral("the snapshot button wrote no %1").arg(snapshot));
}

void clipWindow(ShotSession& s) {
    TForm1& w = s.window();
    JobNode* sunset = jobNamed(w, QStringLiteral("sunset.mp4"));
    selectOnly(w, sunset);
    TForm_clip& c = *w.Form_clip;
    s.modal([&] { return &c; }, [&] { w.button_clipClick(); },
            [&] { return c.opened() && c.Label7->text() != NoTime; },
            [&] {
                // Each handler is called right after its own field is filled. The range of 1.5 to
                // 4.5 seconds lies inside the 6-second sample.
                c.Edit1->setText(QStringLiteral("00:00:01.500"));
                c.bsSkinButton1Click();
                c.Edit2->setText(QStringLiteral("00:00:04.500"));
                c.bsSkinButton2Click();
                // Playing the range, paused a moment later: a picture from inside it.
                c.YCLButton_play1Click();
                // The range lasts 3 seconds, so after about 1.2 seconds it is still playing when
                // pause is clicked.
                settle(1200);
                c.YCLButton_pause->click();
                require(waitFor([&] { return c.YCLButton_play->isEnabled(); }),
                        QStringLiteral("the clip window did not pause"));
                s.save(QStringLiteral("clip.png"), s.grabWindows({&c}));
                c.Button_OK->click();
            });
    // Called only for its throw: without a Clip row the OK button had no effect, and `jobRows`
    // would fail later for a less obvious reason.
    rowNamed(sunset, QStringLiteral("Clip"));
}

void cropWindow(ShotSession& s) {
    TForm1& w = s.window();
    JobNode* city = jobNamed(w, QStringLiteral("city-dusk.mp4"));
    selectOnly(w, city);
    TForm_crop& c = *w.Form_crop;
    s.modal([&] { return &c; }, [&] { w.Button_CropClick(); }, [&] { return c.opened(); },
            [&] {
                c.Button_autoClick();
                // While the preview plays, the window takes the new selection at its next picture.
                settle(300);
                // The sample is a 272-line scene placed 44 lines down in a 360-line frame, so the
                // picture runs from 44 to 44 + 272 = 316. Auto may cut up to 6 lines into the
                // picture on either side, but may leave no black line.
                require(c.crop().top >= 44 && c.crop().top <= 50 && c.crop().bottom >= 310 &&
                            c.crop().bottom <= 316,
                        QStringLiteral("Auto did not find the black borders: %1 %2 %3 %4")
                            .arg(c.crop().left)
                            .arg(c.crop().top)
                            .arg(c.crop().right)
                            .arg(c.crop().bottom));
                // In a 640-wide frame this takes equal margins: 64 on the left and 640 - 576 = 64
                // on the right.
                c.edit1->setValue(64);
                c.edit2->setValue(576);
                settle(400);
                s.save(QStringLiteral("crop.png"), s.grabWindows({&c}));
                c.Button_OK->click();
            });
    rowNamed(city, QStringLiteral("Crop"));
}

void effectWindow(ShotSession& s) {
    TForm1& w = s.window();
    JobNode* meadow = jobNamed(w, QStringLiteral("meadow.mkv"));
    selectOnly(w, meadow);
    TForm_effect& e = *w.Form_effect;
    s.modal([&] { return &e; }, [&] { w.button_effectClick(); }, [&] { return e.opened(); },
            [&] {
                // The right half of the picture.
                const editing::CropPicture& p = e.picture();
                // The left edge is the middle between the picture's sides. Dividing by 2.0 keeps a
                // half: sides at 10 and 331 give 170.5.
                e.setSelection({(p.PL + p.PR) / 2.0, double(p.PT), double(p.PR), double(p.PB)});
                e.Sliders[effectIndex("Brightness")]->setValue(40);
                const int mosaic = effectIndex("Mosaic");
                e.Sliders[mosaic]->setValue(8);
                // Brings the Mosaic page to the front for the picture; the Brightness value set
                // above stays in force on its own page.
                e.bsSkinPageControl1->setCurrentIndex(mosaic);
                settle(400);
                s.save(QStringLiteral("effect.png"), s.grabWindows({&e}));
                e.Button_OK->click();
            });
    rowNamed(meadow, QStringLiteral("Effect"));
}

// Needs the rows made by the clip, crop and effect steps. They are expanded first because
// `listRows` cuts the picture below the last displayed row.
void jobRows(ShotSession& s) {
    TForm1& w = s.window();
    w.jobList()->Tree1->expandAll();
    selectOnly(w, rowNamed(jobNamed(w, QStringLiteral("sunset.mp4")), QStringLiteral("Clip")));
    s.save(QStringLiteral("job-rows.png"), listRows(s, w.jobList()->Tree1));
}

void infoWindow(ShotSession& s) {
    TForm1& w = s.window();
    selectOnly(w, jobNamed(w, QStringLiteral("sunset.mp4")));
    // `Form_info` is read anew at each poll. `modal` calls the ready test only after the dialog
    // was found and is visible, so the pointer is not null there.
    s.modal([&] { return w.preview()->Form_info; }, [&] { w.preview()->Information1Click(); },
            [&] { return !w.preview()->Form_info->Edit1->text().isEmpty(); },
            [&] {
                settle(300);
                s.save(QStringLiteral("info.png"), s.grabWindows({w.preview()->Form_info}));
                w.preview()->Form_info->Button_OK->click();
            });
}

// Does without `modal`: the picture is taken from inside the progress signal while `StartRun` is
// still running. The handlers note failures in locals, which are checked once the run has
// returned.
void convertWindow(ShotSession& s) {
    TForm1& w = s.window();
    TForm_Convert& c = *w.Form_Convert;
    bool shot = false;
    QString failure;
    // Half-way through the second of three files: both bars part full, a picture in the preview.
    const QMetaObject::Connection midway = QObject::connect(
        &w.run(), &jobs::ConversionRun::progress, &c, [&](int task, qint64 current, qint64 total) {
            // Tasks count from 0, so 1 is the second file. With a total of 6000 the picture is
            // taken at the first report of 3000 or more; a total not yet known is passed over.
            if (shot || task != 1 || total <= 0 || current * 2 < total)
                return;
            // Set before the wait below, which runs the event loop: another progress report
            // arriving meanwhile would otherwise start a second picture.
            shot = true;
            // The converter holds while the picture is taken; the window keeps its "Pause" look.
            w.converter().PauseConversion();
            try {
                settle(1300);
                s.save(QStringLiteral("convert.png"), s.grabWindows({&c}));
            } catch (const std::exception& e) {
                // An exception must not travel through Qt's signal delivery, so its text is kept
                // and thrown again after the run.
                failure = QString::fromStdString(e.what());
            }
            // Reached after a failed picture too; a converter left paused would hold the run until
            // the guard ends it.
            w.converter().ResumeConversion();
        });
    // The zero timer puts the click off until the queue's own callback has returned and the event
    // loop is running again.
    w.onQueueFinished = [&] { QTimer::singleShot(0, &c, [&] { c.Button_SPClick(); }); };
    // A run that hangs must not hold the script for ever.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &c, [&] {
        failure = QStringLiteral("the conversion did not end in time");
        c.done(0);
    });
    // Five minutes. On expiry the handler closes the conversion window so that `StartRun` can
    // return.
    guard.start(300000);
    w.StartRun();
    guard.stop();
    // The progress handler and the finish callback refer to locals of this function, so both are
    // removed before it can return or throw.
    QObject::disconnect(midway);
    w.onQueueFinished = {};
    // Tested before `shot`, which is true even when saving the picture failed; this way the real
    // reason is the one reported.
    require(failure.isEmpty(), failure);
    require(shot, QStringLiteral("the run ended before the second file was half done"));
    for (int i = 0; i < w.jobList()->jobTree()->topLevelCount(); ++i)
        require(
            w.jobList()->jobTree()->topLevel(i)->rec.State == QLatin1String("Done"),
            QStringLiteral("%1 was not converted").arg(w.jobList()->jobTree()->topLevel(i)->rec.FileName));
}

void mergeWindow(ShotSession& s) {
    TForm1& w = s.window();
    // A fresh list: the converted jobs would show as done.
    w.jobList()->ClearJobs();
    addSampleFolder(s);
    // Three is the number of sample files, so the wait lasts until the window has listed every
    // job.
    s.modal([&] { return w.Form_Merge; }, [&] { w.button_mergeClick(); },
            [&] { return w.Form_Merge->ListBox1->count() == 3; },
            [&] {
                TForm_Merge& m = *w.Form_Merge;
                m.ListBox1->item(0)->setSelected(true);
                m.ListBox1->item(2)->setSelected(true);
                m.button_mergeClick();
                // The first and third files should now form one merged item that lists two files.
                // Clicking OK then passes it to the job list, where `mergedJob` looks for it.
                require(m.ListBox2->count() == 1 && m.ListBox3->count() == 2,
                        QStringLiteral("Merge made no merged item of the two files"));
                settle(300);
                s.save(QStringLiteral("merge.png"), s.grabWindows({&m}));
                m.Button_OK->click();
            });
}

void mergedJob(ShotSession& s) {
    TForm1& w = s.window();
    JobNode* merged = nullptr;
    // Runs through the whole list, so with several merged jobs the last one would be taken. None
    // at all leaves null, which the check below reports.
    for (int i = 0; i < w.jobList()->jobTree()->topLevelCount(); ++i)
        if (w.jobList()->jobTree()->topLevel(i)->rec.Merged)
            merged = w.jobList()->jobTree()->topLevel(i);
    require(merged && merged->children.size() == 2,
            QStringLiteral("the list has no merged job of two files"));
    w.jobList()->Tree1->expandAll();
    selectOnly(w, merged);
    s.save(QStringLiteral("merged-job.png"), listRows(s, w.jobList()->Tree1));
}

void preferencesWindow(ShotSession& s) {
    menuWindow(s, "N5671", "Form_Preferences", QStringLiteral("preferences.png"));
}

void aboutWindow(ShotSession& s) {
    menuWindow(s, "About1", "Form_About", QStringLiteral("about.png"));
}

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. A new
// entry belongs after the steps whose state it needs: the jobs come from the profile menu step and
// are replaced in the merge step. Each picture name is repeated in its function's save call, so
// change both together.
const std::vector<Shot>& shots() {
    static const std::vector<Shot> table = {
        {"main-empty.png", "the main window before any file is added", mainEmpty},
        {"profile-menu.png", "the profile menu over the main window, its Quorvel group narrowed by typing",
         profileMenu},
        {"main.png", "the main window with three jobs, one selected and its first picture in the preview",
         mainWindow},
        {"preview-pane.png", "the preview pane paused while playing, ready for a snapshot", previewPane},
        {"clip.png", "the clip window with a range typed in and its playing paused", clipWindow},
        {"crop.png", "the crop window after Auto, with the sides moved in", cropWindow},
        {"effect.png", "the effect window with two effects on the right half of the picture", effectWindow},
        {"job-rows.png", "the job list with the Clip, Crop and Effect rows", jobRows},
        {"info.png", "the information window of a job's file", infoWindow},
        {"convert.png", "the conversion window half-way through the second of three files", convertWindow},
        {"merge.png", "the merge window with two files joined into a merged item", mergeWindow},
        {"merged-job.png", "the job list with the merged job and its two files", mergedJob},
        {"preferences.png", "the preferences window", preferencesWindow},
        {"about.png", "the about window", aboutWindow},
    };
    return table;
}

} // namespace helpshots
