/*
 * Reads each input as a manifest with 1.0 as the version argument and checks that the verdict
 * agrees with what the manifest carries. Links and file addresses then go through the address
 * check, whose answer is dropped because the call only has to return.
 */
#include "FuzzFiles.h"
#include "prefs/UpdateManifest.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const prefs::UpdateManifest m = prefs::readUpdateManifest(text, QStringLiteral("1.0"));
    // An offer with a link may come without files; one without a link may not.
    if (m.verdict == prefs::UpdateManifest::Verdict::Offer && !m.hasLink)
        fuzzfiles::require(!m.files.isEmpty(), "an offer of files names at least one");
    if (m.verdict != prefs::UpdateManifest::Verdict::Offer)
        fuzzfiles::require(m.files.isEmpty() && !m.hasLink, "only an offer carries files or a link");
    if (m.hasLink)
        prefs::isUpdateAddress(QUrl(m.link));
    for (const prefs::UpdateFile& f : m.files)
        prefs::isUpdateAddress(QUrl(f.address));
    return 0;
}
