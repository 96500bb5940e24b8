// quorvel-cli: the catalogue, the job record, the options builder and the converter without a window.

#include "cli/CliJob.h"
#include "cli/CliOptions.h"
#include "cli/ProgressReport.h"
#include "cli/TrackListing.h"
#include "jobs/ConversionRun.h"
#include "jobs/JobRecords.h"
#include "jobs/OptionsBuilder.h"
#include "media/Converter.h"
#include "media/LibraryCheck.h"
#include "media/Probe.h"
#include "media/TrackText.h"
#include "merge/MergeStage.h"
#include "profiles/Catalogue.h"
#include "profiles/FormatDatReader.h"
#include "settings/AppPaths.h"
#include "settings/FileNames.h"
#include "settings/IniFile.h"
#include "settings/OutputFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t interrupted = 0;

void onInterrupt(int) {
    interrupted = 1;
}

// The first Ctrl+C, SIGTERM or SIGHUP (the terminal closed) stops the conversion cleanly; the handler is
// reset, so a second one ends the program. What it was writing then stays a hidden part file, which the next
// start deletes.
void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void complain(const QString& text) {
    std::fprintf(stderr, "quorvel-cli: %s\n", qPrintable(text));
}

// Standard output that cannot be written (`quorvel-cli ... | true`) is said on standard error, and the
// command counts as failed.
int checkStandardOutput(int status) {
    errno = 0;
    int error = std::fflush(stdout) != 0 ? errno : 0;
    if (error == 0 && !std::ferror(stdout))
        return status;
    if (error == 0)
        error = cli::standardOutputError();
    complain(error != 0 ? QStringLiteral("cannot write to standard output: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(error)))
                        : QStringLiteral("cannot write to standard output"));
    return status == cli::ExitOk ? cli::ExitFailed : status;
}

// Deletes what killed runs left in the folders this run writes to.
void removeLeftovers(const jobs::BuildSettings& settings) {
    for (const QString& left : jobs::removeRunLeftovers(settings.outputFolder, settings.exeDir))
        complain(QStringLiteral("removed %1, left by a run that was killed").arg(left));
}

bool loadCatalogue(profiles::Catalogue& catalogue) {
    const QString path = settings::formatDatPath();
    try {
        catalogue.loadBuiltIn(path);
    } catch (const profiles::FormatDatError& e) {
        complain(QStringLiteral("%1:%2: %3").arg(path).arg(e.line()).arg(e.reason()));
        return false;
    } catch (const std::exception& e) {
        complain(
            QStringLiteral("cannot read the profile catalogue: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    catalogue.joinUserProfiles(settings::IniFile(settings::userIniPath()));
    return true;
}

int listProfiles() {
    profiles::Catalogue catalogue;
    if (!loadCatalogue(catalogue))
        return cli::ExitFailed;
    for (int i = 0; i < catalogue.size(); ++i)
        std::printf("%d\t%s\t%s\n", i, qPrintable(catalogue.at(i).Extension),
                    qPrintable(catalogue.at(i).Name));
    return cli::ExitOk;
}

// A file name as it reads safely on a line: quoted, with escapes, when it holds a control character or bytes
// that are not UTF-8.
QString shownName(const QString& name) {
    return QString::fromStdString(media::PlainText(settings::fileNameStd(name)));
}

int showInfo(const QStringList& files) {
    int status = cli::ExitOk;
    for (qsizetype k = 0; k < files.size(); ++k) {
        media::Probe probe;
        if (!probe.Open(settings::fileNameStd(files[k]))) {
            complain(QString::fromStdString(probe.LastErrorMessage()));
            status = cli::ExitFailed;
            continue;
        }
        // The name as it reads safely on its line: one holding a line break could forge the lines below.
        std::string info = probe.InfoText();
        const std::string head = "File Name: " + probe.FileName() + "\r\n";
        if (info.rfind(head, 0) == 0)
            info = "File Name: " + media::PlainText(probe.FileName()) + "\r\n" + info.substr(head.size());
        QString text = QString::fromStdString(info);
        text.remove(QLatin1Char('\r'));
        if (!text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        if (k > 0)
            std::printf("\n");
        std::printf("%s%s", qPrintable(text), cli::trackListing(probe).c_str());
    }
    return status;
}

// The folder outputs go to, absolute and checked as the window checks it: it must exist and take a new file.
bool prepareOutputFolder(const QString& asked, QString* folder) {
    const QString dir = !asked.isEmpty()
                            ? asked
                            : settings::IniFile(settings::setupIniPath())
                                  .readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                                              settings::defaultOutputFolder());
    const settings::OutputFolderCheck check = settings::prepareOutputFolder(dir);
    *folder = check.folder;
    if (!check.usable()) {
        complain(check.describe());
        return false;
    }
    return true;
}

enum class Outcome { Pending, Converted, Failed, Stopped };

// What convert and merge check first: the catalogue, the profile and what the request asks of it, and the
// output folder. 0 when the request can go ahead, else the exit status.
int prepareRequest(const cli::ConvertRequest& request, profiles::Catalogue& catalogue, int* profileIndex,
                   jobs::BuildSettings* settings) {
    if (!loadCatalogue(catalogue))
        return cli::ExitFailed;
    const cli::ProfileMatch match = cli::findProfile(catalogue, request.profile);
    if (match.index < 0) {
        complain(match.error);
        return cli::ExitUsage;
    }
    if (const QString misfit = cli::checkRequestAgainstProfile(request, catalogue.at(match.index));
        !misfit.isEmpty()) {
        complain(misfit);
        return cli::ExitUsage;
    }
    if (!prepareOutputFolder(request.outputDir, &settings->outputFolder))
        return cli::ExitUsage;
    const settings::IniFile setup(settings::setupIniPath());
    settings->exeDir = settings::exeDir();
    settings->clipAccuracy = setup.readBool(QStringLiteral("Setup"), QStringLiteral("ClipMode"), true);
    *profileIndex = match.index;
    return 0;
}

struct QueuedFile {
    QString input;
    QString output;
    Outcome outcome = Outcome::Pending;
};

// Runs the converter's queue to its end; Ctrl+C stops it. `ended` is called for every task.
struct QueueRun {
    bool stopAsked = false;
    // A task failed and the rest of the queue was not run.
    bool gaveUp = false;
};

// The converter's notes (a source that ends early, a rate it cannot keep) go to standard error unless -q; the
// configuration of each task only with -v.
void routeLog(media::Converter& converter, cli::ProgressReport& report) {
    converter.SetOnLog([&report](const std::string& text) {
        QString line = QString::fromStdString(text);
        while (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        const bool configuration =
            line.startsWith(QLatin1String("Task ")) &&
            line.section(QLatin1Char('\n'), 0, 0).endsWith(QLatin1String(" configuration:"));
        if (configuration ? report.output() == cli::Output::Verbose : report.output() != cli::Output::Quiet)
            report.message(stderr, line);
    });
}

// The expected length of each queued task, so that the total weighs a long file more than a short one.
std::vector<int64_t> taskLengths(const media::Converter& converter) {
    std::vector<int64_t> lengths;
    for (int task = 0; task < converter.QueuedTaskCount(); ++task)
        lengths.push_back(converter.ExpectedDuration(task));
    return lengths;
}

// `fileOf` gives the file a task converts, shown by its name.
QueueRun runQueue(media::Converter& converter, cli::ProgressReport& report, int offset,
                  const std::function<QString(int)>& fileOf,
                  const std::function<void(const media::TerminateInfo&)>& ended, bool stopAtFailure = false) {
    QueueRun result;
    std::mutex mutex;
    std::condition_variable queueEnded;
    bool over = false;
    routeLog(converter, report);
    converter.SetOnProgress([&](const media::ProgressInfo& info) {
        if (info.TaskIndex < 0)
            return;
        const QString file = fileOf(info.TaskIndex);
        report.progress(offset + info.TaskIndex, QFileInfo(file).fileName(), info.CurrentDuration,
                        info.TotalDuration, file);
    });
    converter.SetOnTerminate([&](const media::TerminateInfo& info) {
        std::lock_guard lock(mutex);
        if (info.TaskIndex < 0) {
            over = true;
            queueEnded.notify_all();
            return;
        }
        report.ended(offset + info.TaskIndex);
        ended(info);
        // Only sets a flag, so it is safe here on the converter's thread; the next task is not started.
        if (stopAtFailure && !info.Finished && info.Exception && !result.gaveUp) {
            result.gaveUp = true;
            converter.StopConversion(false);
        }
    });
    if (!converter.StartTask()) {
        complain(QString::fromStdString(converter.LastErrorMessage()));
        over = true;
    }
    std::unique_lock lock(mutex);
    while (!over) {
        queueEnded.wait_for(lock, std::chrono::milliseconds(100));
        if (interrupted && !result.stopAsked) {
            result.stopAsked = true;
            lock.unlock();
            report.message(stderr, QStringLiteral("quorvel-cli: interrupted; finishing the current output"));
            converter.StopConversion(false);
            lock.lock();
        }
    }
    lock.unlock();
    converter.SetOnProgress({});
    converter.SetOnTerminate({});
    converter.SetOnLog({});
    return result;
}

int convert(const cli::ConvertRequest& request) {
    profiles::Catalogue catalogue;
    int profileIndex = -1;
    jobs::BuildSettings settings;
    if (const int refused = prepareRequest(request, catalogue, &profileIndex, &settings); refused != 0)
        return refused;
    const TFormat& profile = catalogue.at(profileIndex);

    removeLeftovers(settings);
    media::Converter converter;
    converter.SetLogToStandardError(false);
    std::vector<QueuedFile> queue;
    // Files refused before converting, with the reason, for the JSON report.
    std::vector<std::pair<QString, QString>> refused;
    int failed = 0;
    catchInterrupts();
    for (qsizetype k = 0; k < request.files.size(); ++k) {
        if (interrupted) {
            converter.ReleaseOutputFiles();
            complain(QStringLiteral("interrupted before converting"));
            return cli::ExitInterrupted;
        }
        const QString& file = request.files[k];
        // The converter reserves each output's name at once, so the next file of the same name gets the next
        // "_(new_n)".
        const cli::FileQueued queued = cli::queueFile(converter, file, profile, profileIndex, request,
                                                      settings, static_cast<int32_t>(k + 1));
        for (const QString& note : queued.notes)
            complain(note);
        if (queued.output.isEmpty()) {
            complain(queued.complaint);
            refused.emplace_back(file, queued.complaint);
            ++failed;
            continue;
        }
        queue.push_back({file, queued.output});
    }
    cli::ProgressReport report(stderr, isatty(STDERR_FILENO) != 0, static_cast<int>(queue.size()),
                               request.output);
    for (const auto& [file, why] : refused)
        report.event(QJsonObject{{"event", "failed"}, {"input", file}, {"error", why}});
    if (queue.empty()) {
        report.event(QJsonObject{{"event", "summary"}, {"converted", 0}, {"failed", failed}});
        return cli::ExitFailed;
    }
    const int mode = settings::IniFile(settings::setupIniPath())
                         .readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3);
    converter.SetThreadPriority(static_cast<media::ThreadPriority>(std::clamp(mode, 0, 5)));
    converter.SetSimultaneousTasks(request.simultaneous);
    report.setLengths(taskLengths(converter));
    report.start();
    const int count = static_cast<int>(queue.size());
    const QueueRun run = runQueue(
        converter, report, 0, [&](int task) { return task < count ? queue[task].input : QString(); },
        [&](const media::TerminateInfo& info) {
            if (info.TaskIndex >= count)
                return;
            QueuedFile& q = queue[info.TaskIndex];
            // Another free name when the planned one was taken meanwhile.
            const QString written = settings::fileNameFromBytes(converter.WrittenOutputFile(info.TaskIndex));
            const int task = info.TaskIndex + 1;
            if (info.Finished) {
                q.outcome = Outcome::Converted;
                report.say(stdout, QStringLiteral("%1 -> %2").arg(shownName(q.input), shownName(written)));
                report.event(
                    QJsonObject{{"event", "done"}, {"task", task}, {"input", q.input}, {"output", written}});
            } else if (info.Exception) {
                q.outcome = Outcome::Failed;
                const QString error = QString::fromStdString(info.ErrorMessage);
                report.message(
                    stderr, QStringLiteral("quorvel-cli: %1: the conversion failed: %2").arg(q.input, error));
                report.event(
                    QJsonObject{{"event", "failed"}, {"task", task}, {"input", q.input}, {"error", error}});
            } else if (!written.isEmpty()) {
                q.outcome = Outcome::Stopped;
                report.message(stderr,
                               QStringLiteral("quorvel-cli: %1: stopped; what was converted so far is in %2")
                                   .arg(q.input, written));
                report.event(QJsonObject{
                    {"event", "stopped"}, {"task", task}, {"input", q.input}, {"output", written}});
            } else {
                q.outcome = Outcome::Stopped;
                report.message(
                    stderr,
                    QStringLiteral("quorvel-cli: %1: stopped before anything was written").arg(q.input));
                report.event(QJsonObject{{"event", "stopped"}, {"task", task}, {"input", q.input}});
            }
        });

    // The converter has deleted the outputs of failed tasks; those never started wrote nothing.
    int converted = 0;
    for (const QueuedFile& q : queue)
        if (q.outcome == Outcome::Converted)
            ++converted;
    failed += static_cast<int>(queue.size()) - converted;
    if (request.files.size() > 1)
        report.say(
            stderr,
            QStringLiteral("quorvel-cli: %1 of %2 files converted").arg(converted).arg(request.files.size()));
    report.event(QJsonObject{{"event", "summary"}, {"converted", converted}, {"failed", failed}});
    if (run.stopAsked)
        return cli::ExitInterrupted;
    return failed > 0 ? cli::ExitFailed : cli::ExitOk;
}

// Deletes the pieces however the merge ends.
struct PieceCleanup {
    merge::MergeBook& book;
    const media::Converter& converter;
    ~PieceCleanup() { merge::deletePieces(book, converter); }
};

int mergeFiles(const cli::ConvertRequest& request) {
    profiles::Catalogue catalogue;
    int profileIndex = -1;
    jobs::BuildSettings settings;
    if (const int refused = prepareRequest(request, catalogue, &profileIndex, &settings); refused != 0)
        return refused;
    const TFormat& profile = catalogue.at(profileIndex);

    // The inputs as the window's merged job holds them: probed records, in joining order.
    int32_t nextJobId = 1;
    TTree merged;
    merged.JobID = nextJobId++;
    merged.Merged = true;
    std::vector<TTree> inputs;
    for (size_t k = 0; k < static_cast<size_t>(request.files.size()); ++k) {
        const QString& file = request.files[static_cast<qsizetype>(k)];
        media::Probe probe;
        if (!probe.Open(settings::fileNameStd(file))) {
            complain(QString::fromStdString(probe.LastErrorMessage()));
            return cli::ExitFailed;
        }
        if (const QString refusal = jobs::sourceRefusal(probe); !refusal.isEmpty()) {
            complain(refusal);
            return cli::ExitFailed;
        }
        inputs.push_back(jobs::makeJobRecord(probe, nextJobId++));
        TTree& in = inputs.back();
        // A file's own clip, checked against its length as --clip is.
        if (k < request.fileClips.size() && request.fileClips[k]) {
            cli::ConvertRequest clipOnly;
            clipOnly.clip = request.fileClips[k];
            QString error;
            if (!cli::applyRequest(in, clipOnly, &error)) {
                complain(QStringLiteral("%1: %2").arg(file, error));
                return cli::ExitFailed;
            }
        }
        merged.Duration += jobs::convertedLength(in);
        merged.HasVideo = merged.HasVideo || in.HasVideo;
        merged.HasAudio = merged.HasAudio || in.HasAudio;
        if (merged.SourceWidth + merged.SourceHeight == 0) {
            merged.SourceWidth = in.SourceWidth;
            merged.SourceHeight = in.SourceHeight;
            merged.SourceFrameRate = in.SourceFrameRate;
        }
    }
    const QString name = !request.mergeName.isEmpty() ? request.mergeName
                                                      : QFileInfo(request.files.front()).completeBaseName() +
                                                            QStringLiteral("_merged");
    merged.FileName = merged.OutputBaseName = merged.Caption = name;
    merged.Volume = -1;
    if (!jobs::applyProfileToJob(merged, profile, profileIndex)) {
        complain(QStringLiteral("the profile '%1' needs a video source, and none of the files has a picture")
                     .arg(profile.Name));
        return cli::ExitFailed;
    }
    QString error;
    if (!cli::applyRequest(merged, request, &error)) {
        complain(error);
        return cli::ExitFailed;
    }
    merged.NoChapters = request.noChapters;
    merged.NoTags = request.noTags;
    for (size_t k = 0; k < inputs.size(); ++k) {
        const QString& file = request.files[static_cast<qsizetype>(k)];
        QStringList notes;
        const bool applied = cli::applyTrackRequestToInput(inputs[k], merged, request, &error, &notes);
        for (const QString& note : notes)
            complain(QStringLiteral("%1: %2").arg(file, note));
        if (!applied) {
            complain(QStringLiteral("%1: %2").arg(file, error));
            return cli::ExitFailed;
        }
    }

    removeLeftovers(settings);
    media::Converter converter;
    converter.SetLogToStandardError(false);
    merge::MergeBook book;
    PieceCleanup cleanup{book, converter};
    QStringList taskJobIds;
    catchInterrupts();
    switch (merge::queuePieces(converter, merged, inputs, settings, book, taskJobIds).outcome) {
    case merge::PiecesQueued::Ok:
        break;
    case merge::PiecesQueued::InputFailed:
        for (const QString& line : book.untoldLosses())
            complain(line);
        converter.ReleaseOutputFiles();
        return cli::ExitFailed;
    case merge::PiecesQueued::OutputFailed:
        complain(QStringLiteral("cannot write a piece into %1: %2")
                     .arg(settings::mergeFolder(settings.exeDir),
                          QString::fromStdString(converter.LastErrorMessage())));
        converter.ReleaseOutputFiles();
        return cli::ExitFailed;
    }
    const int pieces = converter.QueuedTaskCount();
    if (pieces < static_cast<int>(inputs.size())) {
        complain(QString::fromStdString(converter.LastErrorMessage()));
        converter.ReleaseOutputFiles();
        return cli::ExitFailed;
    }
    const int mode = settings::IniFile(settings::setupIniPath())
                         .readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3);
    converter.SetThreadPriority(static_cast<media::ThreadPriority>(std::clamp(mode, 0, 5)));
    converter.SetSimultaneousTasks(request.simultaneous);

    // One bar over both stages: a step per piece, then the join, which counts as a piece of average length.
    cli::ProgressReport report(stderr, isatty(STDERR_FILENO) != 0, pieces + 1, request.output);
    report.setLengths(taskLengths(converter));
    report.start();
    int piecesDone = 0;
    const QueueRun first = runQueue(
        converter, report, 0, [&](int task) { return request.files.value(task); },
        [&](const media::TerminateInfo& info) {
            if (info.Finished) {
                ++piecesDone;
            } else if (info.Exception) {
                const QString error = QString::fromStdString(info.ErrorMessage);
                report.message(stderr, QStringLiteral("quorvel-cli: %1: the conversion failed: %2")
                                           .arg(request.files.value(info.TaskIndex), error));
                report.event(QJsonObject{
                    {"event", "failed"}, {"input", request.files.value(info.TaskIndex)}, {"error", error}});
            }
        },
        // A join with a piece missing is never made, so the pieces after a failed one are not converted.
        true);
    if (first.stopAsked || interrupted) {
        complain(QStringLiteral("interrupted; nothing was merged"));
        return cli::ExitInterrupted;
    }
    // A missing piece would leave a hole in the output.
    if (piecesDone < pieces) {
        complain(QStringLiteral("not every file converted; nothing was merged"));
        return cli::ExitFailed;
    }

    auto find = [&](int32_t id) -> const TTree* { return id == merged.JobID ? &merged : nullptr; };
    if (merge::queueJoins(converter, find, settings, book, taskJobIds, nextJobId) != merge::JoinsQueued::Ok) {
        complain(QStringLiteral("Merge Error: %1").arg(QString::fromStdString(converter.LastErrorMessage())));
        return cli::ExitFailed;
    }
    QString output = settings::fileNameFromBytes(converter.ReadOutputOptions(0).OutputPath);
    bool joined = false;
    const QueueRun second = runQueue(
        converter, report, pieces, [&](int) { return output; },
        [&](const media::TerminateInfo& info) {
            joined = info.Finished;
            if (const std::string written = converter.WrittenOutputFile(info.TaskIndex); !written.empty())
                output = settings::fileNameFromBytes(written);
            if (info.Exception)
                report.message(stderr, QStringLiteral("quorvel-cli: Merge Error: %1")
                                           .arg(QString::fromStdString(info.ErrorMessage)));
        });
    if (second.stopAsked) {
        report.message(stderr,
                       QStringLiteral("quorvel-cli: stopped; what was joined so far is in %1").arg(output));
        return cli::ExitInterrupted;
    }
    if (!joined)
        return cli::ExitFailed;
    QStringList shown;
    for (const QString& file : request.files)
        shown << shownName(file);
    report.say(stdout, QStringLiteral("%1 -> %2").arg(shown.join(QStringLiteral(" + ")), shownName(output)));
    report.event(QJsonObject{
        {"event", "done"}, {"input", QJsonArray::fromStringList(request.files)}, {"output", output}});
    return cli::ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // QCoreApplication set the C locale from the environment; our own numbers keep their decimal point.
    std::setlocale(LC_NUMERIC, "C");
    media::quietLibraryLog();
    // Taken as the bytes given, so that a file name that is not valid UTF-8 still names its file.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << settings::fileNameFromBytes(QByteArray(argv[i]));
    const cli::ParseOutcome parsed = cli::parseCommandLine(args);
    if (!parsed.ok()) {
        complain(parsed.error);
        std::fprintf(stderr, "Try 'quorvel-cli --help'.\n");
        return cli::ExitUsage;
    }
    // A closed standard output is reported instead of ending the program silently.
    std::signal(SIGPIPE, SIG_IGN);
    int status = cli::ExitFailed;
    try {
        switch (parsed.line.command) {
        case cli::Command::Help:
            std::fputs(qPrintable(cli::usageText()), stdout);
            status = cli::ExitOk;
            break;
        case cli::Command::Profiles:
            status = listProfiles();
            break;
        case cli::Command::Info:
            status = showInfo(parsed.line.infoFiles);
            break;
        case cli::Command::Convert:
            status = convert(parsed.line.convert);
            break;
        case cli::Command::Merge:
            status = mergeFiles(parsed.line.convert);
            break;
        }
    } catch (const std::exception& e) {
        complain(QString::fromLocal8Bit(e.what()));
    }
    return checkStandardOutput(status);
}
