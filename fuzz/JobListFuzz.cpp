#include "FuzzFiles.h"
#include "jobs/JobListFile.h"

namespace {

// The same rows in the same places, with their check boxes and numbers.
bool sameShape(const std::vector<jobs::KeptRow>& a, const std::vector<jobs::KeptRow>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].checkable != b[i].checkable || a[i].check != b[i].check ||
            a[i].rec.JobID != b[i].rec.JobID || !sameShape(a[i].rows, b[i].rows))
            return false;
    return true;
}

bool same(const std::vector<jobs::KeptRow>& a, const std::vector<jobs::KeptRow>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i].rec == b[i].rec) || a[i].checkable != b[i].checkable || a[i].check != b[i].check ||
            !same(a[i].rows, b[i].rows))
            return false;
    return true;
}

} // namespace

// Any bytes read without harm; a list that was read is written so that it reads back, and after that one
// writing it comes back whole (text that is no valid Unicode may be mended on the way).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    jobs::KeptList first;
    QString why;
    if (!jobs::readJobList(bytes, &first, &why)) {
        fuzzfiles::require(!why.isEmpty() && first.jobs.empty(), "a refused file says why and gives no rows");
        return 0;
    }
    jobs::KeptList second, third;
    fuzzfiles::require(jobs::readJobList(jobs::writeJobList(first), &second, &why),
                       "a written list reads back");
    fuzzfiles::require(second.NextJobID == first.NextJobID && sameShape(first.jobs, second.jobs),
                       "a written list keeps its rows");
    fuzzfiles::require(jobs::readJobList(jobs::writeJobList(second), &third, &why) &&
                           same(second.jobs, third.jobs),
                       "a list written twice comes back whole");
    return 0;
}
