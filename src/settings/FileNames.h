#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace settings {

// A file name on Linux is bytes, and not every name is valid UTF-8. Qt decodes such a name with
// replacement characters, and the file can no longer be found by it. These keep the bytes through a
// QString: a byte that does not decode is held as one of U+DC80..U+DCFF, as Python's "surrogateescape"
// does, and goes back to the same byte. Valid UTF-8 decodes as usual.
QString fileNameFromBytes(const QByteArray& bytes);
inline QString fileNameFromBytes(const std::string& bytes) {
    return fileNameFromBytes(QByteArray::fromStdString(bytes));
}
QByteArray fileNameBytes(const QString& name);
inline std::string fileNameStd(const QString& name) {
    return fileNameBytes(name).toStdString();
}

// Whether something is at that path, by its bytes.
bool fileNameExists(const QString& name);

} // namespace settings
