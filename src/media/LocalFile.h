#pragma once

#include <string>

struct AVFormatContext;
struct AVInputFormat;

namespace media {

// Every input is a local file. FFmpeg would read "cache:x.mp4" as its cache protocol over "x.mp4" and
// "http:host" as an address, and would wait for ever on a pipe; a file of a downloaded folder may be named
// so. Inputs are therefore opened by their absolute path through the file protocol, with no other protocol
// allowed to anything they refer to, and only when they are regular files.

// Empty when path may be opened (a missing file is left to the opener to report); otherwise why not.
std::string localFileRefusal(const std::string& path);

// avformat_open_input over the local file path; *ctx may hold a context allocated beforehand. A negative
// AVERROR on failure; a path that is no regular file gives AVERROR(EINVAL) with *refusal set.
int openLocalInput(AVFormatContext** ctx, const std::string& path, const AVInputFormat* format,
                   std::string* refusal);

} // namespace media
