#pragma once

#include "jobs/TTree.h"

#include <QByteArray>
#include <QString>
#include <QtCore/qnamespace.h>

#include <cstdint>
#include <vector>

namespace jobs {

// One row of the job list as the kept file holds it: its record, its check box (none on detail rows and the
// inputs of merged jobs) and the rows below it.
struct KeptRow {
    TTree rec;
    bool checkable = false;
    Qt::CheckState check = Qt::Unchecked;
    std::vector<KeptRow> rows;
};

// The whole job list and the number the next row takes.
struct KeptList {
    int32_t NextJobID = 0;
    std::vector<KeptRow> jobs;
};

// The file's first line is "Quorvel job list <version>"; a JSON object follows with "NextJobID" and "jobs",
// each row {"check": 0-2 (only on rows with a check box), "record": {...}, "rows": [...]}. A record names
// only the fields that differ from a new record's.
inline constexpr int JobListVersion = 1;

QByteArray writeJobList(const KeptList& list);

// False, with the reason in words for the log ("it is not a Quorvel job list", "it was written by a newer
// Quorvel", "it is damaged: ..."), when the bytes are not a job list this version reads whole; `list` is
// then left empty.
bool readJobList(const QByteArray& bytes, KeptList* list, QString* why);

// Reads the file at `path` as above; a file too large to be ours is refused unread.
bool loadJobList(const QString& path, KeptList* list, QString* why);

} // namespace jobs
