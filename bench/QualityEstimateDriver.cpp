// Gives each file a job with a profile at a constant quality, lets jobs::QualityEstimates sample it as the
// job list does, and prints one line per file: the file and the Estimated Size the job list would show.
// Usage: quorvel-quality-estimate FORMAT_DAT PROFILE QUALITY FILE...

#include "jobs/JobRecords.h"
#include "jobs/JobTree.h"
#include "jobs/QualityEstimates.h"
#include "media/Probe.h"
#include "profiles/Catalogue.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: quorvel-quality-estimate FORMAT_DAT PROFILE QUALITY FILE...\n");
        return 2;
    }
    profiles::Catalogue catalogue;
    catalogue.loadBuiltIn(args[1]);
    int profile = -1;
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue.at(i).Name.compare(args[2], Qt::CaseInsensitive) == 0)
            profile = i;
    if (profile < 0) {
        std::fprintf(stderr, "no profile named %s\n", qPrintable(args[2]));
        return 2;
    }
    JobTree tree;
    for (int i = 4; i < args.size(); ++i) {
        media::Probe probe;
        if (!probe.Open(args[i].toStdString())) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args[i]), probe.LastErrorMessage().c_str());
            return 1;
        }
        TTree job = jobs::makeJobRecord(probe, i);
        jobs::applyProfileToJob(job, catalogue.at(profile), profile);
        job.Quality = args[3].toInt();
        job.EstimatedSize = jobs::estimatedSizeOf(job);
        tree.appendJob(job);
    }
    jobs::QualityEstimates estimates(&tree);
    int left = tree.topLevelCount();
    QObject::connect(&estimates, &jobs::QualityEstimates::estimated, &app, [&] {
        if (--left == 0)
            app.quit();
    });
    app.exec();
    for (int i = 0; i < tree.topLevelCount(); ++i)
        std::printf("%s\t%s\n", qPrintable(tree.topLevel(i)->rec.FileName),
                    qPrintable(tree.topLevel(i)->rec.EstimatedSize));
    return 0;
}
