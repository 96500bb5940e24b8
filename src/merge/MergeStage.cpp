/*
 * Converts merged jobs in two stages: each input first becomes a piece file with the merged job's
 * settings, then the pieces of a job are joined by stream copy. MergeBook carries the state
 * across: MergeTemp and PieceTasks stay in step entry by entry, and the n-th group end belongs to
 * the n-th ID in Merge_ID_LIST. A job that loses a piece is recorded in Lost and not joined, while
 * the others go on. The written paths are looked up by task index, so they must be noted before
 * the converter's tasks are cleared for the second stage.
 */
#include "merge/MergeStage.h"

#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Converter.h"
#include "media/OutputFiles.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace merge {

// The nodes still belong to the merged job, so the pointers hold only as long as its children stay
// in place.
std::vector<JobNode*> inputNodes(JobNode& merged) {
    std::vector<JobNode*> inputs;
    for (const auto& child : merged.children) {
        if (child->isFeatureRow())
            break;
        inputs.push_back(child.get());
    }
    return inputs;
}

namespace {

// The merged job's name as the user sees it in messages.
QString quotedName(const TTree& merged) {
    return QLatin1Char('"') + merged.FileName + QLatin1Char('"');
}

// Keeps the first reason for a job and ignores later ones, so the user gets one message per job
// even when several of its pieces fail.
void loseJob(MergeBook& book, const TTree& merged, const QString& why) {
    if (!book.lost(merged.JobID))
        book.Lost.push_back(
            {merged.JobID, QStringLiteral("%1 was not joined: %2").arg(quotedName(merged), why)});
}

} // namespace

bool MergeBook::lost(int32_t job) const {
    return std::any_of(Lost.begin(), Lost.end(), [job](const LostJob& l) { return l.job == job; });
}

// For a job named "Merged Item 1" whose input a.mp4 failed with error "disk full", the reason
// reads: "Merged Item 1" was not joined: a.mp4 did not convert (disk full).
void MergeBook::pieceFailed(int task, const TTree& merged, const QString& error) {
    QString why =
        QStringLiteral("%1 did not convert").arg(PieceSources.value(task, QStringLiteral("a file")));
    if (!error.isEmpty())
        why += QStringLiteral(" (%1)").arg(error);
    loseJob(*this, merged, why);
}

QStringList MergeBook::untoldLosses() {
    QStringList lines;
    // LostTold moves on with the loop and keeps its value between calls: with three losses and one
    // told, this call returns two lines and the next none.
    for (; LostTold < Lost.size(); ++LostTold)
        lines << Lost[LostTold].reason;
    return lines;
}

Pieces queuePieces(media::Converter& converter, const TTree& merged, const std::vector<TTree>& inputs,
                   const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds) {
    // The folder belongs to the program's layout, but a missing one is no reason to refuse the run.
    const QString folder = QDir::cleanPath(settings::mergeFolder(settings.exeDir));
    QDir().mkpath(folder);
    // Made once for the run and shared by its merged jobs. It is taken before the first piece is
    // queued, because removeLeftPieces deletes pieces from a folder nobody claims.
    if (!book.Claim)
        book.Claim = std::make_shared<media::FolderClaim>(folder.toStdString());
    Pieces pieces;
    std::vector<int> tasks;
    for (const TTree& input : inputs) {
        const TTree piece = pieceRecord(merged, input);
        pieces.update.sourceSize = QSize(input.SourceWidth, input.SourceHeight);
        const jobs::QueuedJob queued = jobs::queueJob(converter, piece, settings);
        if (queued.update.encoders)
            pieces.update.encoders = queued.update.encoders;
        if (queued.step == jobs::QueueStep::InputFailed) {
            // A join without this input would not be the job the user made: none of its pieces are made.
            for (auto t = tasks.rbegin(); t != tasks.rend(); ++t) {
                converter.RemoveTask(*t);
                book.PieceSources.remove(*t);
                // Each task of this job added one entry to the end of each of these lists, so
                // taking one off per task removes exactly this job's entries and leaves those of
                // earlier jobs.
                taskJobIds.removeLast();
                book.MergeTemp.removeLast();
                book.PieceTasks.removeLast();
            }
            loseJob(book, merged, QString::fromStdString(queued.error));
            pieces.outcome = PiecesQueued::InputFailed;
            return pieces;
        }
        if (queued.step != jobs::QueueStep::Queued) {
            pieces.outcome = PiecesQueued::OutputFailed;
            return pieces;
        }
        tasks.push_back(queued.task);
        book.PieceSources.insert(queued.task, input.FileName);
        taskJobIds << QString::number(merged.JobID);
        // This is the planned path; notePieces later replaces it with the file really written.
        book.MergeTemp << settings::fileNameFromBytes(queued.output.OutputPath);
        book.PieceTasks << queued.task;
    }
    // Closes the group: one ID per group end lets queueJoins pair them by counting. The -1 fills
    // the group end's place in PieceTasks, so that both lists keep the same indexes.
    book.Merge_ID_LIST << QString::number(merged.JobID);
    book.MergeTemp << GroupEnd;
    book.PieceTasks << -1;
    return pieces;
}

