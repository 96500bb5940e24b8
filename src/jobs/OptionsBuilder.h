#pragma once

#include "jobs/TTree.h"
#include "media/ConverterOptions.h"

#include <QString>

#include <optional>
#include <string>

namespace jobs {

// What the builder needs besides the job itself.
struct BuildSettings {
    QString outputFolder; // the output folder box
    QString exeDir;       // ends with "/"; merged jobs write their pieces to settings::mergeFolder(exeDir)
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

// The job's encoder names as its output is built from them: "Default" cleared, lower case.
struct EncoderNames {
    QString video;
    QString audio;
};
EncoderNames normalisedEncoderNames(const TTree& job);

// A job's output options, and the encoder names the job takes over once it is queued (the panel then
// shows an empty name as "Default", and a profile saved from the job keeps what was converted).
struct OutputRecord {
    media::TOutputOptions options;
    EncoderNames encoders;
};

// The muxer and the file name ending of a job's output, as its options are built: the "psp" muxer for PSP and
// PS3 profiles, "_rv10.rm" and "_rv20.rm" for the two RealVideo profiles. An empty muxer is found from the
// ending.
struct OutputContainer {
    std::string format;
    QString extension;
};
OutputContainer outputContainer(const TTree& job);

// The job's output carries sound only: an audio profile, or WMA.
bool soundOnlyOutput(const TTree& job);

media::TInputOptions BuildInputOptions(const TTree& job, bool clipAccuracy);

// Nothing when the job has no profile or is done.
std::optional<OutputRecord> BuildOutputOptions(const TTree& job, const BuildSettings& settings);

// "base_(new).ext", or the first free "base_(new_n).ext": free of files and of the names queued outputs hold.
QString freeOutputPath(const QString& folder, const QString& base, const QString& ext);

// Shortest decimal form with up to 15 significant digits: 25, 29.97, 1.33333333333333.
QString decimalText(double v);

} // namespace jobs
