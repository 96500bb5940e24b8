#pragma once

#include <QString>

namespace media {
struct RgbImage;
}

namespace preview {

// The warning shown when a snapshot could not be written.
inline constexpr const char* SnapshotNotSavedMessage =
    "Can not found specified folder, picture has not been saved.";

// The snapshot settings as the preferences keep them in Setup.ini.
struct SnapshotSettings {
    QString folder;
    // 0 JPEG, 1 BMP, 2 TGA, 3 TIFF, 4 GIF, 5 PNG; an index out of that range is read as JPEG.
    int format = 0;
    // Snapshots taken so far; the next one is numbered one higher.
    int counter = 0;
};
SnapshotSettings readSnapshotSettings();
// The snapshot folder alone, for opening it.
QString snapshotFolder();

// ".JPG", ".BMP", ".TGA", ".TIFF", ".GIF" or ".PNG"; JPEG's for an index out of range.
QString snapshotExtension(int format);

// <folder>/<source name without extension>_<number><extension>.
QString snapshotPath(const QString& folder, const QString& sourcePath, qint64 number, int format);

struct SnapshotResult {
    enum class Outcome { Saved, NoPicture, NotSaved };
    Outcome outcome = Outcome::NotSaved;
    // The file written, when saved.
    QString path;
    // Why nothing was written, when not saved (for the log; the user sees SnapshotNotSavedMessage).
    QString reason;

    bool saved() const { return outcome == Outcome::Saved; }
};

// Saves the picture shown from sourcePath into the snapshot folder, in the format and under the next number
// of the settings. A name already taken is skipped rather than overwritten. After a save the counter
// becomes the number used; otherwise it stays. Without a picture nothing happens. A missing folder is not
// made: nothing is written. Raises settings::IniWriteError when the counter cannot be stored; the picture
// is saved by then.
SnapshotResult takeSnapshot(const media::RgbImage& picture, const QString& sourcePath);

} // namespace preview
