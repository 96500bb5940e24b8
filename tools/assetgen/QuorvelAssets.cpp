#include "QuorvelAssets.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE declares a function in the global namespace, so it must not be used inside one.
void quorvelInitAssets() {
    Q_INIT_RESOURCE(quorvel_assets);
}
