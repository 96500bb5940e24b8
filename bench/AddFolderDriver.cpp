// Adds a folder of media files as the main window's Add Folder does (offscreen), or only probes the same
// files, and prints the wall-clock seconds, the processor seconds and the number of files added.
// Usage: quorvel-add-folder window|probe FOLDER

#include "jobs/FolderScan.h"
#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "media/Probe.h"
#include "settings/AppPaths.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include "QuorvelAssets.h"
#include "jobs/JobListPane.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

// Wall-clock and processor time of this process from its construction on.
class Stopwatch {
public:
    Stopwatch() : wall_(std::chrono::steady_clock::now()), cpu_(cpuSeconds()) {}
    void print(int files) const {
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
        std::printf("%.3f %.3f %d\n", wall, cpuSeconds() - cpu_, files);
    }

private:
    static double cpuSeconds() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        return s(u.ru_utime) + s(u.ru_stime);
    }
    std::chrono::steady_clock::time_point wall_;
    double cpu_;
};

// The probe alone, as `quorvel-cli info` uses it: each file opened, described as a job record, closed.
int probeOnly(const QString& folder) {
    const Stopwatch watch;
    media::Probe probe;
    int added = 0;
    int32_t id = 0;
    for (const QString& file : jobs::folderMediaFiles(folder)) {
        if (probe.Open(file.toStdString())) {
            const TTree rec = jobs::makeJobRecord(probe, id++);
            added += rec.FileName.isEmpty() ? 0 : 1;
        }
        probe.Close();
    }
    watch.print(added);
    return 0;
}

int run(bool throughWindow, const QString& folder) {
    // The window reads format.dat beside the executable; its settings go to a folder of its own.
    const QString runtime = settings::exeDir();
    QTemporaryDir home;
    if (!QFile::copy(runtime + QStringLiteral("format.dat"), home.filePath(QStringLiteral("format.dat")))) {
        std::fprintf(stderr, "no format.dat in %s\n", qPrintable(runtime));
        return 1;
    }
    settings::setExeDirForTesting(home.path());
    // Both ways run in a process that holds the shown window: how fast the probe's memory comes back
    // depends on what the process allocated before, and the comparison is about the window's own work.
    TForm1 w;
    if (!w.created())
        return 1;
    w.show();
    QCoreApplication::processEvents();
    if (!throughWindow)
        return probeOnly(folder);
    const Stopwatch watch;
    w.jobList()->addPaths({folder});
    watch.print(w.jobList()->jobTree()->topLevelCount());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "probe") != 0)) {
        std::fprintf(stderr, "usage: %s window|probe FOLDER\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    return run(std::strcmp(argv[1], "window") == 0, folder);
}
