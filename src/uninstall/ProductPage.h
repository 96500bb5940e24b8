#pragma once

#include <QString>

namespace uninstall {

// The page opened after a removal: "ProductPage" in the section "Vendor" of Setup.ini in `folder`, the same
// setting the program's Help menu uses. Only a web address is taken; anything else, or nothing, gives the
// vendor's own page.
QString productPage(const QString& folder);

} // namespace uninstall
