#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace settings {

// Raised when the system refuses to write the settings file.
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& path);
    QString path() const { return path_; }

private:
    QString path_;
};

// One INI file, opened, read or written and closed at every call, so a value written by one window is
// seen at once by the next reader. Sections and keys are found regardless of letter case; every read
// takes its default. Writing one key keeps every other line of the file as it was.
class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal after "0x"/"0X"; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int def) const;
    // The integer rule; non-zero is true.
    bool readBool(const QString& section, const QString& key, bool def) const;
    double readFloat(const QString& section, const QString& key, double def) const;
    bool sectionExists(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value) const;
    void writeInteger(const QString& section, const QString& key, int value) const;
    void writeBool(const QString& section, const QString& key, bool value) const;
    void writeFloat(const QString& section, const QString& key, double value) const;

    // From hold() to flush(), reads and writes work on a copy in memory and flush() writes the file once:
    // a change of many keys is one rewrite instead of one per key.
    void hold() const;
    void flush() const;

    // The integer rule on its own, for other readers of settings-like text.
    static std::optional<int> parseInteger(const QString& text);

private:
    std::optional<QString> find(const QString& section, const QString& key) const;
    QString text() const;
    void store(const QString& text) const;

    QString path_;
    mutable std::optional<QString> held_;
};

} // namespace settings
