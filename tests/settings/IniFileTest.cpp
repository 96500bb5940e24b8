/*
 * Checks IniFile against real files: text is placed on disk byte for byte and read through the
 * typed getters, or values are written and the raw bytes compared. The fixture's write and read
 * bypass IniFile, so a mistake shared by its two directions cannot hide behind a round trip. Some
 * tests keep one IniFile while the file changes under it, so an instance that is not holding must
 * look at the file again. Between hold and flush, reads see the pending values while the disk
 * keeps the old text.
 */
#include "settings/IniFile.h"
#include "CommaLocale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using settings::IniFile;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Setup.ini")); }
    // Replaces the whole file, since WriteOnly truncates. QFile closes as it leaves scope, so the
    // text is on disk when this returns.
    void write(const QByteArray& text) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(IniFileTest, IntegerAndTruthRules) {
    // The default 3 is not the value of a row that parses, so a fallback cannot pass for a parsed
    // number. The whole text must be an integer: 12abc does not give 12, nor 1.5 give 1. 0x1F is
    // 16 + 15 = 31, while 0x without digits falls back, as does 99999999999, which is above the
    // int limit of 2147483647.
    struct Case {
        const char* stored;
        int expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"0x1F", 31},
        {"0XfF", 255},
        {" 12 ", 12},
        {"abc", 3},
        {"", 3},
        {"12abc", 3},
        {"1.5", 3},
        {"0x", 3},
        {"0xZZ", 3},
        {"99999999999", 3},
        {"-2147483648", -2147483648},
        {"+5", 5},
    };
    // Built before the file exists and kept through the loop, so a value cached from an earlier
    // row would fail a later one.
    const IniFile ini(path());
    for (const Case& c : cases) {
        write(QByteArray("[Setup]\r\nThreadMode=") + c.stored + "\r\n");
        EXPECT_EQ(ini.readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3), c.expected)
            << "stored: " << c.stored;
    }

    // Numbers are true unless zero, 0x0 included, and the numeric rows have the opposite default
    // so that a fallback fails. The word yes is no number: it appears with both defaults to show
    // that the default comes back.
    struct BoolCase {
        const char* stored;
        bool def;
        bool expected;
    } bools[] = {{"2", false, true},  {"0", true, false},    {"1", false, true},
                 {"yes", true, true}, {"yes", false, false}, {"0x0", true, false}};
    for (const BoolCase& c : bools) {
        write(QByteArray("[Setup]\nSound=") + c.stored + "\n");
        EXPECT_EQ(ini.readBool(QStringLiteral("Setup"), QStringLiteral("Sound"), c.def), c.expected)
            << "stored: " << c.stored;
    }
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesDefaults) {
    const IniFile ini(path());
    EXPECT_EQ(
        ini.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QStringLiteral("/x/Output")),
        QStringLiteral("/x/Output"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3), 3);
    EXPECT_TRUE(ini.readBool(QStringLiteral("Setup"), QStringLiteral("Sound"), true));
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("Save_1"), QStringLiteral("Frame_Rate"), -1.0), -1.0);
    EXPECT_FALSE(QFile::exists(path())) << "reading must not create the file";

    // Now both sections exist, but ThreadMode stands under Other. A search that ignored section
    // headers would return 1.
    write("[Other]\nThreadMode=1\n[Setup]\nSound=0\n");
    EXPECT_EQ(ini.readInteger(QStringLiteral("Setup"), QStringLiteral("ThreadMode"), 3), 3)
        << "a key of another section is not ours";
}

TEST_F(IniFileTest, SectionsAndKeysIgnoreLetterCase) {
    // The blanks around the equals sign and at the line end are dropped on reading, yet the write
    // below must leave them in the file.
    write("[SETUP]\r\nOUTPUTDIR = /media/videos \r\n[profiles]\r\ndefault=12\r\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QString()),
              QStringLiteral("/media/videos"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 0), 12);

    ini.writeInteger(QStringLiteral("ProFiles"), QStringLiteral("Default"), 7);
    EXPECT_EQ(read(), QByteArray("[SETUP]\r\nOUTPUTDIR = /media/videos \r\n[profiles]\r\ndefault=7\r\n"))
        << "the existing key is rewritten in place, no second section or key appears";
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLine) {
    const QByteArray original = "; Quorvel settings\r\n"
                                "[Setup]\r\n"
                                "OutputDir=/home/u/Videos\r\n"
                                "Date=2026-01-01\r\n"
                                "\r\n"
                                "[ProFiles]\r\n"
                                "Default=3\r\n"
                                "Recent_1=3\r\n";
    write(original);
    const IniFile ini(path());
    ini.writeString(QStringLiteral("Setup"), QStringLiteral("Date"), QStringLiteral("2026-12-15"));
    // Date_count is new and goes after the last key of Setup, before the blank line that parts the
    // sections. It must not be taken for Date, whose name it begins with.
    ini.writeInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), 4);
    // A section that does not exist is appended after a blank line, and true is stored as 1.
    ini.writeBool(QStringLiteral("LastClick"), QStringLiteral("Flag"), true);
    EXPECT_EQ(read(), QByteArray("; Quorvel settings\r\n"
                                 "[Setup]\r\n"
                                 "OutputDir=/home/u/Videos\r\n"
                                 "Date=2026-12-15\r\n"
                                 "Date_count=4\r\n"
                                 "\r\n"
                                 "[ProFiles]\r\n"
                                 "Default=3\r\n"
                                 "Recent_1=3\r\n"
                                 "\r\n"
                                 "[LastClick]\r\n"
                                 "Flag=1\r\n"));
}

