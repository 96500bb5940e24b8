/*
 * Pins down how the text manifest of an update is read and which addresses and install paths it
 * may name. The text runs from a version line through notes and an optional link to pairs of
 * address and destination lines; a table of whole manifests covers the verdicts, and separate
 * tests cover the version number, the target path and the address check. Number reading depends on
 * the default QLocale, which is shared by the whole process, so the tests that set it put the
 * earlier one back.
 */
#include "prefs/UpdateManifest.h"
#include "prefs/UpdateStaging.h"

#include <QLocale>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using prefs::UpdateManifest;
using Verdict = UpdateManifest::Verdict;

// Flattens the list to "address|destination;address|destination", so a table row can state count,
// order and content in one string. An empty list gives "".
QString filesText(const UpdateManifest& m) {
    QStringList out;
    for (const prefs::UpdateFile& f : m.files)
        out << f.address + QLatin1Char('|') + f.destination;
    return out.join(QLatin1Char(';'));
}

// One manifest and what reading it as version 3 must give. The defaults let a refused row stop
// after the verdict and still demand no link and no files.
struct ManifestCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* text;
    Verdict verdict;
    // Compared for offers only.
    const char* notes = "";
    // "" differs from null: the tag is there, but its address is empty.
    const char* link = nullptr; // no "<link>"
    const char* files = "";
};

// GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const ManifestCase& c, std::ostream* os) {
    *os << c.name;
}

class ManifestReading : public ::testing::TestWithParam<ManifestCase> {
protected:
    // "3,100" must not depend on the desktop the tests run on.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Without this the US locale would leak into tests that run later in the same process.
    void TearDown() override { QLocale::setDefault(before_); }

private:
    // A default-constructed QLocale copies the current default. The fixture is built before SetUp
    // runs, so this holds the earlier one.
    QLocale before_;
};

TEST_P(ManifestReading, GivesVerdictNotesLinkAndFiles) {
    const ManifestCase& c = GetParam();
    const UpdateManifest m = prefs::readUpdateManifest(QString::fromUtf8(c.text), QStringLiteral("3"));
    EXPECT_EQ(m.verdict, c.verdict);
    // Only an offer carries files or a link: nothing of a half-read list may be fetched.
    EXPECT_EQ(m.hasLink, c.link != nullptr);
    EXPECT_EQ(filesText(m), QString::fromUtf8(c.files));
    // Notes and link text are left unchecked for other verdicts.
    if (c.verdict != Verdict::Offer)
        return;
    EXPECT_EQ(m.notes, QString::fromUtf8(c.notes));
    if (c.link) {
        EXPECT_EQ(m.link, QString::fromUtf8(c.link));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestReading,
    ::testing::Values(
        ManifestCase{"NotANumber", "three\nnotes\n<download>\nhttp://h/a\n12345678\n<end>\n",
                     Verdict::NotNewer},
        ManifestCase{"NumberWithText", "3.1 beta\nnotes\n<download>\nhttp://h/a\n12345678\n",
                     Verdict::NotNewer},
        ManifestCase{"EqualVersion", "3\nnotes\n<download>\nhttp://h/a\n12345678\n<end>\n",
                     Verdict::NotNewer},
        ManifestCase{"EqualWithDecimals", "3.0\nnotes\n<download>\nhttp://h/a\n12345678\n",
                     Verdict::NotNewer},
        ManifestCase{"Older", "2.9\nnotes\n<download>\nhttp://h/a\n12345678\n<end>\n", Verdict::NotNewer},
        ManifestCase{"GroupedIsNotANumber", "3,100\nnotes\n<download>\nhttp://h/a\n12345678\n",
                     Verdict::NotNewer},
        ManifestCase{"OnlyAVersion", "3.1", Verdict::NoDownload},
        ManifestCase{"NoDownloadLine", "3.1\nJust news.\n", Verdict::NoDownload},
        ManifestCase{"Link", "3.1\nNew release!\n<link>http://www.example.org/new\n<download>\n<end>\n",
                     Verdict::Offer, "New release!\n\n", "http://www.example.org/new", ""},
        // The character before "<download>" is not part of the address, whatever it is.
        ManifestCase{"LinkWithoutLineEnd", "3.1\nSee <link>http://h/page<download>\n", Verdict::Offer,
                     "See e", "http://h/pag", ""},
        ManifestCase{"EmptyLink", "3.1\nSee<link><download>\n", Verdict::Offer, "See", "", ""},
        ManifestCase{"TwoPairs",
                     "3.1\nFaster.\nSmaller.\n<download>\nhttp://h/u/a.dll\n12345678\nhttp://h/u/b.dll\n"
                     "12345678\\LibAV\n<end>\n",
                     Verdict::Offer, "Faster.\nSmaller.\n", nullptr,
                     "http://h/u/a.dll|12345678;http://h/u/b.dll|12345678\\LibAV"},
        ManifestCase{"NoEndLine", "3.5\nn\n<download>\nhttp://h/a\n12345678LibAV\nhttp://h/b\n12345678",
                     Verdict::Offer, "n\n", nullptr, "http://h/a|12345678LibAV;http://h/b|12345678"},
        ManifestCase{"AfterEndIgnored",
                     "4\nn\n<download>\nhttp://h/a\n12345678\n<end>\nhttp://h/b\n12345678\n", Verdict::Offer,
                     "n\n", nullptr, "http://h/a|12345678"},
        ManifestCase{"CrLfList", "3.1\nn\n<download>\r\nhttp://h/a\r\n12345678x\r\n<end>\r\n", Verdict::Offer,
                     "n\n", nullptr, "http://h/a|12345678x"},
        ManifestCase{"AddressWithoutDestination",
                     "3.1\nn\n<download>\nhttp://h/a\n12345678\nhttp://h/b\n<end>\n", Verdict::Malformed},
        // A destination line read as the next address leaves the last address without its own.
        ManifestCase{"DestinationTakenForAddress",
                     "3.1\nNew release!\n<download>\nhttp://example.org/a.bin\n12345678bixample.org/b.txu\n"
                     "12345678help\n<end>\n",
                     Verdict::Malformed},
        ManifestCase{"NothingToFetch", "3.1\nn\n<download>\n<end>\n", Verdict::Malformed}),
    [](const auto& info) { return std::string(info.param.name); });

// The version line is read with "." everywhere and also with the desktop's own decimal separator.
TEST(VersionNumber, PointAlwaysAndTheLocalesSeparator) {
    // Has to be taken before the first setDefault() below.
    const QLocale before;
    struct Case {
        const char* line;
        double english, german;
    };
    // "3,1" is 3.1 on a German desktop, but falls back to 1.0 on a US one, as unreadable lines do.
    // "nan" and "inf" need rows of their own because Qt's number parsing accepts them, and
    // infinity would be newer than any version.
    const Case cases[] = {{"3.1", 3.1, 3.1}, {"3,1", 1.0, 3.1}, {"10", 10, 10},
                          {"", 1.0, 1.0},    {"nan", 1.0, 1.0}, {"inf", 1.0, 1.0}};
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_DOUBLE_EQ(prefs::versionNumber(QString::fromUtf8(c.line)), c.english) << c.line;
        // The last pass leaves this locale set, and the loop over "3.1" and "3,1" further down
        // relies on it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_DOUBLE_EQ(prefs::versionNumber(QString::fromUtf8(c.line)), c.german) << c.line;
    }
    // A decimal-comma desktop is offered the update either way.
    for (const char* line : {"3.1", "3,1"})
        EXPECT_EQ(
            prefs::readUpdateManifest(QString::fromUtf8(line) + QStringLiteral("\nn\n<download>\nhttp://h/a\n"
                                                                               "12345678\n"),
                                      QStringLiteral("3"))
                .verdict,
            Verdict::Offer)
            << line;
    // Reached even when a check fails, because EXPECT carries on; an ASSERT above would return
    // early and leave the German locale in place.
    QLocale::setDefault(before);
}

