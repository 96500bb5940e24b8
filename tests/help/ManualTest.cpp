// The help manual against the build: the pictures and pages it points to exist, every picture is shown, the
// program folder carries the same pages, and the menu commands it names are the main window's.

#include "platform/MessageBox.h"
#include "settings/AppPaths.h"
#include "shell/MainWindow.h"
#include "shell/QuorvelApplication.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Root of the manual's source, fixed at compile time. The page, picture and copy checks all walk
// down from here.
const QString Source = QStringLiteral(QUORVEL_HELP_SOURCE_DIR);

struct Page {
    QString path;
    QString text;
};

// Reads each page whole as UTF-8. A page that can't be opened is left out, and the order is
// whatever the directory walk gives.
std::vector<Page> pages() {
    std::vector<Page> out;
    QDirIterator it(Source, {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            out.push_back({f.fileName(), QString::fromUtf8(f.readAll())});
    }
    return out;
}

// The few entities the pages use, and tags inside a bold run.
QString plainText(QString html) {
    // Tags go before the entities are decoded, so nothing decoded can be mistaken for markup.
    html.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    html.replace(QStringLiteral("&rsaquo;"), QStringLiteral("\u203a"));
    // Last of the replacements: "&amp;rsaquo;" must end as the literal text "&rsaquo;", not as an
    // arrow.
    html.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    // A bold run broken over two source lines becomes one line with single spaces, ready to
    // compare with a caption.
    return html.simplified();
}

// Every src="..." and href="..." of a page.
QStringList targets(const QString& html) {
    QStringList out;
    static const QRegularExpression attribute(QStringLiteral("\\b(?:src|href)\\s*=\\s*\"([^\"]*)\""));
    for (auto it = attribute.globalMatch(html); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// True for a target with a scheme, such as "https:" or "mailto:". In "img/a.png" the slash comes
// before any colon could, so it counts as local.
bool external(const QString& target) {
    static const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    return scheme.match(target).hasMatch();
}

bool hasAnchor(const QString& html, const QString& id) {
    // The closing quote is part of the search, so "intro" isn't found in id="introduction".
    return html.contains(QStringLiteral("id=\"%1\"").arg(id));
}

TEST(Manual, EveryPictureAndLinkLeadsSomewhere) {
    const std::vector<Page> all = pages();
    // With no pages the loop below would find nothing broken, so an empty manual has to stop the
    // test here.
    ASSERT_FALSE(all.empty()) << "no pages in " << Source.toStdString();
    QStringList broken;
    int pictures = 0;
    for (const Page& page : all) {
        // Relative targets are resolved from the page's own folder, as a browser does.
        const QDir here = QFileInfo(page.path).dir();
        for (const QString& target : targets(page.text)) {
            if (external(target))
                continue;
            // "merge.html#order" splits into "merge.html" and "order"; "#order" leaves the file
            // empty and means a place on the same page.
            const qsizetype hash = target.indexOf(QLatin1Char('#'));
            const QString file = hash < 0 ? target : target.left(hash);
            const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
            QString html = page.text;
            if (!file.isEmpty()) {
                const QString path = here.filePath(file);
                if (!QFileInfo(path).isFile()) {
                    broken << QStringLiteral("%1: %2 does not exist")
                                  .arg(QFileInfo(page.path).fileName(), target);
                    // A missing file is reported once, without a second complaint about its
                    // anchor.
                    continue;
                }
                if (file.endsWith(QLatin1String(".png")))
                    ++pictures;
                QFile f(path);
                // A file that can't be read counts as empty text, so any anchor into it is
                // reported.
                html = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            }
            if (!anchor.isEmpty() && !hasAnchor(html, anchor))
                broken << QStringLiteral("%1: %2 has no such place")
                              .arg(QFileInfo(page.path).fileName(), target);
        }
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(pictures, 0) << "the manual shows no picture of a window";
}

TEST(Manual, EveryPictureIsShownOnAPage) {
    // Canonical paths make "../img/a.png" and "img/a.png" from different folders compare equal. A
    // target that doesn't exist gives an empty path, which matches no picture on disk.
    QStringList shown;
    for (const Page& page : pages())
        for (const QString& target : targets(page.text))
            if (!external(target))
                shown << QFileInfo(QFileInfo(page.path).dir().filePath(target)).canonicalFilePath();
    QStringList unused;
    QDirIterator it(Source, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString picture = QFileInfo(it.next()).canonicalFilePath();
        if (!shown.contains(picture))
            unused << QDir(Source).relativeFilePath(picture);
    }
    EXPECT_TRUE(unused.isEmpty()) << "pictures no page shows: "
                                  << unused.join(QStringLiteral(", ")).toStdString();
}

TEST(Manual, TheProgramFolderHasTheSamePages) {
    const QDir copy(QStringLiteral(QUORVEL_HELP_COPY_DIR));
    QStringList differ;
    // No name filter: pictures and any other files are compared along with the pages.
    QDirIterator it(Source, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(Source).relativeFilePath(path);
        QFile a(path), b(copy.filePath(relative));
        ++files;
        // A file missing from the copy fails to open and so counts as different. The comparison is
        // byte for byte, so changed line endings show too.
        if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.readAll() != b.readAll())
            differ << relative;
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(differ.isEmpty()) << "not as in the source: "
                                  << differ.join(QStringLiteral(", ")).toStdString();
}

// Gives the main window a temporary program folder holding only the catalogue, and answers its
// messages with Ok. SetUp must finish before a window is made.
class ManualMenus : public ::testing::Test {
protected:
    QTemporaryDir dir;

    void SetUp() override {
        settings::setExeDirForTesting(dir.path());
        QuorvelApplication::resetTerminate();
        platform::setMessageResponder(
            [](platform::MsgKind, platform::MsgButtons, const QString&) { return platform::MsgResult::Ok; });
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(QUORVEL_FORMAT_DAT), dir.filePath(QStringLiteral("format.dat"))));
    }
    void TearDown() override {
        // Both overrides outlive the fixture, so they are cleared for later tests, and before
        // `dir` deletes its folder.
        platform::setMessageResponder({});
        settings::setExeDirForTesting({});
    }
};

// The item of `menu` whose caption, without its shortcut marker, is `caption`.
QAction* item(const QList<QAction*>& actions, const QString& caption) {
    // Case and trailing dots count in the comparison, and the first match wins. Null means no such
    // item.
    for (QAction* a : actions)
        if (QString(a->text()).remove(QLatin1Char('&')) == caption)
            return a;
    return nullptr;
}

// "File › Add Folder" written in bold: each step must be an item of the menu before it.
TEST_F(ManualMenus, EveryMenuPathNamesTheMainWindowsItems) {
    TForm1 w;
    ASSERT_TRUE(w.created());
    // The lazy match keeps two bold runs on one line apart, and the option lets one run span
    // lines.
    static const QRegularExpression bold(QStringLiteral("<b>(.*?)</b>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QStringList missing;
    int paths = 0;
    for (const Page& page : pages()) {
        for (auto it = bold.globalMatch(page.text); it.hasNext();) {
            const QString text = plainText(it.next().captured(1));
            // Bold text without an arrow is mere emphasis and isn't counted as a path.
            if (!text.contains(QChar(0x203a)))
                continue;
            ++paths;
            // Each path starts again at the menu bar: "File" is sought there, then "Add Folder" in
            // File's menu.
            QList<QAction*> level = w.menuBar()->actions();
            for (const QString& step : text.split(QChar(0x203a))) {
                QAction* a = item(level, step.trimmed());
                if (!a) {
                    missing << text;
                    break;
                }
                // An item without a submenu leaves an empty level, so any further step is reported
                // as missing.
                level = a->menu() ? a->menu()->actions() : QList<QAction*>();
            }
        }
    }
    EXPECT_GT(paths, 0) << "the manual names no menu command";
    EXPECT_TRUE(missing.isEmpty()) << "not in the menus: "
                                   << missing.join(QStringLiteral("; ")).toStdString();
}

} // namespace
