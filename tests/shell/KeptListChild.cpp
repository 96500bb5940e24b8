// A window run for the kept job list's tests, in a process of its own so that it can be killed:
//   kept_list_child <program folder> <file>...
// It adds the files, clips the first job, unchecks the second, marks the third done and the fourth
// converting, and prints "kept" once the kept file holds all of that. It then runs until it is killed, or
// closes its window as the user would on "quit" from standard input.

#include "QuorvelAssets.h"
#include "editing/EditRows.h"
#include "jobs/JobListFile.h"
#include "jobs/JobListPane.h"
#include "jobs/JobTree.h"
#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

bool keptAll(const QString& path, int files) {
    jobs::KeptList kept;
    QString why;
    if (!jobs::loadJobList(path, &kept, &why) || static_cast<int>(kept.jobs.size()) != files)
        return false;
    const auto& j = kept.jobs;
    return !j[0].rows.empty() && j[0].rec.ClipOn && j[1].check == Qt::Unchecked &&
           j[2].rec.State == QLatin1String("Done") && j[3].rec.State == QLatin1String("Converting");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: kept_list_child <program folder> <file> <file> <file> <file>...\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QuorvelApplication app(argc, argv);
    quorvelInitAssets();
    settings::setExeDirForTesting(QString::fromLocal8Bit(argv[1]));
    // The first run has nothing to restore: a question is a fault the test sees.
    platform::setMessageResponder([](platform::MsgKind, platform::MsgButtons, const QString& text) {
        std::fprintf(stderr, "asked: %s\n", qPrintable(text));
        return platform::MsgResult::No;
    });
    TForm1 w;
    if (!w.created())
        return 3;
    w.show();
    QCoreApplication::processEvents();
    QStringList files;
    for (int i = 2; i < argc; ++i)
        files << QString::fromLocal8Bit(argv[i]);
    w.jobList()->addPaths(files);
    JobTree& tree = *w.jobList()->jobTree();
    if (tree.topLevelCount() != files.size())
        return 4;
    editing::applyClip(tree, tree.topLevel(0), 1'000'000, 2'500'000);
    tree.setChecked(tree.topLevel(1), false);
    for (const auto& [row, state] : {std::pair{2, "Done"}, std::pair{3, "Converting"}}) {
        tree.topLevel(row)->rec.State = QLatin1String(state);
        tree.rowChanged(tree.topLevel(row));
    }
    // The keeper writes a moment after the last change; a tick wakes the wait should nothing else come.
    QTimer tick;
    tick.start(100);
    const QDeadlineTimer deadline(30000);
    while (!keptAll(settings::jobListPath(), static_cast<int>(files.size())) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    if (deadline.hasExpired())
        return 5;
    std::printf("kept\n");
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &w, [&w, &input] {
        char line[16] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0 || QByteArray(line).startsWith("quit")) {
            input.setEnabled(false);
            w.close();
        }
    });
    return app.exec();
}
