/*
 * Parses each input from memory and again from a file with the same bytes, and requires both to
 * agree on whether it is a journal. An accepted journal must then give back its exact text and
 * hold only plain relative paths.
 */
#include "FuzzFiles.h"
#include "upgrade/UpdateJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto journal = upgrade::parseJournal(text);
    const std::string path = fuzzfiles::write("Update.journal", data, size);
    // Starts false so the reader has to set it. A malformed file is still found, which keeps a bad
    // journal apart from an absent one.
    bool found = false;
    const auto read = upgrade::readJournal(QString::fromStdString(path), &found);
    fuzzfiles::require(found, "a journal that is there is found");
    fuzzfiles::require(read.has_value() == journal.has_value(), "the file reads as its bytes parse");
    if (!journal)
        return 0;
    // Only the form the updater writes is read, so what is read is written back byte for byte.
    fuzzfiles::require(upgrade::journalText(*journal) == text, "a journal reads back as it was written");
    fuzzfiles::require(!journal->files.isEmpty(), "a journal names at least one file");
    for (const QStringList* paths : {&journal->folders, &journal->files})
        for (const QString& p : *paths)
            fuzzfiles::require(upgrade::isPlainRelativePath(p), "every path lies below the folder");
    return 0;
}
