#pragma once

#include <stdexcept>
#include <string>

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

// Throws MediaError("<what>: <FFmpeg text>") when ret is negative; returns ret otherwise.
int check(int ret, const std::string& what);

} // namespace media
