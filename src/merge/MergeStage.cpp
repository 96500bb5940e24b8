#include "merge/MergeStage.h"

#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"

#include <QDir>
#include <QFile>

namespace merge {

std::vector<JobNode*> inputNodes(JobNode& merged) {
    std::vector<JobNode*> inputs;
    for (const auto& child : merged.children) {
        if (child->isFeatureRow())
            break;
        inputs.push_back(child.get());
    }
    return inputs;
}

Pieces queuePieces(media::Converter& converter, const TTree& merged, const std::vector<TTree>& inputs,
                   const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds) {
    // The folder belongs to the installation, but a missing one is no reason to refuse the run.
    QDir().mkpath(settings.exeDir + QStringLiteral("Merge"));
    book.Merge_ID_LIST << QString::number(merged.JobID);
    Pieces pieces;
    for (const TTree& input : inputs) {
        const TTree piece = pieceRecord(merged, input);
        pieces.update.sourceSize = QSize(input.SourceWidth, input.SourceHeight);
        const jobs::QueuedJob queued = jobs::queueJob(converter, piece, settings, std::span(&input, 1));
        if (queued.update.encoders)
            pieces.update.encoders = queued.update.encoders;
        if (queued.step == jobs::QueueStep::InputFailed)
            continue;
        if (queued.step != jobs::QueueStep::Queued) {
            pieces.outcome = PiecesQueued::OutputFailed;
            return pieces;
        }
        taskJobIds << QString::number(merged.JobID);
        book.MergeTemp << QString::fromStdString(queued.output.OutputPath);
    }
    book.MergeTemp << GroupEnd;
    return pieces;
}

TTree pieceRecord(const TTree& merged, const TTree& input) {
    TTree piece = merged;
    // Each piece is fitted to its own picture and keeps the tracks of its own input.
    piece.SourceWidth = input.SourceWidth;
    piece.SourceHeight = input.SourceHeight;
    piece.SourceTracks = input.SourceTracks;
    piece.SourceChapters = input.SourceChapters;
    piece.SourceHasTags = input.SourceHasTags;
    jobs::copyTrackChoice(input, piece);
    // What the joined output leaves out, no piece needs to carry.
    piece.NoChapters = piece.NoChapters || merged.NoChapters;
    piece.NoTags = piece.NoTags || merged.NoTags;
    return piece;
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
    r.NoChapters = merged.NoChapters;
    r.NoTags = merged.NoTags;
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
    qsizetype group = 0;
    std::vector<TTree> pieces;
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
            pieces.push_back(piece);
            continue;
        }
        const TTree* merged =
            group < book.Merge_ID_LIST.size() ? findJob(book.Merge_ID_LIST[group].toInt()) : nullptr;
        ++group;
        // A group without pieces, or whose first piece cannot be opened, has no task to join into.
        if (pieces.empty() || !merged)
            return fail();
        if (jobs::queueJob(converter, joiningRecord(*merged), joining, pieces).step !=
            jobs::QueueStep::Queued)
            return fail();
        pieces.clear();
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
