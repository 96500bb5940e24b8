#pragma once

#include <QString>

#include <optional>

namespace installation {

// The folder a program of the installation runs from, resolved once. The uninstaller and the updater only
// ever touch what lies inside it: a list that names a place elsewhere, directly, through ".." or through a
// symbolic link, is not followed.
class InstallFolder {
public:
    explicit InstallFolder(const QString& folder);

    // Canonical, without a trailing "/"; empty when the folder does not exist.
    const QString& path() const { return path_; }

    // Where the full path `entry` really lies when it is inside the folder or is the folder itself: its
    // parent folders resolved canonically and its own name kept, so a symbolic link is named, never
    // followed. Nothing for a relative path, a last part "." or "..", or a place outside.
    std::optional<QString> resolve(const QString& entry) const;

    // True for the folder and everything below it; `canonical` must already be resolved.
    bool contains(const QString& canonical) const;

private:
    QString path_;
};

} // namespace installation
