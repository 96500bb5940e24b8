#pragma once

#include "jobs/TTree.h"
#include "media/ConverterOptions.h"

#include <QString>

#include <optional>

namespace jobs {

// What the builder needs besides the job itself.
struct BuildSettings {
    QString outputFolder; // the output folder box
    QString exeDir;       // ends with "/"; merged jobs write their pieces to its "Merge/"
    bool clipAccuracy =
        true; // clip mode: true "Accuracy" (exact, on the output), false "Speed" (on the input)
    bool mergeStage = false; // the pieces of merged jobs are being joined
    bool joinInputs = false; // the task writes all its inputs into one output
};

// The encoder names a job carries, as the converter knows them.
struct MappedEncoders {
    QString video;
    QString preset;
    QString fourcc;
    QString audio;
};
MappedEncoders mapEncoderNames(const QString& videoEncoder, const QString& audioEncoder);

media::TInputOptions BuildInputOptions(const TTree& job, bool clipAccuracy);

// Nothing when the job has no profile or is done. Normalises the job's encoder names ("Default" cleared,
// lower case) as a side effect.
std::optional<media::TOutputOptions> BuildOutputOptions(TTree& job, const BuildSettings& settings);

// "base_(new).ext", or the first free "base_(new_n).ext".
QString freeOutputPath(const QString& folder, const QString& base, const QString& ext);

// Shortest decimal form with up to 15 significant digits: 25, 29.97, 1.33333333333333.
QString decimalText(double v);

} // namespace jobs
