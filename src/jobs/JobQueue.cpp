/*
 * Turns one job into one converter task and hands back what was settled on the way. queueJob adds
 * the inputs, then builds and optionally checks the output, then sets the output file; a step that
 * fails once the task exists takes it out again. The job it reads is const, so the encoder names
 * travel in the result until applyJobUpdate writes them into a record.
 */
#include "jobs/JobQueue.h"

#include "media/Converter.h"

namespace jobs {

// An empty optional leaves its fields as they are, so a job that failed before its output was
// built keeps its encoder names.
void applyJobUpdate(TTree& job, const JobUpdate& update) {
    if (update.encoders) {
        job.VideoEncoder = update.encoders->video;
        job.AudioEncoder = update.encoders->audio;
    }
    if (update.sourceSize) {
        job.SourceWidth = update.sourceSize->width();
        job.SourceHeight = update.sourceSize->height();
    }
}

QueuedJob queueJob(media::Converter& converter, const TTree& job, const BuildSettings& settings,
                   std::span<const TTree> sources, bool checkOutputFirst) {
    if (sources.empty())
        sources = std::span<const TTree>(&job, 1);
    QueuedJob q;
    const media::TInputOptions first = BuildInputOptions(sources.front(), settings.clipAccuracy);
    q.task = converter.AddTask(first.InputPath, first);
    if (q.task < 0) {
        q.error = converter.LastErrorMessage();
        return q;
    }
    auto drop = [&](QueueStep step, std::string error) {
        q.step = step;
        q.error = std::move(error);
        converter.RemoveTask(q.task);
        q.task = -1;
        return q;
    };
    // An output that silently lacks one of its sources would not be what was asked for.
    for (const TTree& source : sources.subspan(1)) {
        const media::TInputOptions in = BuildInputOptions(source, settings.clipAccuracy);
        if (!converter.AddInputFile(q.task, in.InputPath, in))
            return drop(QueueStep::InputFailed, converter.LastErrorMessage());
    }
    const std::optional<OutputRecord> out = BuildOutputOptions(job, settings);
    if (!out)
        return drop(QueueStep::OutputFailed, "The job has no profile or is converted already");
    // Filled before the check and SetOutputFile, so the encoder names are still reported when
    // either of those fails.
    q.update.encoders = out->encoders;
    if (checkOutputFirst) {
        if (std::string missing = converter.CheckOutput(q.task, out->options); !missing.empty())
            return drop(QueueStep::OutputUnsupported, std::move(missing));
    }
    if (!converter.SetOutputFile(q.task, out->options.OutputPath, out->options))
        return drop(QueueStep::OutputFailed, converter.LastErrorMessage());
    q.step = QueueStep::Queued;
    q.output = out->options;
    return q;
}

} // namespace jobs