// The target is the destination without its first eight characters, with backslashes turned into
// slashes, followed by the file name from the address.
TEST(UpdateTarget, KeepsFilesInsideTheInstallation) {
    struct Case {
        const char* address;
        const char* destination;
        const char* target; // nullptr: refused
    };
    // "12345678LibAV\sub\" leaves "LibAV\sub\" and gives "LibAV/sub/a.dll"; "1234" leaves nothing,
    // so the file goes to the top folder. One leading separator is dropped, but after two of them
    // the rest is still an absolute path and is refused. "LibAV\..\..\outside" goes down one level
    // and up two, so it would end outside. The last rows are addresses that yield no usable file
    // name: empty, a dot name, or one with backslash steps in it.
    const Case cases[] = {
        {"http://h/u/a.dll", "12345678", "a.dll"},
        {"http://h/a.dll", "12345678LibAV", "LibAV/a.dll"},
        {"http://h/a.dll", "12345678\\LibAV", "LibAV/a.dll"},
        {"http://h/a.dll", "12345678\\LibAV\\", "LibAV/a.dll"},
        {"http://h/a.dll", "12345678LibAV\\sub\\", "LibAV/sub/a.dll"},
        {"http://h/a.dll", "12345678/help", "help/a.dll"},
        {"http://h/a.dll", "12345678.\\help", "help/a.dll"},
        {"http://h/a.dll", "1234", "a.dll"},
        {"http://h/a.dll", "12345678..", nullptr},
        {"http://h/a.dll", "12345678..\\outside", nullptr},
        {"http://h/a.dll", "12345678LibAV\\..\\..\\outside", nullptr},
        {"http://h/a.dll", "12345678\\\\etc", nullptr},
        {"http://h/a.dll", "12345678//etc", nullptr},
        {"http://h/", "12345678", nullptr},
        {"http://h/.", "12345678", nullptr},
        {"http://h/..", "12345678", nullptr},
        {"http://h/..\\..\\x.dll", "12345678", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QString> t =
            prefs::updateTarget(QString::fromUtf8(c.address), QString::fromUtf8(c.destination));
        if (c.target) {
            // A wrongly refused row shows "(refused)" in the failure message instead of
            // dereferencing an empty optional.
            EXPECT_EQ(t.value_or(QStringLiteral("(refused)")), QString::fromUtf8(c.target))
                << c.address << " " << c.destination;
        } else {
            // Prints the path that was let through, which tells which rule failed to hold.
            EXPECT_FALSE(t.has_value())
                << c.address << " " << c.destination << " -> " << t.value_or(QString()).toStdString();
        }
    }
}

// An address needs the scheme http or https and a host.
TEST(UpdateAddress, OnlyWebAddresses) {
    for (const char* ok : {"http://h/a.dll", "https://h:8080/x/a.dll"})
        EXPECT_TRUE(prefs::isUpdateAddress(QUrl(QString::fromUtf8(ok)))) << ok;
    for (const char* bad : {"file:///etc/passwd", "ftp://h/a.dll", "a.dll", "http:///a.dll", "javascript:x"})
        EXPECT_FALSE(prefs::isUpdateAddress(QUrl(QString::fromUtf8(bad)))) << bad;
}

} // namespace
