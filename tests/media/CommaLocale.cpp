/*
 * Switches the process to a comma locale, first from what the system offers and otherwise from a
 * copy compiled with localedef under TEST_LOCALE_DIR. The constructor saves the locale and LOCPATH
 * before enter() changes either, and the destructor puts them back. A non-empty locPath_ records
 * that LOCPATH was changed; the destructor and environment() both go by it.
 */
#include "CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace fixtures {

namespace {

// Compiles the locale into dir/Name once; parallel test processes each build their own copy and the
// first rename wins.
bool compileLocale(const fs::path& dir, std::string* why) {
    const fs::path target = dir / CommaLocale::Name;
    if (fs::exists(target / "LC_NUMERIC"))
        return true;
    std::error_code ec;
    const fs::path partial = dir / ("tmp-" + std::to_string(getpid()));
    fs::create_directories(partial, ec);
    const fs::path built = partial / CommaLocale::Name;
    // -c: the locale sources of some releases give warnings that would otherwise stop the output.
    const std::string cmd = "localedef -c -i de_DE -f UTF-8 '" + built.string() + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    if (!fs::exists(built / "LC_NUMERIC")) {
        *why = "localedef could not compile de_DE (status " + std::to_string(status) + ")";
        fs::remove_all(partial, ec);
        return false;
    }
    // If another process got there first, the rename onto its filled directory fails. The error is
    // ignored because the last check accepts whichever copy is in place.
    fs::rename(built, target, ec);
    fs::remove_all(partial, ec);
    return fs::exists(target / "LC_NUMERIC");
}

bool commaNow() {
    const std::lconv* conv = std::localeconv();
    return conv && std::strcmp(conv->decimal_point, ",") == 0;
}

} // namespace

CommaLocale::CommaLocale() {
    // The text is copied at once because later setlocale calls may overwrite the buffer it points
    // to.
    const char* now = std::setlocale(LC_ALL, nullptr);
    previous_ = now ? now : "C";
    if (const char* p = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        oldLocPath_ = p;
    }
    active_ = enter();
    if (!active_)
        std::setlocale(LC_ALL, previous_.c_str());
}

bool CommaLocale::enter() {
    // A name that setlocale accepts is not enough; the decimal point in force is checked as well.
    if (std::setlocale(LC_ALL, Name) && commaNow())
        return true;
    const fs::path dir = fs::path(TEST_LOCALE_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!compileLocale(dir, &why_))
        return false;
    locPath_ = dir.string();
    setenv("LOCPATH", locPath_.c_str(), 1);
    if (std::setlocale(LC_ALL, Name) && commaNow())
        return true;
    // LOCPATH stays changed on this path, and the destructor restores it because locPath_ is set.
    why_ = "the locale compiled into " + locPath_ + " cannot be used";
    return false;
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, previous_.c_str());
    if (locPath_.empty())
        return;
    if (hadLocPath_)
        setenv("LOCPATH", oldLocPath_.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

std::vector<std::pair<std::string, std::string>> CommaLocale::environment() const {
    std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", Name}, {"LANG", Name}};
    if (!locPath_.empty())
        env.emplace_back("LOCPATH", locPath_);
    return env;
}

} // namespace fixtures
