#pragma once

#include "jobs/JobQueue.h"
#include "jobs/OptionsBuilder.h"
#include "jobs/TTree.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

struct JobNode;

namespace media {
class Converter;
}

namespace merge {

// What a run with merged jobs keeps between its two stages: the pieces converted from each input, and which
// merged job each group of pieces joins into.
struct MergeBook {
    // Piece paths in task order; GroupEnd after the last piece of each merged job.
    QStringList MergeTemp;
    // The merged job of each group of MergeTemp, as decimal IDs.
    QStringList Merge_ID_LIST;
    // The pieces are being joined, or the run was stopped: the queue's end finishes the run.
    bool MergeStage = false;

    // The queue ended with pieces that still wait to be joined.
    bool joinDue() const { return !MergeTemp.isEmpty() && !MergeStage; }
};

inline const QString GroupEnd = QStringLiteral(" ");

// The input rows of a merged job: its children up to its first feature row ("Effect").
std::vector<JobNode*> inputNodes(JobNode& merged);

enum class PiecesQueued { Ok, OutputFailed };
struct Pieces {
    PiecesQueued outcome = PiecesQueued::Ok;
    // For the merged job, whatever the outcome.
    jobs::JobUpdate update;
};
// First stage for one merged job: one task per input that can be opened, each writing a "Merge_Temp" piece
// with the merged job's output settings, fitted to that input's picture, into "Merge/" beside the
// executable (made when missing). An input that cannot be opened is left out. On OutputFailed the task was
// removed and nothing more should be queued.
Pieces queuePieces(media::Converter& converter, const TTree& merged, const std::vector<TTree>& inputs,
                   const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds);

enum class JoinsQueued { Ok, ClearRefused, Failed };
// Second stage: one task per group of pieces, the pieces as its inputs in order, joined by stream copy into
// the merged job's output. The tasks are not started. `findJob` gives the merged job of an ID. On Failed a
// group's output could not be set (or its first piece could not be opened); the queue is left cleared.
JoinsQueued queueJoins(media::Converter& converter, const std::function<const TTree*(int32_t)>& findJob,
                       const jobs::BuildSettings& settings, MergeBook& book, QStringList& taskJobIds,
                       int32_t& nextJobId);

// The record one input's piece is built from: the merged job's output settings with the input's picture size,
// its tracks and its own choice of them.
TTree pieceRecord(const TTree& merged, const TTree& input);

// The record the joining task's output is built from: the merged job's name and output settings, the
// pieces copied rather than re-encoded.
TTree joiningRecord(const TTree& merged);

// Deletes the pieces and forgets the run.
void deletePieces(MergeBook& book);

} // namespace merge
