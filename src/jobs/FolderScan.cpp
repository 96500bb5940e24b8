#include "jobs/FolderScan.h"

#include "jobs/JobRecords.h"
#include "settings/FileNames.h"

#include <QDir>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace jobs {

namespace {

// The name with accents taken off and case folded, for the first comparison.
QString primaryKey(const QString& name) {
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark())
            key += c;
    return key.toCaseFolded();
}

// Compares two texts run by run: digit runs by value, everything else character by character. A digit run
// meets other characters as its first digit would, so "f.mp4" comes before "f1.mp4".
int compareRuns(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            // Leading zeros do not count; then the longer number is the larger, else the first digit apart.
            qsizetype is = i, js = j;
            while (is + 1 < ie && a[is].digitValue() == 0)
                ++is;
            while (js + 1 < je && b[js].digitValue() == 0)
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js)
                if (a[is].digitValue() != b[js].digitValue())
                    return a[is].digitValue() < b[js].digitValue() ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

struct SortKey {
    QString name;
    QString primary;
    QString folded;
    explicit SortKey(const QString& n) : name(n), primary(primaryKey(n)), folded(n.toCaseFolded()) {}
};

bool keyLess(const SortKey& a, const SortKey& b) {
    if (const int c = compareRuns(a.primary, b.primary))
        return c < 0;
    if (const int c = compareRuns(a.folded, b.folded))
        return c < 0;
    return a.name < b.name;
}

} // namespace

bool naturalLess(const QString& a, const QString& b) {
    return keyLess(SortKey(a), SortKey(b));
}

QStringList folderMediaFiles(const QString& folder) {
    const QDir dir(folder);
    std::vector<SortKey> entries;
    // Read by bytes rather than through QDir, so that a name that is not valid UTF-8 still names its file.
    const QByteArray where = settings::fileNameBytes(folder);
    if (DIR* d = ::opendir(where.constData())) {
        while (const dirent* e = ::readdir(d)) {
            const QString name = settings::fileNameFromBytes(QByteArray(e->d_name));
            if (name.startsWith(QLatin1Char('.')) || !folderEntryQualifies(name))
                continue;
            // Files and links to files, as the file list takes them.
            struct stat st {};
            if (::stat((where + '/' + e->d_name).constData(), &st) == 0 && S_ISREG(st.st_mode))
                entries.emplace_back(name);
        }
        ::closedir(d);
    }
    std::sort(entries.begin(), entries.end(), keyLess);
    QStringList out;
    out.reserve(static_cast<qsizetype>(entries.size()));
    for (const SortKey& e : entries)
        out << dir.filePath(e.name);
    return out;
}

} // namespace jobs
