#pragma once

#include "profiles/Catalogue.h"

#include <QString>

// The catalogue as the program ships it, read once from the source tree.
inline const profiles::Catalogue& builtInCatalogue() {
    static const profiles::Catalogue c = [] {
        profiles::Catalogue loaded;
        loaded.loadBuiltIn(QStringLiteral(QUORVEL_SOURCE_DIR "/assets/format.dat"));
        return loaded;
    }();
    return c;
}

// The number of the profile of this name; -1 when there is none.
inline int profileNamed(const QString& name) {
    for (int i = 0; i < builtInCatalogue().size(); ++i)
        if (builtInCatalogue().at(i).Name == name)
            return i;
    return -1;
}
