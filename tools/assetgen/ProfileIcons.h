#pragma once

#include <QImage>
#include <QString>

#include <vector>

namespace assetgen {

struct NamedImage {
    QString name;
    QImage image;
};

// Every icon a profile can name, drawn at its menu size (32 × 32, one of them 24 × 32).
std::vector<NamedImage> profileIcons();

} // namespace assetgen
