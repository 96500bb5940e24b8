// Preloaded into a program under test (LD_PRELOAD): the n-th rename of the process, n taken from
// QUORVEL_TEST_KILL_AT_RENAME, kills it with SIGKILL before that rename happens, as a crash or a power cut
// would at that very point.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

void countOne() {
    static std::atomic<int> count{0};
    static const int killAt = [] {
        const char* n = std::getenv("QUORVEL_TEST_KILL_AT_RENAME");
        return n ? std::atoi(n) : 0;
    }();
    if (++count == killAt)
        std::raise(SIGKILL);
}

template <typename F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    countOne();
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    countOne();
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    countOne();
    static const auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}
