#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace upgrade {

// What the updater is in the middle of, written before it moves the first file, so that the next run can
// complete or undo an update that was cut off (killed, crashed, power lost). It lies in the installation
// folder as "Update.journal", text, one item a line, every line ended by LF:
//
//   quorvel-update-journal 1
//   state installing | installed
//   program <file name started once the update is in place>
//   work <the private folder in the installation: new-<n> holds the n-th file taken from the staging
//         folder, old-<n> the installed file it replaces>
//   folder <path below the installation folder, made for the new files; outermost first>
//   ...
//   file <path below the installation folder, of the n-th file, counting from 0; also its path below
//         the staging folder>
//   ...
//
// "installing": files may be anywhere between the staging folder, the work folder and their places, and the
// update is undone. "installed": every file is in place and what is left is to clear up.
struct UpdateJournal {
    enum class State { Installing, Installed };
    State state = State::Installing;
    QString program;
    QString work;
    QStringList folders;
    QStringList files;
};

inline constexpr char JournalName[] = "Update.journal";
// The prefix of the work folder's name; the rest is random.
inline constexpr char WorkFolderPrefix[] = ".upgrade-backup-";
// Far beyond any real journal: a larger file is not one of ours.
inline constexpr qint64 MaxJournalSize = 1024 * 1024;

QByteArray journalText(const UpdateJournal& journal);

// The journal when `text` is one of this version, complete, and names nothing but plain paths below the
// installation folder; nothing otherwise.
std::optional<UpdateJournal> parseJournal(const QByteArray& text);

// True for a "/"-separated path below a folder: no empty part, no "." or "..", no NUL.
bool isPlainRelativePath(const QString& path);

// Reads the journal at `path` without following a link; nothing when it is missing, not a plain file, too
// large or not a journal (`exists` then says whether there was a file at all).
std::optional<UpdateJournal> readJournal(const QString& path, bool* exists = nullptr);

// Writes the journal whole or not at all, and waits until it is on the disk: a temporary file beside it,
// synced, renamed over it, and the folder synced. Empty on success; otherwise why not.
QString writeJournal(const QString& path, const UpdateJournal& journal);

} // namespace upgrade
