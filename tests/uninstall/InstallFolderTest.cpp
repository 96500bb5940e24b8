// Where list entries and desktop entries lead, as tables.

#include "installation/InstallFolder.h"
#include "uninstall/DesktopEntry.h"
#include "uninstall/UninstallList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(InstallFolder, ResolvesOnlyWhatLiesInside) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The temporary path may itself lead through a link. The expected values are compared as text,
    // so they must start from the real path.
    const QString root = QFileInfo(tmp.path()).canonicalFilePath();
    const QString f = root + QStringLiteral("/Quorvel");
    ASSERT_TRUE(QDir().mkpath(f + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/outside")));
    // Three links with different ends: "out" leaves the folder, "in" points to a folder within it,
    // and "alias" is another name for the folder itself.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/outside"), f + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(f + QStringLiteral("/sub"), f + QStringLiteral("/in")));
    ASSERT_TRUE(QFile::link(f, root + QStringLiteral("/alias")));
    const installation::InstallFolder folder(root + QStringLiteral("/alias"));
    EXPECT_EQ(folder.path(), f);

    // No value means the entry is refused. Links are followed in the parent but not in the last
    // name: "in/x" becomes "sub/x", while "out" stays itself, so a link can be handled as a link,
    // and "out/x" is refused. Hence "alias/a" resolves but "alias" alone does not, since its
    // parent is the root. "Quorvel-other" shows that a shared prefix of the text is not enough,
    // and "missing/x" that the parent must exist.
    const struct {
        QString entry;
        std::optional<QString> resolved;
    } cases[] = {
        {f + QStringLiteral("/a"), f + QStringLiteral("/a")},
        {f, f},
        {f + QStringLiteral("//"), f},
        {root + QStringLiteral("/alias/a"), f + QStringLiteral("/a")},
        {f + QStringLiteral("/sub/../a"), f + QStringLiteral("/a")},
        {f + QStringLiteral("/in/x"), f + QStringLiteral("/sub/x")},
        {f + QStringLiteral("/out"), f + QStringLiteral("/out")},
        {f + QStringLiteral("/out/x"), std::nullopt},
        {f + QStringLiteral("/../outside/x"), std::nullopt},
        {f + QStringLiteral("/sub/../../outside"), std::nullopt},
        {f + QStringLiteral("/.."), std::nullopt},
        {f + QStringLiteral("/sub/."), std::nullopt},
        {f + QStringLiteral("-other/x"), std::nullopt},
        {root + QStringLiteral("/alias"), std::nullopt},
        {root, std::nullopt},
        {f + QStringLiteral("/missing/x"), std::nullopt},
        {QStringLiteral("Quorvel/a"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("/"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(folder.resolve(c.entry), c.resolved);
    }
}

// Two layers are undone in turn, the escapes of the desktop entry's strings and then the quoting
// of Exec: \\$ becomes \$ and then $, and four backslashes end as one. Only the program is
// returned, without its arguments. An unquoted \s turns into a space before the split, so
// "/opt/my\sapps/quorvel" ends at "/opt/my".
TEST(DesktopEntry, ExecProgramUndoesQuotingAndEscapes) {
    const struct {
        const char* exec;
        const char* program;
    } cases[] = {
        {"/opt/q/quorvel", "/opt/q/quorvel"},
        {"/opt/q/quorvel %F", "/opt/q/quorvel"},
        {"\"/opt/my apps/quorvel\" %U", "/opt/my apps/quorvel"},
        {R"("/opt/\\$HOME \\"x\\"/quorvel")", "/opt/$HOME \"x\"/quorvel"},
        {R"("/opt/back\\\\slash/quorvel")", "/opt/back\\slash/quorvel"},
        {"\"/opt/100%%/quorvel\"", "/opt/100%/quorvel"},
        {R"(/opt/my\sapps/quorvel)", "/opt/my"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(uninstall::execProgram(QString::fromUtf8(c.exec)), QString::fromUtf8(c.program));
    }
}

// At most one marker is taken off, and the rest of the line is the path as it stands:
// "<DIR><SDIR>/x" is a folder named "<SDIR>/x". Only the text is parsed, so none of these paths
// has to exist.
TEST(UninstallList, MarkersCountOnlyAtTheStart) {
    using Kind = uninstall::Entry::Kind;
    const struct {
        const char* line;
        Kind kind;
        const char* path;
    } cases[] = {
        {"/opt/q/quorvel", Kind::File, "/opt/q/quorvel"},
        {"<DIR>/opt/q/help", Kind::Folder, "/opt/q/help"},
        {"<SDIR>/opt/q/a/b", Kind::FolderTree, "/opt/q/a/b"},
        // A marker later in the line is part of a name.
        {"/opt/q<DIR>", Kind::File, "/opt/q<DIR>"},
        {"/opt/<SDIR>q", Kind::File, "/opt/<SDIR>q"},
        {"<DIR><SDIR>/x", Kind::Folder, "<SDIR>/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const uninstall::Entry e = uninstall::parseEntry(QString::fromUtf8(c.line));
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.path, QString::fromUtf8(c.path));
    }
}

} // namespace
