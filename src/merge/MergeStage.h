#pragma once

#include "jobs/JobQueue.h"
#include "jobs/OptionsBuilder.h"
#include "jobs/TTree.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct JobNode;

namespace media {
class Converter;
class FolderClaim;
} // namespace media

namespace merge {

// A merged job of the run that lost a piece: it is not joined, and nothing of it is written.
struct LostJob {
    int32_t job = 0;
    // What went wrong, for the user.
    QString reason;
};

// What a run with merged jobs keeps between its two stages: the pieces converted from each input, and which
// merged job each group of pieces joins into.
struct MergeBook {
    // Piece paths in task order; GroupEnd after the last piece of each merged job. Once the pieces are
    // converted (notePieces), each is the file written, or empty when its task wrote nothing.
    QStringList MergeTemp;
    // The first-stage task of each MergeTemp entry; -1 for a group end and once the pieces are noted.
    QList<int> PieceTasks;
    // Held while the run has pieces in "Merge/", so that a program starting meanwhile leaves them alone.
    std::shared_ptr<media::FolderClaim> Claim;
    // The merged job of each group of MergeTemp, as decimal IDs.
    QStringList Merge_ID_LIST;
    // The pieces are being joined, or the run was stopped: the queue's end finishes the run.
    bool MergeStage = false;
    // The file each first-stage task converts into a piece, by task index.
    QHash<int, QString> PieceSources;
    // Merged jobs that lost a piece, in the order it happened; how many of them the user was told of.
    std::vector<LostJob> Lost;
    size_t LostTold = 0;

    // The queue ended with pieces that still wait to be joined.
    bool joinDue() const { return !MergeTemp.isEmpty() && !MergeStage; }
    bool lost(int32_t job) const;
    // Notes that the piece of a first-stage task failed; its merged job is then not joined.
    void pieceFailed(int task, const TTree& merged, const QString& error);
    // What went wrong with the jobs lost since the last call, one line each.
    QStringList untoldLosses();
};

inline const QString GroupEnd = QStringLiteral(" ");

// The input rows of a merged job: its children up to its first feature row ("Effect").
std::vector<JobNode*> inputNodes(JobNode& merged);

enum class PiecesQueued { Ok, InputFailed, OutputFailed };
struct Pieces {
    PiecesQueued outcome = PiecesQueued::Ok;
    // For the merged job, whatever the outcome.
    jobs::JobUpdate update;
};
// First stage for one merged job: one task per input, each writing a "Merge_Temp" piece with the merged
// job's output settings, fitted to that input's picture and cut, cropped and given effects as the input
// carries them, into the merge folder (settings::mergeFolder, made when missing). On InputFailed an input
// could not be opened: none of the job's pieces stay queued, and the job is noted in book.Lost; other jobs
// may go on. On OutputFailed the task was removed and nothing more should be queued.
Pieces queuePieces(media::Converter& converter, const TTree& merged, const std::vector<TTree>& inputs,
                   const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds);

enum class JoinsQueued { Ok, ClearRefused, Failed };
// Second stage: one task per group of pieces, the pieces as its inputs in order, joined by stream copy into
// the merged job's output. The tasks are not started. `findJob` gives the merged job of an ID. A merged job
// that lost a piece, or whose join cannot be set up, is left out and noted in book.Lost; the others are
// queued. Failed when no join is left to run; the queue is then left cleared.
JoinsQueued queueJoins(media::Converter& converter, const std::function<const TTree*(int32_t)>& findJob,
                       const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds,
                       int32_t& nextJobId);

// The record one input's piece is built from: the merged job's output settings with the input's file,
// picture size, tracks and its own choice of them. The input's own clip, crop and effect win over the merged
// job's; with its own effect the piece carries the input's JobID, so that the frame hook finds its values.
TTree pieceRecord(const TTree& merged, const TTree& input);

// The record the joining task's output is built from: the merged job's name and output settings, the
// pieces copied rather than re-encoded.
TTree joiningRecord(const TTree& merged);

// Notes in book.MergeTemp the files the first stage's tasks wrote: a piece takes another free name when
// its own was taken meanwhile, and one that was never written has no file to join or delete.
void notePieces(const media::Converter& converter, MergeBook& book);

// Deletes the pieces this run wrote (`converter` ran the first stage) and forgets the run.
void deletePieces(MergeBook& book, const media::Converter& converter);

// Deletes what killed runs left in the pieces' folder: part files of nobody's, and the pieces
// ("Merge_Temp_(new...)") when no running program has a claim on the folder. Returns the paths deleted.
QStringList removeLeftPieces(const QString& mergeFolder);

} // namespace merge
