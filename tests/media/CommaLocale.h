#pragma once

#include <string>
#include <utility>
#include <vector>

namespace fixtures {

// Puts the whole process (LC_ALL) under de_DE.UTF-8, whose decimal separator is a comma, for as long as
// it lives, and restores the previous locale afterwards. When the system has no such locale, it is
// compiled into the build tree with localedef and found through LOCPATH.
class CommaLocale {
public:
    static constexpr const char* Name = "de_DE.UTF-8";

    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no comma locale could be had; why() then says what failed.
    bool active() const { return active_; }
    const std::string& why() const { return why_; }
    // What a child process needs in its environment to run under the same locale.
    std::vector<std::pair<std::string, std::string>> environment() const;

private:
    bool enter();

    std::string previous_;
    std::string locPath_;
    bool hadLocPath_ = false;
    std::string oldLocPath_;
    bool active_ = false;
    std::string why_;
};

} // namespace fixtures
