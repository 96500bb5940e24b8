#include "merge/MergeStage.h"

#include "jobs/JobTree.h"
#include "media/Converter.h"

#include <QDir>
#include <QFile>

namespace merge {

std::vector<JobNode*> inputNodes(JobNode& merged) {
    std::vector<JobNode*> inputs;
    for (const auto& child : merged.children) {
        if (child->rec.Caption == QLatin1String("Effect"))
            break;
        inputs.push_back(child.get());
    }
    return inputs;
}

PiecesQueued queuePieces(media::Converter& converter, TTree& merged, const std::vector<TTree>& inputs,
                         const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds) {
    // The folder belongs to the installation, but a missing one is no reason to refuse the run.
    QDir().mkpath(settings.exeDir + QStringLiteral("Merge"));
    book.Merge_ID_LIST << QString::number(merged.JobID);
    for (const TTree& input : inputs) {
        const media::TInputOptions in = jobs::BuildInputOptions(input, settings.clipAccuracy);
        const int task = converter.AddTask(in.InputPath, in);
        // Each piece is fitted to its own picture.
        merged.SourceWidth = input.SourceWidth;
        merged.SourceHeight = input.SourceHeight;
        if (task < 0)
            continue;
        const auto out = jobs::BuildOutputOptions(merged, settings);
        if (!out || !converter.SetOutputFile(task, out->OutputPath, *out)) {
            converter.RemoveTask(task);
            return PiecesQueued::OutputFailed;
        }
        taskJobIds << QString::number(merged.JobID);
        book.MergeTemp << QString::fromStdString(out->OutputPath);
    }
    book.MergeTemp << GroupEnd;
    return PiecesQueued::Ok;
}

TTree joiningRecord(const TTree& merged) {
    TTree r;
    r.JobID = merged.JobID;
    r.FileName = merged.FileName;
    r.OutputBaseName = merged.OutputBaseName;
    r.Volume = merged.Volume;
    r.FormatTag = merged.FormatTag;
    r.Extension = merged.Extension;
    r.Width = merged.Width;
    r.Height = merged.Height;
    r.Video_Bitrate = merged.Video_Bitrate;
    r.Frame_Rate = merged.Frame_Rate;
    r.Sample_Rate = merged.Sample_Rate;
    r.Audio_Bitrate = merged.Audio_Bitrate;
    r.Channels = merged.Channels;
    r.Interpolation = merged.Interpolation;
    r.ResizeStyle = merged.ResizeStyle;
    r.Zoom = merged.Zoom;
    r.Norm = merged.Norm;
    r.Formate = merged.Formate;
    r.EstimatedSize = merged.EstimatedSize;
    r.State = QStringLiteral("Ready");
    // The pieces are already fitted and padded; no source size is needed.
    r.AspectRatio = QStringLiteral("1");
    r.AudioEncoder = QStringLiteral("copy");
    r.VideoEncoder = QStringLiteral("copy");
    return r;
}

JoinsQueued queueJoins(media::Converter& converter, const std::function<const TTree*(int32_t)>& findJob,
                       const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds,
                       int32_t& nextJobId) {
    if (!converter.ClearTasks())
        return JoinsQueued::ClearRefused;
    jobs::BuildSettings joining = settings;
    joining.mergeStage = true;
    joining.joinInputs = true;
    book.MergeStage = true;
    int task = -1;
    bool firstOfGroup = true;
    qsizetype group = 0;
    auto fail = [&] {
        converter.ClearTasks();
        book.Merge_ID_LIST.clear();
        return JoinsQueued::Failed;
    };
    for (const QString& entry : book.MergeTemp) {
        if (entry != GroupEnd) {
            TTree piece;
            piece.JobID = nextJobId++;
            piece.FileName = piece.OutputBaseName = entry;
            const media::TInputOptions in = jobs::BuildInputOptions(piece, settings.clipAccuracy);
            if (firstOfGroup)
                task = converter.AddTask(in.InputPath, in);
            else if (task >= 0)
                converter.AddInputFile(task, in.InputPath, in);
            firstOfGroup = false;
            continue;
        }
        firstOfGroup = true;
        const TTree* merged =
            group < book.Merge_ID_LIST.size() ? findJob(book.Merge_ID_LIST[group].toInt()) : nullptr;
        ++group;
        // A group whose first piece cannot be opened has no task to join into.
        if (task < 0 || !merged)
            return fail();
        TTree record = joiningRecord(*merged);
        auto out = jobs::BuildOutputOptions(record, joining);
        if (!out)
            return fail();
        // Some containers name their own encoders; the pieces already carry them.
        out->VideoEncoderName = out->AudioEncoderName = "copy";
        out->VideoPresetName.clear();
        if (!converter.SetOutputFile(task, out->OutputPath, *out))
            return fail();
        task = -1;
    }
    taskJobIds = book.Merge_ID_LIST;
    book.Merge_ID_LIST.clear();
    return JoinsQueued::Ok;
}

void deletePieces(MergeBook& book) {
    for (const QString& piece : book.MergeTemp)
        if (piece != GroupEnd)
            QFile::remove(piece);
    book = MergeBook{};
}

} // namespace merge
