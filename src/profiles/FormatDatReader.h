#pragma once

#include "profiles/TFormat.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace profiles {

// A catalogue file that does not follow the grammar; `line` counts from 1 as editors do.
class FormatDatError : public std::runtime_error {
public:
    FormatDatError(int line, const QString& reason);
    int line() const { return line_; }
    QString reason() const { return reason_; }

private:
    int line_;
    QString reason_;
};

// Reads the built-in profiles in file order. The file is read by line position: line 0 is ignored,
// then profile blocks follow until a line holding "</Product>". Anything that does not fit raises
// FormatDatError, so a half-read catalogue never reaches the program.
std::vector<TFormat> readFormatDat(const QByteArray& data);

// The text between the first '>' and the next '<' of an element line.
QString elementContent(const QString& line);

} // namespace profiles
