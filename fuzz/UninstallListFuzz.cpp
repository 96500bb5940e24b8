/*
 * Reads each input as an uninstall list and parses every line after the header; a refused list
 * simply ends the run.
 */
#include "FuzzFiles.h"
#include "uninstall/UninstallList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzfiles::write("Uninstall.txt", data, size);
    const auto lines = uninstall::readUninstallList(QString::fromStdString(path));
    if (!lines)
        return 0;
    // first() needs a list that is not empty, so even a list without entries must come back with
    // its header.
    fuzzfiles::require(lines->first() == QLatin1String(uninstall::ListHeader),
                       "a list starts with the header");
    for (qsizetype i = 1; i < lines->size(); ++i) {
        const uninstall::Entry e = uninstall::parseEntry(lines->at(i));
        fuzzfiles::require(e.path.size() <= lines->at(i).size(), "an entry's path is part of its line");
    }
    return 0;
}
