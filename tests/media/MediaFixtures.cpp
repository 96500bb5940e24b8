/*
 * Drives the ffmpeg and ffprobe command lines through a shell to make small media files, and turns
 * what they print back into numbers, pictures and facts that a test can compare. Generated files
 * live in one shared folder and are looked up by name: a file already there is returned as it is,
 * so a changed recipe takes effect only under a new name or once the old file is gone. Commands go
 * through run, which hands back exit status and standard output together. The makers throw when
 * ffmpeg fails, while the measuring functions return an empty or out-of-range value, which a test
 * has to check for.
 */
#include "MediaFixtures.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace fixtures {

namespace {

// The tools print numbers with a decimal point; a test may run under a locale that writes a comma.
double number(const std::string& text, double fallback) {
    // from_chars skips no leading blanks itself, so they are stepped over here; text of blanks
    // alone gives the fallback.
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return fallback;
    double v = fallback;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), v);
    // Text after the number is ignored, so " -21.5 dB" reads as -21.5, while "N/A" gives the
    // fallback.
    return ec == std::errc() && end != text.data() + start ? v : fallback;
}

} // namespace

std::string dir() {
    // A folder that already exists is no error here, so callers need not check first.
    fs::create_directories(MEDIA_FIXTURE_DIR);
    return MEDIA_FIXTURE_DIR;
}

