#pragma once

#include "upgrade/UpdateJournal.h"
#include "upgrade/UpdatePlan.h"

#include <QString>

#include <vector>

namespace installation {
class InstallFolder;
}

namespace upgrade {

// Puts the staged files in place, all of them or none. Before it moves anything it writes the journal. It
// then takes every staged file into a work folder of its own in the installation, where nobody else can
// swap it, and checks it there through the descriptor it sets the rights with: one name only, our own, the
// size and SHA-256 the vendor signed. Only then does it move each installed file it replaces into the work
// folder and the new one into its place. When one step fails every step so far is undone, so the
// installation is as it was and the staged files are back where the update check left them; a run that is
// cut off is completed or undone by the next (recoverCutOffUpdate).
class UpdateTransaction {
public:
    explicit UpdateTransaction(const installation::InstallFolder& folder);

    // Empty when every file is in place; otherwise why not, after the undo. `program` is started
    // afterwards; the journal keeps it for a run that has to complete the update.
    QString apply(const QString& program, const std::vector<StagedFile>& files);

    // After a successful apply: adds the new files and folders to "Uninstall.txt" and clears the work and
    // staging folders, Update.dat, Update.sig and the journal. Empty, or what could not be done.
    QString complete();

private:
    QString take(int n, const StagedFile& file);
    QString check(int n, const StagedFile& file);
    QString install(int n);
    QString failed(const QString& failure);

    const installation::InstallFolder& folder_;
    UpdateJournal journal_;
};

// What a run cut off left behind, made whole.
struct Recovery {
    enum class Outcome {
        Nothing,   // no journal: no update was cut off
        Completed, // every file was in place: the update is complete now
        Undone,    // the installation is as it was before, the staged files back in the staging folder
        Failed,    // neither: `failure` says why; the journal stays for another try
    };
    Outcome outcome = Outcome::Nothing;
    QString program; // the journal's program, to start once the update is complete
    QString failure;
    QString note; // something that did not go right while clearing up, but changes nothing of the outcome
};

// Completes or undoes the update whose journal lies in the folder.
Recovery recoverCutOffUpdate(const installation::InstallFolder& folder);

// Where the journal lies.
QString journalPath(const installation::InstallFolder& folder);

} // namespace upgrade