TEST_F(IniFileTest, RoundTripsTextNumbersAndUtf8) {
    const IniFile ini(path());
    ini.writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"),
                    QStringLiteral("/home/zoë/Vidéos 2"));
    ini.writeInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), -12);
    ini.writeFloat(QStringLiteral("Save_1"), QStringLiteral("Frame_Rate"), 29.97);
    // Written as it stands, this value would end its line and start a second Setup section holding
    // Date=x; the read of Date below would then find x instead of its default.
    ini.writeString(QStringLiteral("Setup"), QStringLiteral("Evil"), QStringLiteral("a\r\n[Setup]\nDate=x"));
    EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QString()),
              QStringLiteral("/home/zoë/Vidéos 2"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Setup"), QStringLiteral("Snapshot_count"), 0), -12);
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("Save_1"), QStringLiteral("Frame_Rate"), -1), 29.97);
    EXPECT_EQ(ini.readString(QStringLiteral("Setup"), QStringLiteral("Date"), QStringLiteral("none")),
              QStringLiteral("none"))
        << "a line break inside a value must not create keys";
}

// Setup.ini and User.ini are the program's own files: numbers keep their decimal point under a locale
// that writes a comma, and a file written under one locale reads the same under another.
TEST_F(IniFileTest, FloatsKeepTheirPointUnderACommaLocale) {
    write("[Save_2]\r\nFrame_Rate=23.976\r\n");
    fixtures::CommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no comma-decimal locale: " << locale.why();
    // Remembers the default locale, which is process-wide, so that it can be put back for later
    // tests. The skip above returns before this default has been changed.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const IniFile ini(path());
    ini.writeFloat(QStringLiteral("Save_1"), QStringLiteral("Frame_Rate"), 29.97);
    // Looks at the bytes because a comma written and read back alike would pass the round trip
    // below.
    EXPECT_TRUE(read().contains("Frame_Rate=29.97\r\n")) << read().toStdString();
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("Save_1"), QStringLiteral("Frame_Rate"), -1), 29.97);
    EXPECT_DOUBLE_EQ(ini.readFloat(QStringLiteral("Save_2"), QStringLiteral("Frame_Rate"), -1), 23.976);
    QLocale::setDefault(before);
}

TEST_F(IniFileTest, HeldWritesReachTheFileAtFlushAsSingleWritesWould) {
    write("; kept\r\n[Save_1]\r\nName=old\r\n");
    const IniFile held(path());
    held.hold();
    // Copies the name before the next line replaces it, so Save_2 must get old and not new.
    held.writeString(QStringLiteral("Save_2"), QStringLiteral("Name"), held.readString("Save_1", "Name", {}));
    held.writeString(QStringLiteral("Save_1"), QStringLiteral("Name"), QStringLiteral("new"));
    held.writeInteger(QStringLiteral("Save_1"), QStringLiteral("Index"), 7);
    EXPECT_EQ(held.readString("Save_2", "Name", {}), QStringLiteral("old")) << "reads see the held writes";
    EXPECT_EQ(read(), QByteArray("; kept\r\n[Save_1]\r\nName=old\r\n")) << "nothing written before flush";
    held.flush();
    const QByteArray batched = read();

    write("; kept\r\n[Save_1]\r\nName=old\r\n");
    // The same three changes from the same starting text, each written at once, give the bytes
    // that the batch must match.
    const IniFile single(path());
    single.writeString(QStringLiteral("Save_2"), QStringLiteral("Name"), QStringLiteral("old"));
    single.writeString(QStringLiteral("Save_1"), QStringLiteral("Name"), QStringLiteral("new"));
    single.writeInteger(QStringLiteral("Save_1"), QStringLiteral("Index"), 7);
    EXPECT_EQ(batched, read());
    EXPECT_EQ(IniFile(path()).readInteger("Save_1", "Index", 0), 7);
}

TEST_F(IniFileTest, RefusedWriteRaisesUnableToWrite) {
    // A folder where the file should be: refused for every user, root included.
    const QString blocked = dir.filePath(QStringLiteral("blocked/Setup.ini"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    const IniFile ini(blocked);
    // A try block rather than EXPECT_THROW, because the message is checked too: it has to name the
    // path that was refused.
    try {
        ini.writeInteger(QStringLiteral("Setup"), QStringLiteral("Date_count"), 1);
        ADD_FAILURE() << "the write should have been refused";
    } catch (const settings::IniWriteError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Unable to write to ") + blocked);
    }
}

TEST_F(IniFileTest, WriteIntoAMissingFolderRaises) {
    // Works as root too: the folder does not exist.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/Setup.ini"));
    const IniFile ini(missing);
    EXPECT_THROW(ini.writeString(QStringLiteral("Setup"), QStringLiteral("OutputDir"), QStringLiteral("x")),
                 settings::IniWriteError);
}

} // namespace