// Starts from the merged job and overrides what belongs to the input. The size limit is shared out
// by length: with a limit of 100 MB, an input of 30 s in a job of 120 s gets 100 * 0.98 * 30 / 120
// = 24.5 MB.
TTree pieceRecord(const TTree& merged, const TTree& input) {
    TTree piece = merged;
    piece.FileName = input.FileName;
    // Each piece is fitted to its own picture and keeps the tracks of its own input.
    piece.SourceWidth = input.SourceWidth;
    piece.SourceHeight = input.SourceHeight;
    piece.SourceFrameRate = input.SourceFrameRate;
    // Pieces joined by copy must agree on their size and rate: "Keep Original" is the joined job's own, its
    // first source's.
    if (piece.Width < 0 && merged.SourceWidth > 0 && merged.SourceHeight > 0) {
        piece.Width = merged.SourceWidth;
        piece.Height = merged.SourceHeight;
    }
    // When the joined job's source rate is unknown, a fixed 25 still gives all its pieces the same
    // rate.
    if (piece.Frame_Rate < 0)
        piece.Frame_Rate = merged.SourceFrameRate > 0 ? merged.SourceFrameRate : 25;
    piece.SourceTracks = input.SourceTracks;
    piece.SourceChapters = input.SourceChapters;
    piece.SourceHasTags = input.SourceHasTags;
    jobs::copyTrackChoice(input, piece);
    // What the joined output leaves out, no piece needs to carry.
    piece.NoChapters = piece.NoChapters || merged.NoChapters;
    piece.NoTags = piece.NoTags || merged.NoTags;
    jobs::takeEdits(input, piece);
    if (input.EffectOn)
        piece.JobID = input.JobID;
    // Each piece gets the share of the limit its length takes, less a little for the joined container's own
    // index, so that the pieces joined stay under it.
    if (merged.SizeLimit > 0 && merged.Duration > 0)
        piece.SizeLimit = static_cast<int64_t>(static_cast<double>(merged.SizeLimit) * 0.98 *
                                               static_cast<double>(jobs::convertedLength(input)) /
                                               static_cast<double>(merged.Duration));
    return piece;
}

