/*
 * Saves each input as a settings file, runs the readers over it, then writes one key and compares
 * two neighbouring keys with what they held before. The neighbours must be read before the write,
 * since those values are the baseline.
 */
#include "FuzzFiles.h"
#include "settings/IniFile.h"

// Any file must read without harm, and writing one key must read back and leave other keys as they were.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const settings::IniFile ini(QString::fromStdString(fuzzfiles::write("settings.ini", data, size)));
    const QString section = QStringLiteral("Main");
    const QString key = QStringLiteral("Key");
    // The same default is used before and after the write, so a key that reads as absent now must
    // not gain another value later.
    const QString other = ini.readString(section, QStringLiteral("Other"), QStringLiteral("-"));
    const QString elsewhere = ini.readString(QStringLiteral("Second"), key, QStringLiteral("-"));
    ini.readInteger(section, key, 7);
    ini.readFloat(section, key, 0.5);
    ini.readBool(QStringLiteral("second"), QStringLiteral("other"), true);
    ini.sectionExists(QStringLiteral("second"));
    // The whole input also goes straight to the number parser, which then needs no well-formed key
    // line around the digits.
    settings::IniFile::parseInteger(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));

    const QString value = QStringLiteral("written value 12");
    ini.writeString(section, key, value);
    fuzzfiles::require(ini.readString(section, key, {}) == value, "a written key reads back");
    fuzzfiles::require(ini.readString(section, QStringLiteral("Other"), QStringLiteral("-")) == other,
                       "another key of the section is kept");
    fuzzfiles::require(ini.readString(QStringLiteral("Second"), key, QStringLiteral("-")) == elsewhere,
                       "the same key of another section is kept");
    return 0;
}
