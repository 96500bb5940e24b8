#pragma once

#include <concepts>
#include <stdexcept>
#include <string>
#include <utility>

namespace media {

// The one error type of the media component: a readable message and, when FFmpeg reported it, its code.
class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& what, int code = 0);
    int code() const { return code_; }

private:
    int code_;
};

// FFmpeg's text for an error code (what av_err2str gives).
std::string errorText(int code);

[[noreturn]] void throwMediaError(int code, const std::string& what);

// Throws MediaError("<what>: <FFmpeg text>") when ret is negative; returns ret otherwise. Called for every
// packet and frame, so a message that has to be put together comes as a function, run only on failure.
inline int check(int ret, const char* what) {
    if (ret < 0)
        throwMediaError(ret, what);
    return ret;
}

template <std::invocable F> int check(int ret, F&& what) {
    if (ret < 0)
        throwMediaError(ret, std::forward<F>(what)());
    return ret;
}

} // namespace media
