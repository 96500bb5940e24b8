#pragma once

#include <map>
#include <string>

// Small media files made with the ffmpeg command line on first use, and independent checks of outputs.
namespace fixtures {

// Folder under the build tree that holds the generated files.
std::string dir();
// A fresh empty folder for one test's outputs.
std::string scratchDir(const std::string& name);

// Runs "ffmpeg <args> <dir>/<name>" once and returns the path; later calls reuse the file.
std::string make(const std::string& name, const std::string& args);

// 2 s, 320x240 at 25 fps H.264 with 44.1 kHz stereo AAC (a 1 kHz tone), in MP4.
std::string videoClip();
// 2 s of 44.1 kHz stereo MP3, no picture.
std::string audioOnly();
// 2 s, 160x120 at 25 fps, a red picture with no sound.
std::string redVideo();

// Runs a shell command; returns its exit status and, when asked, its standard output.
int run(const std::string& command, std::string* output = nullptr);
std::string quote(const std::string& path);

// ffprobe's facts about a file in its "flat" form: keys such as "format.duration",
// "streams.stream.0.codec_name"; values without quotes.
struct ProbeFacts {
    std::map<std::string, std::string> values;
    bool ok = false;
    std::string get(const std::string& key) const;
    // The key of the first stream of a kind ("video", "audio"), e.g. stream("video", "width").
    std::string stream(const std::string& type, const std::string& field) const;
    double duration() const;
};
ProbeFacts ffprobe(const std::string& path);

// Mean volume in dB of a file's audio, measured by decoding it.
double meanVolume(const std::string& path);
// True when the whole file decodes without an error message.
bool decodesCleanly(const std::string& path);
// Number of decodable video frames.
int countVideoFrames(const std::string& path);
// The first video frame as RGB24 bytes, decoded by the ffmpeg command line.
std::string firstFrameRgb(const std::string& path);

} // namespace fixtures
