#pragma once

#include <QString>

namespace installation {

class InstallFolder;

// The local socket a running Quorvel listens on: the instance key (QUORVEL_INSTANCE_KEY, or the program's
// own) and the user's number, as the program forms it.
QString instanceServerName();

enum class RunningCopy {
    None,      // nobody listens
    Elsewhere, // a Quorvel of another folder
    Here,      // a Quorvel of this folder, or one that took the question and gave no answer
};

// Asks the running Quorvel, if any, which folder it runs from. A copy that stays silent counts as one of
// this folder: better to refuse than to pull files from under a running program.
RunningCopy findRunningCopy(const InstallFolder& folder, int answerTimeoutMs = 3000);

} // namespace installation