// Fills a fresh record field by field instead of copying the whole job, so that clip, crop, effect
// and size limit stay behind: the pieces already have them applied.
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
    r.Quality = merged.Quality;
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
    if (converter.Working())
        return JoinsQueued::ClearRefused;
    // Has to come before ClearTasks, which drops the tasks whose written paths are asked for here.
    notePieces(converter, book);
    if (!converter.ClearTasks())
        return JoinsQueued::ClearRefused;
    jobs::BuildSettings joining = settings;
    joining.mergeStage = true;
    joining.joinInputs = true;
    // From here on joinDue is false, so the end of the joining queue finishes the run instead of
    // starting another join.
    book.MergeStage = true;
    qsizetype group = 0;
    QStringList joined;
    std::vector<TTree> pieces;
    bool missing = false;
    for (const QString& entry : book.MergeTemp) {
        // For the entries a, b, end, empty, c, end, the first group joins a and b, while the
        // second is short of a piece and its job is given up, although c was written.
        if (entry.isEmpty()) {
            missing = true;
            continue;
        }
        if (entry != GroupEnd) {
            TTree piece;
            piece.JobID = nextJobId++;
            piece.FileName = piece.OutputBaseName = entry;
            pieces.push_back(piece);
            continue;
        }
        // The job may no longer be found; its group is then passed over, but still counted, so
        // that later groups keep their own IDs.
        const TTree* merged =
            group < book.Merge_ID_LIST.size() ? findJob(book.Merge_ID_LIST[group].toInt()) : nullptr;
        ++group;
        // Empties the collection before any of the exits below, or the pieces of a skipped group
        // would be joined into the next job.
        const std::vector<TTree> groupPieces = std::exchange(pieces, {});
        if (merged && std::exchange(missing, false))
            loseJob(book, *merged, QStringLiteral("a piece of it was not written"));
        if (!merged || groupPieces.empty() || book.lost(merged->JobID))
            continue;
        const jobs::QueuedJob queued =
            jobs::queueJob(converter, joiningRecord(*merged), joining, groupPieces);
        if (queued.step != jobs::QueueStep::Queued) {
            loseJob(book, *merged, QString::fromStdString(queued.error));
            continue;
        }
        joined << QString::number(merged->JobID);
    }
    // Only the IDs are dropped. MergeTemp stays, since deletePieces needs the paths once the
    // joining is over.
    book.Merge_ID_LIST.clear();
    if (joined.isEmpty()) {
        converter.ClearTasks();
        return JoinsQueued::Failed;
    }
    // Replaces the first stage's IDs, one per piece, with one per join in the order queued. When
    // nothing could be queued, the caller's list is left as it was.
    taskJobIds = joined;
    return JoinsQueued::Ok;
}

void notePieces(const media::Converter& converter, MergeBook& book) {
    for (qsizetype i = 0; i < book.PieceTasks.size() && i < book.MergeTemp.size(); ++i) {
        if (book.PieceTasks[i] < 0)
            continue;
        book.MergeTemp[i] = QString::fromStdString(converter.WrittenOutputFile(book.PieceTasks[i]));
        // Marks the entry as noted, so a second call skips it. Without this, deletePieces would
        // ask for the old index after the joins were queued and could get the path of a joined
        // output.
        book.PieceTasks[i] = -1;
    }
}

void deletePieces(MergeBook& book, const media::Converter& converter) {
    // A name planned for a piece that was never written may be another program's file by now.
    notePieces(converter, book);
    for (const QString& piece : book.MergeTemp)
        if (!piece.isEmpty() && piece != GroupEnd)
            QFile::remove(piece);
    // Also gives up the book's hold on the folder claim, which is why the files are deleted first.
    book = MergeBook{};
}

QStringList removeLeftPieces(const QString& mergeFolder) {
    QStringList removed;
    for (const std::string& path : media::removeLeftParts(mergeFolder.toStdString()))
        removed << QString::fromStdString(path);
    // Part files are cleared in either case, but whole pieces may belong to a run still going on,
    // so a claim on the folder ends the work here.
    if (media::folderClaimed(mergeFolder.toStdString()))
        return removed;
    const QDir dir(mergeFolder);
    for (const QFileInfo& f :
         dir.entryInfoList({QStringLiteral("Merge_Temp_(new*")}, QDir::Files | QDir::Hidden)) {
        // Only the pieces this user's runs made.
        if (f.isSymLink() || f.ownerId() != ::geteuid())
            continue;
        // A file that cannot be deleted is skipped and not reported.
        if (QFile::remove(f.filePath()))
            removed << f.filePath();
    }
    return removed;
}

} // namespace merge
