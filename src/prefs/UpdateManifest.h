#pragma once

#include <QList>
#include <QString>

class QUrl;

namespace prefs {

// One file the update server offers: its HTTP address and its destination line as the manifest gives
// them (an 8-character marker, then the folder relative to the installation folder).
struct UpdateFile {
    QString address;
    QString destination;
};

// The manifest is read before its signature is checked: a longer one is not taken.
constexpr qint64 MaxManifestSize = 64 * 1024;

// A version line as a number. "." is always the decimal point, and so is the user's own separator; a
// line that is not wholly a finite number counts as 1.0.
double versionNumber(const QString& line);

struct UpdateManifest {
    enum class Verdict {
        NotNewer,   // the offered version is not above ours
        NoDownload, // newer, but no "<download>" line: nothing to do, nothing to say
        Malformed,  // newer, but the file list cannot be read
        Offer,      // notes to show, then a link to open or files to fetch
    };
    Verdict verdict = Verdict::NotNewer;
    double version = 1.0;    // the offered version, as versionNumber reads the first line
    QString notes;           // shown to the user, the link taken out
    bool hasLink = false;    // the notes carry "<link>": open a page instead of downloading
    QString link;            // that page's address
    QList<UpdateFile> files; // in download order; empty when there is a link or no offer
};

// An address the manifest may name, for a file or the page of its notes: http or https with a host.
// Anything else (a local file, a script) is refused, since the manifest travels unprotected.
bool isUpdateAddress(const QUrl& url);

// Reads the manifest's text against our own version.
UpdateManifest readUpdateManifest(const QString& text, const QString& ownVersion);

} // namespace prefs