std::string scratchDir(const std::string& name) {
    // The process id keeps test processes that run side by side apart. Within one process a second
    // call with the same name empties the folder again, taking the first call's files with it.
    const fs::path p = fs::path(dir()) / "out" / (name + "-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string();
}

std::string quote(const std::string& path) {
    std::string q = "'";
    // Nothing is special to the shell inside single quotes except the quote itself, which has to
    // close the string, appear escaped and open it again: it's becomes 'it'\''s'.
    for (char c : path)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The command goes through the shell, so arguments need quote() and redirections such as 2>&1
// work. Only standard output is captured; error text is not, unless the command redirects it.
int run(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> buf;
    std::string text;
    size_t n;
    // Everything is read before pclose closes this end of the pipe, since a command still writing
    // would then be cut off. Appending by length keeps zero bytes, which raw pictures and sound
    // contain.
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
        text.append(buf.data(), n);
    const int status = pclose(pipe);
    // The output is handed over even when the command failed, so a caller can get partial data.
    if (output)
        *output = text;
    // A command ended by a signal gives -1, the same as a pipe that could not be opened.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string make(const std::string& name, const std::string& args) {
    const fs::path target = fs::path(dir()) / name;
    if (fs::exists(target))
        return target.string();
    // Written under a private name and renamed, so parallel test processes never see half a file.
    const fs::path partial =
        fs::path(dir()) / ("tmp-" + std::to_string(getpid()) + "-" + target.filename().string());
    // The private name ends in the fixture's own file name, so ffmpeg still picks the container
    // from the extension. -y overwrites what an interrupted run with the same process id may have
    // left, and -nostdin keeps ffmpeg off the test's input.
    const std::string cmd =
        std::string(FFMPEG_CLI) + " -nostdin -v error -y " + args + " " + quote(partial.string());
    if (run(cmd) != 0)
        throw std::runtime_error("could not make fixture " + name + ": " + cmd);
    // Both names are in the same folder, so the rename swaps the whole file in at once. When two
    // processes make the same fixture, the later rename replaces the earlier file.
    fs::rename(partial, target);
    return target.string();
}

// At 25 fps, -g 25 leaves at most one second between key pictures, so a seek never has to decode
// far.
std::string videoClip() {
    return make("clip.mp4",
                "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                "sine=frequency=1000:sample_rate=44100:duration=2 -ac 2 -c:v libx264 -preset ultrafast "
                "-pix_fmt yuv420p -g 25 -c:a aac -b:a 128k -shortest");
}

std::string audioOnly() {
    return make("tone.mp3",
                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a libmp3lame");
}

std::string redVideo() {
    return make("red.mp4", "-f lavfi -i color=c=red:size=160x120:rate=25:duration=2 -c:v libx264 -preset "
                           "ultrafast -pix_fmt yuv420p");
}

std::string colourSeconds() {
    // The quotes keep the shell away from the brackets and semicolons of the filter graph. The
    // single key picture depends on two options: -g 250 is longer than the 75 frames, and
    // -sc_threshold 0 stops x264 from starting a new group where the colour changes.
    return make(
        "colour-seconds.mp4",
        "-f lavfi -i sine=frequency=1000:sample_rate=44100:duration=3 -filter_complex "
        "'color=c=red:size=160x120:rate=25:duration=1[r];color=c=lime:size=160x120:rate=25:duration=1[g];"
        "color=c=gray:size=160x120:rate=25:duration=1[n];[r][g][n]concat=n=3:v=1:a=0[v]' -map '[v]' "
        "-map 0:a -ac 2 -c:v libx264 -preset veryfast -bf 2 -g 250 -sc_threshold 0 -pix_fmt yuv420p "
        "-c:a aac -b:a 96k");
}

// The second square starts at x=64 and is 32 wide, so it ends exactly at the right edge of the 96
// pixels.
std::string portraitClip() {
    return make("portrait.mp4",
                "-f lavfi -i "
                "color=c=gray:size=96x160:rate=25:duration=1,drawbox=x=0:y=0:w=32:h=32:color=red:"
                "t=fill,drawbox=x=64:y=0:w=32:h=32:color=lime:t=fill -c:v libx264 -preset "
                "ultrafast -pix_fmt yuv420p");
}

// The angle is part of the name, so each turn is cached as its own file. -c copy leaves the coded
// pictures untouched; only the container's data differs from the portrait clip.
std::string rotatedClip(int degrees) {
    return make("portrait-rotate" + std::to_string(degrees) + ".mp4",
                "-i " + quote(portraitClip()) + " -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees));
}

std::string rotateTaggedClip() {
    // The command line takes only the lower-case name as a turn to write; this one stays a plain tag.
    return make("portrait-tag90.mkv", "-i " + quote(portraitClip()) + " -c copy -metadata:s:v:0 ROTATE=90");
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The callback runs only when the file is missing, so costly contents are built once.
std::string makeBytes(const std::string& name, const std::function<std::string()>& bytes) {
    const fs::path target = fs::path(dir()) / name;
    if (fs::exists(target))
        return target.string();
    const fs::path partial = fs::path(dir()) / ("tmp-" + std::to_string(getpid()) + "-" + name);
    // The stream is a temporary that closes at the end of this statement, so the data is written
    // out before the rename.
    std::ofstream(partial, std::ios::binary) << bytes();
    fs::rename(partial, target);
    return target.string();
}

std::string helloSrt() {
    return makeBytes("hello.srt",
                     [] { return std::string("1\n00:00:01,000 --> 00:00:02,000\nHELLO WORLD\n\n"); });
}

std::string multiTrackMkv() {
    // With a time base of 1/1000 the chapter limits are milliseconds: 1500 is 1.5 s.
    const std::string chapters = makeBytes("chapters.ffmeta", [] {
        return std::string(";FFMETADATA1\ntitle=Tracks Test\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Opening\n"
                           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\ntitle=Ending\n");
    });
    // The -map numbers follow the order of the inputs: 0 picture, 1 and 2 tones, 3 subtitles, 4
    // chapters and title. An input added in between shifts them. The order of the -map options in
    // turn sets the stream numbers of the output.
    return make("multi-track.mkv",
                "-f lavfi -i color=c=0x202020:size=320x240:rate=25:duration=3 "
                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 "
                "-f lavfi -i sine=frequency=880:sample_rate=48000:duration=3 -i " +
                    quote(helloSrt()) + " -i " + quote(chapters) +
                    " -map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 "
                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -ac 2 -c:s srt "
                    "-metadata:s:a:0 language=eng -metadata:s:a:0 title=English "
                    "-metadata:s:a:1 language=ger -metadata:s:a:1 title=Deutsch "
                    "-metadata:s:s:0 language=eng -disposition:a:0 default -disposition:a:1 0");
}

std::string coverMp3() {
    const std::string cover = make("cover.png", "-f lavfi -i color=c=blue:size=64x64 -frames:v 1");
    // The attached_pic disposition marks the PNG stream as a cover instead of an ordinary video
    // track.
    return make("cover.mp3",
                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -i " + quote(cover) +
                    " -map 0:a -map 1:v -ac 2 -c:a libmp3lame -c:v png -disposition:v attached_pic "
                    "-id3v2_version 3 -metadata title=\"Cover Song\" "
                    "-metadata artist=\"Quorvel Band\" -metadata album=\"Test Album\"");
}

std::string twoSoundsMkv() {
    // In options such as -b:a:1 the index counts audio streams only, so a:1 is stream 2 of the
    // file.
    return make("two-sounds.mkv",
                "-f lavfi -i color=c=black:size=160x120:rate=25:duration=1 "
                "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=1 "
                "-f lavfi -i sine=frequency=660:sample_rate=22050:duration=1 -map 0 -map 1 -map 2 "
                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a:0 aac -ac:a:0 2 "
                "-c:a:1 libmp3lame -ac:a:1 1 -b:a:1 32k");
}

std::string wrongCodecClip() {
    return makeBytes("wrong-codec.mp4", [] {
        std::string all = readBytes(videoClip());
        // The search starts at "stsd" because "avc1" can also stand among the brands at the head
        // of an MP4, where changing it would leave the sample description as it was. Without an
        // "stsd" the inner search gives npos, and the outer one then finds nothing either.
        const auto at = all.find("avc1", all.find("stsd"));
        if (at == std::string::npos)
            throw std::runtime_error("no avc1 sample description in " + videoClip());
        // Both names are four bytes long, so the box sizes and sample offsets in the file stay
        // right.
        return all.replace(at, 4, "hev1");
    });
}

// Both variants go through the same filters; only the encoder's tff flag and the file name differ.
std::string interlacedClip(bool marked) {
    // Weaving two fields of a 59.94 fps picture into each frame gives combing wherever something moves.
    return make(
        marked ? "interlaced-tff.mp4" : "interlaced-unmarked.mp4",
        std::string("-f lavfi -i testsrc2=size=640x480:rate=60000/1001:duration=3 -vf "
                    "tinterlace=mode=interleave_top,fieldorder=tff -c:v libx264 -preset ultrafast -crf 26 "
                    "-pix_fmt yuv420p") +
            (marked ? " -x264opts tff=1" : ""));
}

Picture shownFrame(const std::string& path) {
    return commandLinePicture("-i " + quote(path));
}

Picture commandLinePicture(const std::string& inputsAndFilters) {
    std::string out;
    // The exit status is not looked at: output that holds no complete picture fails the checks
    // below and comes back as an empty Picture.
    run(std::string(FFMPEG_CLI) + " -nostdin -v error " + inputsAndFilters +
            " -frames:v 1 -c:v ppm -f image2pipe -",
        &out);
    Picture p;
    // "P6\n<width> <height>\n255\n" and the pixels.
    std::istringstream header(out);
    std::string magic;
    int maxValue = 0;
    header >> magic >> p.width >> p.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || !header)
        return {};
    // Exactly one byte separates the header from the pixels. It is skipped by count, as a pixel
    // byte may itself look like white space. After "P6\n320 240\n255" the position is 14, so the
    // pixels start at 15.
    const std::size_t start = std::size_t(header.tellg()) + 1;
    p.rgb = out.substr(start);
    // The size must match exactly, 57600 bytes for 160x120, so that at() stays inside the data for
    // coordinates within the picture.
    if (p.rgb.size() != std::size_t(p.width) * p.height * 3)
        return {};
    return p;
}

Picture frameAt(const std::string& path, double seconds) {
    char at[32];
    // Built from whole numbers, so no locale can put a comma in it: 1.5 becomes "1.500". Anything
    // finer than a millisecond is cut off.
    std::snprintf(at, sizeof at, "%d.%03d", int(seconds), int(seconds * 1000) % 1000);
    return commandLinePicture(std::string("-ss ") + at + " -i " + quote(path));
}

int brightPixels(const Picture& picture, int top) {
    int count = 0;
    // A negative top counts from the first row, and one below the picture gives 0.
    for (int y = std::max(0, top); y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* c = picture.at(x, y);
            // All three channels must be bright, so a pure red or green pixel does not count.
            count += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    return count;
}

double toneFrequency(const std::string& path, int audioStream) {
    std::string pcm;
    run(std::string(FFMPEG_CLI) + " -nostdin -v error -i " + quote(path) +
            " -map 0:a:" + std::to_string(audioStream) + " -ac 1 -ar 48000 -f s16le -",
        &pcm);
    const std::size_t samples = pcm.size() / 2;
    // Less than a tenth of a second, 4800 samples at 48 kHz, is too little to measure and gives 0.
    if (samples < 4800)
        return 0;
    int crossings = 0;
    std::int16_t previous = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        std::int16_t v;
        std::memcpy(&v, pcm.data() + i * 2, 2);
        // Zero counts as positive, so a sample lying exactly on zero does not make one crossing
        // into two.
        crossings += (previous < 0) != (v < 0);
        previous = v;
    }
    // A tone crosses zero twice a period: 1760 crossings in 2 s are 880 periods, or 440 Hz.
    return crossings / 2.0 / (double(samples) / 48000);
}

// The limits are wide because lossy coding shifts colours; grey, for instance, takes 99 to 157 in
// each channel. The point must lie inside the picture, as nothing here checks it.
char colourAt(const Picture& picture, int x, int y) {
    const unsigned char* c = picture.at(x, y);
    if (c[0] > 180 && c[1] < 80 && c[2] < 80)
        return 'R';
    if (c[1] > 180 && c[0] < 80 && c[2] < 80)
        return 'G';
    if (c[0] < 30 && c[1] < 30 && c[2] < 30)
        return 'K';
    if (std::abs(c[0] - 128) < 30 && std::abs(c[1] - 128) < 30 && std::abs(c[2] - 128) < 30)
        return 'N';
    return '?';
}

std::string cornerColours(const Picture& picture, int left, int top, int width, int height) {
    // For the 96x160 portrait clip the insets are 11 and 19, giving columns 11 and 84 and rows 19
    // and 140. Both upper points fall inside the 32-pixel squares, so the upright clip reads
    // "RGNN".
    const int dx = width * 12 / 100, dy = height * 12 / 100;
    const int right = left + width - 1 - dx, bottom = top + height - 1 - dy;
    return {colourAt(picture, left + dx, top + dy), colourAt(picture, right, top + dy),
            colourAt(picture, left + dx, bottom), colourAt(picture, right, bottom)};
}

FieldCount detectInterlacing(const std::string& path) {
    std::string out;
    // idet reports through ffmpeg's log on standard error, so the log level is left alone and the
    // stream is redirected into the captured output.
    run(std::string(FFMPEG_CLI) + " -nostdin -hide_banner -i " + quote(path) + " -an -vf idet -f null - 2>&1",
        &out);
    FieldCount count;
    const auto at = out.find("Multi frame detection:");
    if (at == std::string::npos)
        return count;
    int tff = 0, bff = 0, progressive = 0, undetermined = 0;
    // A blank in the format matches any run of blanks, so padded counts are read too. Unless all
    // four are found, the result keeps its zeros, and a total of 0 means nothing was measured.
    if (std::sscanf(out.c_str() + at,
                    "Multi frame detection: TFF: %d BFF: %d Progressive: %d Undetermined: %d", &tff, &bff,
                    &progressive, &undetermined) != 4)
        return count;
    count.progressive = progressive;
    count.total = tff + bff + progressive + undetermined;
    return count;
}

std::string ProbeFacts::get(const std::string& key) const {
    // A missing key and an empty value look the same to the caller.
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::string ProbeFacts::stream(const std::string& type, const std::string& field) const {
    // Streams are tried in file order, up to index 15. An index the file lacks has an empty
    // codec_type and is passed over.
    for (int i = 0; i < 16; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        if (get(prefix + "codec_type") == type)
            return get(prefix + field);
    }
    return {};
}

double ProbeFacts::duration() const {
    // A missing or unreadable duration gives -1, which no real file has.
    const std::string d = get("format.duration");
    return number(d, -1.0);
}

PacketTimes packetTimes(const std::string& path, const std::string& stream) {
    PacketTimes t;
    std::string out;
    // The ":0" picks the first stream of the kind. When ffprobe fails, the count stays 0 and
    // distinct stays false.
    if (run(std::string(FFPROBE_CLI) + " -v error -select_streams " + stream +
                ":0 -show_entries packet=pts_time,duration_time -of csv=p=0 " + quote(path),
            &out) != 0)
        return t;
    std::vector<double> times;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        times.push_back(std::atof(line.substr(0, comma).c_str()));
        t.maxDuration = std::max(t.maxDuration, std::atof(line.substr(comma + 1).c_str()));
    }
    // Packets come in decoding order, which differs from display order with B-pictures: 0, 0.08,
    // 0.04 must be sorted before steps are measured. Sorting also puts equal times side by side,
    // where adjacent_find sees them.
    std::sort(times.begin(), times.end());
    t.count = int(times.size());
    t.distinct = !times.empty() && std::adjacent_find(times.begin(), times.end()) == times.end();
    for (std::size_t i = 1; i < times.size(); ++i)
        t.maxStep = std::max(t.maxStep, times[i] - times[i - 1]);
    return t;
}

ProbeFacts ffprobe(const std::string& path) {
    ProbeFacts facts;
    std::string out;
    const int rc = run(std::string(FFPROBE_CLI) +
                           " -v error -show_format -show_streams -show_chapters -of flat " + quote(path),
                       &out);
    facts.ok = rc == 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // The split is at the first equals sign, so a value may contain more of them.
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // The length check keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        facts.values[line.substr(0, eq)] = value;
    }
    return facts;
}

double meanVolume(const std::string& path) {
    std::string out;
    run(std::string(FFMPEG_CLI) + " -nostdin -hide_banner -i " + quote(path) +
            " -af volumedetect -f null - 2>&1",
        &out);
    const auto at = out.find("mean_volume:");
    // 1000 dB lies far above any real mean volume and so marks a file that could not be measured.
    if (at == std::string::npos)
        return 1000.0;
    // 12 is the length of "mean_volume:"; number() skips the blank after it and stops before "dB".
    return number(out.substr(at + 12), 1000.0);
}

bool decodesCleanly(const std::string& path) {
    std::string out;
    const int rc =
        run(std::string(FFMPEG_CLI) + " -nostdin -v error -i " + quote(path) + " -f null - 2>&1", &out);
    // ffmpeg can report damaged data and still exit with 0, so the log has to be empty as well.
    return rc == 0 && out.empty();
}

int countVideoFrames(const std::string& path) {
    std::string out;
    run(std::string(FFPROBE_CLI) +
            " -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
            quote(path),
        &out);
    // The count comes from decoding the stream, not from a figure in the container; no output at
    // all gives -1.
    return out.empty() ? -1 : std::atoi(out.c_str());
}

std::string firstFrameRgb(const std::string& path) {
    std::string out;
    run(std::string(FFMPEG_CLI) + " -nostdin -v error -i " + quote(path) +
            " -frames:v 1 -f rawvideo -pix_fmt rgb24 -",
        &out);
    // The bytes carry no size, so the caller has to know the width and height; a failed decode
    // gives an empty string.
    return out;
}

int endedProcessId() {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of buffers the child inherited, which would
    // otherwise run or print twice.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so its id names no process until the system hands it out
    // again.
    return child;
}

} // namespace fixtures
