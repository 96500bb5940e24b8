// Takes the pictures of the help manual from the real windows: runs the program's main window in a program
// folder of its own, adds sample files, brings each window into the state a picture shows and saves it.

#include "ShotSession.h"
#include "Shots.h"

#include "QuorvelAssets.h"
#include "media/LibraryCheck.h"
#include "shell/QuorvelApplication.h"
#include "shell/Startup.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

// Reads the options, settles the folders, then runs one session through the list of shots and
// reports on each. The list and the option checks come first, so a wrong call ends before a folder
// is made or a window opens. The shots share the session and run in list order, since each builds
// on the state left by the one before. The exit code is 0 when no shot failed, 1 when preparing or
// a shot failed, and 2 for a missing --out or a bad --scale.
int main(int argc, char** argv) {
    // The preview plays against SDL's silent device.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QuorvelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorvel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Takes the pictures of the help manual from the windows."));
    parser.addHelpOption();
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the pictures."),
                                 QStringLiteral("dir"));
    const QCommandLineOption program(
        QStringLiteral("program-dir"),
        QStringLiteral(
            "Program folder the windows run in (settings, output); a temporary one when not given."),
        QStringLiteral("dir"));
    const QCommandLineOption media(QStringLiteral("media"),
                                   QStringLiteral("Folder of the sample files, made there when missing "
                                                  "(default: Videos in the program folder)."),
                                   QStringLiteral("dir"));
    const QCommandLineOption scale(QStringLiteral("scale"), QStringLiteral("Scale of the saved pictures."),
                                   QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the pictures and exit."));
    parser.addOptions({out, program, media, scale, list});
    parser.process(app);

    // Handled before the check for --out, so the list can be printed without naming a folder.
    if (parser.isSet(list)) {
        for (const helpshots::Shot& shot : helpshots::shots())
            std::printf("%-20s %s\n", shot.file, shot.shows);
        return 0;
    }
    if (!parser.isSet(out)) {
        std::fprintf(stderr, "quorvel-helpshots: --out is needed\n");
        return 2;
    }
    bool scaleOk = false;
    const double factor = parser.value(scale).toDouble(&scaleOk);
    if (!scaleOk || factor <= 0 || factor > 4) {
        std::fprintf(stderr, "quorvel-helpshots: --scale takes a number above 0 and up to 4\n");
        return 2;
    }

    // Declared before the session so that it outlives it: the folder is deleted when this object
    // goes, after the session has ended.
    QTemporaryDir temporary;
    helpshots::SessionOptions options;
    options.outDir = QDir(parser.value(out)).absolutePath();
    options.programDir =
        parser.isSet(program) ? QDir(parser.value(program)).absolutePath() : temporary.path();
    // The default builds on programDir, so that must be set first. With neither option given, the
    // samples land in the temporary folder and go with it.
    options.mediaDir = parser.isSet(media) ? QDir(parser.value(media)).absolutePath()
                                           : QDir(options.programDir).filePath(QStringLiteral("Videos"));
    options.runtimeDir = QStringLiteral(QUORVEL_RUNTIME_DIR);
    options.scale = factor;

    quorvelInitAssets();
    applyLook(app);
    media::quietLibraryLog();

    int failed = 0;
    {
        // The inner block ends the session before the exit code is returned, while app and the
        // temporary folder still exist.
        helpshots::ShotSession session(options);
        try {
            session.prepare();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvel-helpshots: %s\n", e.what());
            return 1;
        }
        for (const helpshots::Shot& shot : helpshots::shots()) {
            try {
                shot.take(session);
                std::printf("%s: %s\n", shot.file, shot.shows);
            } catch (const helpshots::MissingWindow& e) {
                // A missing window is reported but not counted: with two shots left out and none
                // failed, the exit code is still 0.
                std::printf("%s: left out, %s\n", shot.file, e.what());
            } catch (const std::exception& e) {
                std::fprintf(stderr, "quorvel-helpshots: %s: %s\n", shot.file, e.what());
                // The loop goes on after a failure, so one bad shot doesn't cost the rest, though
                // later ones start from whatever state it left.
                ++failed;
            }
            // Shows progress at once even when the output goes to a pipe or file, where it would
            // otherwise be held back.
            std::fflush(stdout);
        }
    }
    return failed == 0 ? 0 : 1;
}
