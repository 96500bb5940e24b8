// quorvel-assetgen: draws the program's pictures, synthesises its completion sound and encodes its old film
// clip at build time, so no binary artwork lives in the repository.

#include "Artwork.h"
#include "Chime.h"
#include "OldFilm.h"
#include "ProfileIcons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Only prints; the caller decides to end with exit code 2.
void usage() {
    std::fputs("usage: quorvel-assetgen [--images DIR] [--app-icons DIR] [--sound FILE] [--film FILE]\n"
               "  --images DIR  write the PNG pictures and assets.qrc listing them\n"
               "  --app-icons DIR  write the program icon as DIR/<N>x<N>/apps/NAME.png for the icon theme\n"
               "  --sound FILE  write the completion chime as a WAVE file\n"
               "  --film FILE   write the old film texture clip (MPEG-4 in AVI)\n",
               stderr);
}

bool makeParent(const QString& file) {
    // A bare file name resolves to the current directory, for which mkpath succeeds because it
    // already exists.
    const QString dir = QFileInfo(file).absolutePath();
    if (QDir().mkpath(dir))
        return true;
    std::fprintf(stderr, "quorvel-assetgen: cannot create %s\n", qPrintable(dir));
    return false;
}

// Stops at the first failure and leaves the files written so far. A path is added to listed only
// after its picture is saved.
bool saveAll(const QString& dir, const QString& folder, const std::vector<assetgen::NamedImage>& images,
             QStringList& listed) {
    if (!QDir().mkpath(dir + QLatin1Char('/') + folder)) {
        std::fprintf(stderr, "quorvel-assetgen: cannot create %s/%s\n", qPrintable(dir), qPrintable(folder));
        return false;
    }
    for (const auto& [name, image] : images) {
        // Relative to dir, for example icons/IPAD2.png, because rcc looks up the entries from the
        // folder that holds assets.qrc.
        const QString relative = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!image.save(dir + QLatin1Char('/') + relative, "PNG")) {
            std::fprintf(stderr, "quorvel-assetgen: cannot write %s/%s\n", qPrintable(dir),
                         qPrintable(relative));
            return false;
        }
        listed << relative;
    }
    return true;
}

// Profile icons go under icons/, everything else under images/, so the resource paths are
// ":/icons/<IconName>.png" and ":/images/<name>.png".
bool writeImages(const QString& dir) {
    QStringList listed;
    // The list is written only after both folders succeed, so a failed run does not produce an
    // assets.qrc naming absent pictures.
    if (!saveAll(dir, QStringLiteral("icons"), assetgen::profileIcons(), listed) ||
        !saveAll(dir, QStringLiteral("images"), assetgen::artwork(), listed))
        return false;
    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n");
    // Paths enter the XML unescaped, so picture names have to stay free of characters such as &
    // and <.
    for (const QString& file : listed)
        qrc += QStringLiteral("  <file>%1</file>\n").arg(file);
    qrc += QStringLiteral("</qresource>\n</RCC>\n");
    QFile out(dir + QStringLiteral("/assets.qrc"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "quorvel-assetgen: cannot write %s\n", qPrintable(out.fileName()));
        return false;
    }
    return true;
}

// The sizes desktops ask an icon theme for, up to one large enough for software centres.
bool writeAppIcons(const QString& dir) {
    // Each size is drawn anew by appIcon rather than scaled from one picture. Size 16 goes to
    // DIR/16x16/apps.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(dir).arg(size);
        const QString file = folder + QStringLiteral("/org.quorvel.Quorvel.png");
        if (!QDir().mkpath(folder) || !assetgen::appIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "quorvel-assetgen: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    return true;
}

// The writers return an error text that is empty on success; this turns it into a bool that can be
// chained after makeParent.
bool report(const std::string& error, const char* what) {
    if (error.empty())
        return true;
    std::fprintf(stderr, "quorvel-assetgen: %s: %s\n", what, error.c_str());
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    // Arguments come in pairs after the program name: argc 3 or 5 passes, 4 does not. The exit
    // code is 2 for wrong usage, 1 for a failed job and 0 otherwise.
    if (argc < 3 || (argc - 1) % 2 != 0) {
        usage();
        return 2;
    }
    // Only the pictures need a GUI application (for fonts); a build machine may have no display.
    std::unique_ptr<QGuiApplication> gui;
    // A first pass over the option positions, so the application exists before any drawing and is
    // created once even if both picture options are given.
    for (int i = 1; i < argc; i += 2) {
        if ((std::strcmp(argv[i], "--images") == 0 || std::strcmp(argv[i], "--app-icons") == 0) && !gui) {
            // A platform already chosen in the environment is kept.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            // Qt keeps a reference to argc and may remove its own arguments from argv, so the
            // loops read both afresh.
            gui = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    // Jobs run in the order given and the first failure ends the program. An unknown option is
    // noticed only when its turn comes, after the earlier jobs are done.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        // Decoded for the Qt calls; the sound and film writers get the raw argument instead.
        const QString target = QString::fromLocal8Bit(argv[i + 1]);
        bool ok = false;
        if (option == "--images") {
            ok = writeImages(target);
        } else if (option == "--app-icons") {
            ok = writeAppIcons(target);
        } else if (option == "--sound") {
            ok = makeParent(target) && report(assetgen::writeChime(argv[i + 1]), "sound");
        } else if (option == "--film") {
            ok = makeParent(target) && report(assetgen::writeOldFilm(argv[i + 1]), "film");
        } else {
            usage();
            return 2;
        }
        if (!ok)
            return 1;
    }
    return 0;
}
