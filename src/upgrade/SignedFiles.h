#pragma once

#include "upgrade/UpdatePlan.h"

#include <QString>

namespace installation {
class InstallFolder;
}

namespace upgrade {

// The vendor's signed list of the update, beside Update.dat, as the update check received it.
QString signedListPath(const installation::InstallFolder& folder);

// Whether the plan's files are exactly those of the signed list: the list signed with the key in the folder's
// Setup.ini ([Vendor] UpdateKey, the vendor's own when missing), every listed path staged once and nothing
// else. Gives each planned file the size and SHA-256 signed for it, which the update transaction checks
// through the very descriptor it installs the file from. The list's expiry is not checked here: it was when
// the files came, and the updater may run later. Empty when the plan may go ahead; otherwise why not.
QString checkSignedList(const installation::InstallFolder& folder, UpdatePlan& plan);

} // namespace upgrade
