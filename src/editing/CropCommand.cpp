// The main window's crop command: the crop window on the selected job, and its result in the job list.
#include "shell/MainWindow.h"

#include "editing/CropWindow.h"
#include "editing/EditRows.h"
#include "jobs/JobTree.h"
#include "preview/PreviewPlayer.h"

#include <QTreeView>

void TForm1::Button_CropClick() {
    const std::vector<JobNode*> selected = selectedNodes();
    if (selected.empty())
        return;
    JobNode* job = selected.front()->job();
    const TTree& rec = job->rec;
    if (rec.Merged)
        return;
    // The job's own source: the crop is in its pixels, whatever the preview shows.
    Form_crop->SourceFile = rec.FileName;
    Form_crop->CropPrev = {rec.CropPrevLeft, rec.CropPrevRight, rec.CropPrevTop, rec.CropPrevBottom};
    Form_crop->Crop = {rec.CropLeft, rec.CropRight, rec.CropTop, rec.CropBottom};
    Form_crop->CropView = {rec.CropViewLeft, rec.CropViewRight, rec.CropViewTop, rec.CropViewBottom};
    FFPlayer->player().Stop();
    if (Form_crop->exec() != QDialog::Accepted)
        return;
    JobNode* crop =
        editing::applyCrop(*jobTree_, job, Form_crop->CropPrev, Form_crop->Crop, Form_crop->CropView);
    if (!crop)
        return;
    const QModelIndex index = jobTree_->indexOf(crop);
    Tree1->expand(index);
    Tree1->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Tree1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}
