#pragma once

#include <cstddef>
#include <functional>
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
// Writes <dir>/<name> once from `bytes` and returns the path; for files no command line makes.
std::string makeBytes(const std::string& name, const std::function<std::string()>& bytes);
std::string readBytes(const std::string& path);

// 2 s, 320x240 at 25 fps H.264 with 44.1 kHz stereo AAC (a 1 kHz tone), in MP4.
std::string videoClip();
// 2 s of 44.1 kHz stereo MP3, no picture.
std::string audioOnly();
// 2 s, 160x120 at 25 fps, a red picture with no sound.
std::string redVideo();

// 3 s, 160x120 at 25 fps H.264 with B-pictures and 44.1 kHz stereo AAC (a 1 kHz tone): red for the first
// second, green for the second, grey for the third, with a single key picture at the start, so showing a
// time means decoding up to it.
std::string colourSeconds();

// 1 s, 96x160 portrait H.264: grey, with a red square in the top left corner and a green one in the top
// right, so every turn and mirror of the picture shows.
std::string portraitClip();
// The portrait clip copied with a "rotate" tag of these degrees (0, 90, 180 or 270), which the copy turns
// into a display matrix.
std::string rotatedClip(int degrees);
// The portrait clip in Matroska with only a "rotate" tag of 90 and no display matrix, as older remuxes
// carry it.
std::string rotateTaggedClip();
// 3 s, 640x480 at 29.97 interlaced frames (59.94 fields, top first) with motion, in H.264. Marked, the
// stream says its field order; unmarked, the same fields are stored as progressive frames.
std::string interlacedClip(bool marked);

// The video clip with its sample description claiming HEVC while the samples stay H.264: it opens, but no
// decoder takes it.
std::string wrongCodecClip();

// 3 s, 320x240 at 25 fps H.264 on a dark grey picture, titled "Tracks Test", with two AAC audio tracks
// (stream 1: a 440 Hz tone, language "eng", title "English", default; stream 2: 880 Hz, "ger", "Deutsch"), an
// English SRT subtitle track (stream 3) that shows "HELLO WORLD" from 1.0 s to 2.0 s, and chapters "Opening"
// (0 to 1.5 s) and "Ending" (1.5 s to 3 s), in Matroska.
std::string multiTrackMkv();
// The SRT file the MKV's subtitle track comes from.
std::string helloSrt();
// 2 s of 44.1 kHz stereo MP3 with a 64x64 PNG cover picture and the tags title "Cover Song", artist
// "Quorvel Band", album "Test Album".
std::string coverMp3();
// 1 s, 160x120 H.264 in Matroska with two different audio tracks: stream 1 AAC 48 kHz stereo, stream 2 MP3
// 22.05 kHz mono at 32 kb/s.
std::string twoSoundsMkv();

// A decoded picture as RGB24, tightly packed.
struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    bool empty() const { return width <= 0 || height <= 0; }
    const unsigned char* at(int x, int y) const {
        return reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * width + x) * 3;
    }
};
// The first video frame as the ffmpeg command line shows it (turned upright).
Picture shownFrame(const std::string& path);
// The video frame shown at a time (seconds), as the ffmpeg command line decodes it.
Picture frameAt(const std::string& path, double seconds);
// Pixels brighter than near-white in the rows from `top` down to the bottom.
int brightPixels(const Picture& picture, int top);
// The pitch of a file's audio stream N (among its audio streams) in Hz, by counting zero crossings.
double toneFrequency(const std::string& path, int audioStream);
// The first picture the ffmpeg command line makes from `inputsAndFilters` ("-i FILE -vf ...").
Picture commandLinePicture(const std::string& inputsAndFilters);
// 'R' red, 'G' green, 'K' black, 'N' neutral grey, '?' anything else.
char colourAt(const Picture& picture, int x, int y);
// The colours 12 % in from the corners of the rectangle, top left, top right, bottom left, bottom right.
std::string cornerColours(const Picture& picture, int left, int top, int width, int height);

// idet's multi-frame count over the whole video: progressive frames, and all frames it judged.
struct FieldCount {
    int progressive = 0;
    int total = 0;
};
FieldCount detectInterlacing(const std::string& path);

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

// The presentation times of one stream's packets ("v" or "a"), in seconds, as ffprobe reads them: whether
// they all differ (no two packets at one time), the largest step between neighbours in time order, and the
// largest packet duration.
struct PacketTimes {
    int count = 0;
    bool distinct = false;
    double maxStep = 0;
    double maxDuration = 0;
};
PacketTimes packetTimes(const std::string& path, const std::string& stream);

// Mean volume in dB of a file's audio, measured by decoding it.
double meanVolume(const std::string& path);
// True when the whole file decodes without an error message.
bool decodesCleanly(const std::string& path);
// Number of decodable video frames.
int countVideoFrames(const std::string& path);
// The first video frame as RGB24 bytes, decoded by the ffmpeg command line.
std::string firstFrameRgb(const std::string& path);

// The id of a process that has ended: a child that exited at once, waited for.
int endedProcessId();

} // namespace fixtures
