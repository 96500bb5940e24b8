/*
 * Builds a short sound in memory and saves it as a WAV file. writeChime sums decaying sine
 * partials for each note into separate left and right buffers of doubles, then finds the loudest
 * sample, because the gain can only be chosen once the notes have been mixed. The scaled samples
 * become 16-bit data, and the header goes in front of them once their byte count is known. The put
 * helpers append to a byte vector, so their call order is the file layout.
 */
#include "Chime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <vector>

namespace assetgen {

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;

struct Note {
    double start;     // seconds
    double frequency; // Hz
    double pan;       // 0 left … 1 right
};

void put16(std::vector<char>& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Emits the low byte first whatever the host's byte order, as RIFF requires: 44100 (0xAC44)
// becomes 44 AC 00 00.
void put32(std::vector<char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void putTag(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

} // namespace

std::string writeChime(const std::string& path) {
    // G major arpeggio G5, B5, D6: bright but soft, and it resolves.
    const Note notes[] = {{0.00, 783.99, 0.35}, {0.12, 987.77, 0.5}, {0.24, 1174.66, 0.65}};
    // Bell-like partials: the upper ones are quieter and fade sooner.
    const struct {
        // The decay is a time constant in seconds: the fundamental falls to about 37% after 0.32
        // s.
        double ratio, gain, decay;
    } partials[] = {{1.0, 1.0, 0.32}, {2.0, 0.28, 0.16}, {3.0, 0.09, 0.09}, {4.2, 0.04, 0.05}};
    const double duration = 1.1;
    const int frames = static_cast<int>(duration * kRate);
    std::vector<double> left(frames, 0.0);
    std::vector<double> right(frames, 0.0);
    for (const Note& note : notes) {
        const int first = static_cast<int>(note.start * kRate);
        for (int i = first; i < frames; ++i) {
            const double t = static_cast<double>(i - first) / kRate;
            // A 4 ms attack avoids a click at each onset.
            const double attack = std::min(1.0, t / 0.004);
            double v = 0;
            for (const auto& overtone : partials)
                v += overtone.gain * std::exp(-t / overtone.decay) *
                     std::sin(2 * std::numbers::pi * note.frequency * overtone.ratio * t);
            v *= attack;
            // Cosine and sine gains keep the total power constant across the pan range, since
            // their squares sum to 1.
            left[i] += v * std::cos(note.pan * std::numbers::pi / 2);
            right[i] += v * std::sin(note.pan * std::numbers::pi / 2);
        }
    }
    double peak = 0;
    for (int i = 0; i < frames; ++i)
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    // One gain for both channels preserves the stereo balance; the peak lands at 0.6 of full
    // scale, and silence avoids a division by zero.
    const double scale = peak > 0 ? 0.6 / peak : 0;
    const int fade = kRate / 20;

    std::vector<char> data;
    data.reserve(static_cast<std::size_t>(frames) * kChannels * 2);
    for (int i = 0; i < frames; ++i) {
        // The last 50 ms fade to silence so the file ends without a click.
        const double tail = std::min(1.0, static_cast<double>(frames - 1 - i) / fade);
        for (double sample : {left[i], right[i]}) {
            const long q = std::lround(std::clamp(sample * scale * tail, -1.0, 1.0) * 32767.0);
            put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
        }
    }

    std::vector<char> file;
    putTag(file, "RIFF");
    // The RIFF size excludes its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36. With 48510 frames of 4 bytes the field holds 194076.
    put32(file, static_cast<std::uint32_t>(36 + data.size()));
    putTag(file, "WAVE");
    putTag(file, "fmt ");
    put32(file, 16);
    put16(file, 1); // PCM
    put16(file, kChannels);
    put32(file, kRate);
    put32(file, kRate * kChannels * 2);
    put16(file, kChannels * 2);
    put16(file, 16);
    putTag(file, "data");
    put32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return "cannot create " + path;
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    // Closing flushes the buffered bytes, so the check below also catches a failure that appears
    // only then.
    out.close();
    if (!out)
        return "cannot write " + path;
    return {};
}

} // namespace assetgen
