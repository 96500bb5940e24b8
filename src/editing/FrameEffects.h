#pragma once

#include "media/RgbImage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace media {
class Probe;
}

namespace editing {

// The twelve picture effects of a job; 0 leaves an effect out. A value beyond its range in the effect
// window counts as the nearest end of that range.
struct EffectValues {
    std::int32_t Brightness = 0; // -255 … 255
    std::int32_t Mosaic = 0;     // 0 … 30
    std::int32_t Contrast = 0;   // -255 … 255
    std::int32_t Saturation = 0; // -255 … 255
    std::int32_t Blur = 0;       // 0 … 10
    std::int32_t Sharpen = 0;    // 0 … 10
    std::int32_t Emboss = 0;     // 0 … 10
    std::int32_t Noise = 0;      // 0 … 255
    std::int32_t OldFilm = 0;    // 0 … 30
    std::int32_t Red = 0;        // -255 … 255
    std::int32_t Green = 0;      // -255 … 255
    std::int32_t Blue = 0;       // -255 … 255
};

// Frame pixels from (Left, Top) up to, not including, (Right, Bottom). The part outside the frame is left
// out.
struct EffectRegion {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// A picture changed in place: bytes R, G, B per pixel, top row first, rows Stride bytes apart.
struct FrameView {
    std::uint8_t* Pixels = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
};
FrameView viewOf(media::RgbImage& image);

// random(n), uniform over 0 … n - 1, from a seeded generator, so that a test can repeat a run.
class EffectRandom {
public:
    explicit EffectRandom(std::uint64_t seed);
    void seed(std::uint64_t seed);
    // 0 for n <= 1.
    int random(int n);
    // count values of random(n) for n in 1 … 256, as one run of the generator.
    void fill(std::uint8_t* out, int count, int n);
    // 32 uniform bits.
    std::uint32_t bits();

private:
    std::uint32_t next();
    void nextLanes();

    std::uint32_t s_[4] = {};
    // Eight generators side by side for the bulk draws, each word of state one array.
    static constexpr int Lanes = 32;
    std::uint32_t l0_[Lanes] = {}, l1_[Lanes] = {}, l2_[Lanes] = {}, l3_[Lanes] = {};
    std::uint32_t laneOut_[Lanes] = {};
};

// One scratch line of the old film look: a black column of the region that drifts, and is replaced by a new
// line when its life is over.
struct TOLDLine {
    // Column of the region, and columns per frame.
    double X = 0;
    double Speed = 0;
    // Frames left.
    int Life = 0;
    // 0x00BBGGRR; always black.
    std::uint32_t Colour = 0;
};

// What the effects keep from frame to frame: the scratch lines and the random source. The program keeps one,
// used by the effect window's preview and by every conversion, by one thread at a time.
struct EffectState {
    explicit EffectState(std::uint64_t seed) : Random(seed) {}
    std::vector<TOLDLine> OldLines;
    EffectRandom Random;
};

// The program's one effect state, seeded from the system's random source on first use.
EffectState& sharedEffectState();

// Drops every scratch line and makes oldFilm / 5 + 1 new ones for a region `width` pixels wide.
void RebuildOldLines(EffectState& state, int oldFilm, int width);

// The old film texture, one picture per processed frame.
class OldFilmClip {
public:
    virtual ~OldFilmClip() = default;
    // The next picture; false when the clip has none to give, and the frame is then made without it.
    virtual bool NextPicture(media::RgbImage& out) = 0;
};

// The texture read through a media probe that has the clip open: each picture moves the clip on by two
// frames, and its end leads back to its start.
class ProbeFilmClip : public OldFilmClip {
public:
    explicit ProbeFilmClip(media::Probe& probe) : probe_(probe) {}
    bool NextPicture(media::RgbImage& out) override;

private:
    bool decode();
    media::Probe& probe_;
};

// Applies the values to the region of the frame, in place. The clip is read only with Old Film on; without
// one, Old Film draws its lines and fades the colours but lays no texture.
void ApplyFrameEffects(const FrameView& frame, const EffectRegion& region, const EffectValues& values,
                       EffectState& state, OldFilmClip* clip);

// The routine's tables of channel values, a new value for each old one.
using ByteTable = std::array<std::uint8_t, 256>;
ByteTable LightnessTable(int v);
ByteTable ContrastTable(int v);

} // namespace editing
