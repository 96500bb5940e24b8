// The main window's effect command: the effect window on the selected job, and its result in the job list.
#include "shell/MainWindow.h"

#include "editing/EditRows.h"
#include "editing/EffectWindow.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "platform/MessageBox.h"
#include "preview/PreviewPlayer.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"

#include <QTreeView>

void TForm1::button_effectClick() {
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty())
        return;
    JobNode* job = selected.front()->job();
    const TTree& rec = job->rec;
    if (rec.Merged || !rec.HasVideo)
        return;
    // The old film texture plays in the preview: without it the window does not open.
    probe_->Close();
    if (!probe_->Open(settings::fileNameStd(settings::exeDir() + QStringLiteral("data/oldfilm.dat"))) ||
        probe_->VideoStreamCount() == 0) {
        probe_->Close();
        platform::showMessage(platform::MsgKind::Warning, platform::MsgButtons::Ok, RequiredFilesMissing,
                              this);
        return;
    }
    // The job's own source: the region is in its pixels, whatever the preview shows.
    Form_effect->SourceFile = rec.FileName;
    Form_effect->Effect = editing::effectSettingsOf(rec);
    FFPlayer->player().Stop();
    // The window closes the texture when it closes, whichever way.
    if (Form_effect->exec() != QDialog::Accepted)
        return;
    JobNode* effect = editing::applyEffect(*jobTree_, job, Form_effect->Effect);
    const QModelIndex index = jobTree_->indexOf(effect);
    Tree1->expand(index);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}
