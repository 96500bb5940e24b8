#pragma once

#include "jobs/OptionsBuilder.h"
#include "jobs/TTree.h"
#include "media/ConverterOptions.h"

#include <QSize>

#include <optional>
#include <span>
#include <string>

namespace media {
class Converter;
}

namespace jobs {

// What a job's record takes over once it is queued: the encoder names its output was built from, and for a
// merged job the picture size of its last input (its pieces are fitted to their own pictures one by one).
struct JobUpdate {
    std::optional<EncoderNames> encoders;
    std::optional<QSize> sourceSize;
};
void applyJobUpdate(TTree& job, const JobUpdate& update);

enum class QueueStep { Queued, InputFailed, OutputUnsupported, OutputFailed };

struct QueuedJob {
    QueueStep step = QueueStep::InputFailed;
    // The task's index and its output options once queued.
    int task = -1;
    media::TOutputOptions output;
    // For the job whatever the step: set as soon as its output options were built.
    JobUpdate update;
    // The converter's reason when a step failed.
    std::string error;
};

// Queues one converter task for `job`: its input options, its output options and its output file, whose name
// the converter reserves at once so that the next job of the same name gets the next free name. The task
// reads `sources` one after another, or the job's own file when there are none; a source that cannot be
// read (or one beyond the converter's limit of inputs) fails the step as InputFailed. With `checkOutputFirst`
// the task's first input must give the output a stream to write before the name is reserved. A step that
// fails leaves no task of the job behind.
QueuedJob queueJob(media::Converter& converter, const TTree& job, const BuildSettings& settings,
                   std::span<const TTree> sources = {}, bool checkOutputFirst = false);

} // namespace jobs
