#include "editing/FrameEffects.h"

#include "media/Probe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace editing {

namespace {

// Inner loops run over blocks of this many bytes, a count the compiler can turn into vector code at -O2.
constexpr int Block = 32;

int limit(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

std::uint8_t byteOf(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Values from outside the effect window's ranges would index past the tables or never end (a blur of a
// billion passes), so they count as the nearest end of the range.
EffectValues limited(const EffectValues& v) {
    EffectValues l;
    l.Brightness = limit(v.Brightness, -255, 255);
    l.Mosaic = limit(v.Mosaic, 0, 30);
    l.Contrast = limit(v.Contrast, -255, 255);
    l.Saturation = limit(v.Saturation, -255, 255);
    l.Blur = limit(v.Blur, 0, 10);
    l.Sharpen = limit(v.Sharpen, 0, 10);
    l.Emboss = limit(v.Emboss, 0, 10);
    l.Noise = limit(v.Noise, 0, 255);
    l.OldFilm = limit(v.OldFilm, 0, 30);
    l.Red = limit(v.Red, -255, 255);
    l.Green = limit(v.Green, -255, 255);
    l.Blue = limit(v.Blue, -255, 255);
    return l;
}

std::uint32_t rotl(std::uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

std::uint64_t splitmix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// G, the region's picture, worked on where it lies in the frame. Row 0 is its top row.
struct Region {
    std::uint8_t* base;
    std::ptrdiff_t stride;
    int w;
    int h;
    std::uint8_t* row(int t) const { return base + t * stride; }
};

// Fills entries x1 … x2 with the line from (x1, y1) to (x2, y2 + 1) in 16-bit fixed point.
void ramp(ByteTable& table, int x1, int y1, int x2, int y2) {
    if (x2 <= x1)
        return;
    const int step = (y2 - y1 + 1) * 65536 / (x2 - x1);
    for (int x = x1; x <= x2; ++x)
        table[x] = byteOf((y1 * 65536 + (x - x1) * step) / 65536);
}

ByteTable identity() {
    ByteTable t;
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<std::uint8_t>(i);
    return t;
}

// Successive per-channel tables folded into one per channel, applied in one sweep when an effect that is not
// a table comes next or the steps end. Mosaic only moves pixels, so tables pass over it unchanged.
class ChannelTables {
public:
    ChannelTables() { reset(); }
    void then(const ByteTable& t, int channel) {
        for (int c = 0; c < 3; ++c)
            if (channel < 0 || channel == c)
                for (auto& v : lut_[c])
                    v = t[v];
        pending_ = true;
    }
    // Through a row buffer: reading one row and writing another is faster than changing bytes in place.
    void applyTo(const Region& region, std::vector<std::uint8_t>& buffer) {
        if (!pending_)
            return;
        const int n = region.w * 3;
        buffer.resize(std::size_t(n));
        std::uint8_t* o = buffer.data();
        const std::uint8_t *r = lut_[0].data(), *g = lut_[1].data(), *b = lut_[2].data();
        for (int t = 0; t < region.h; ++t) {
            std::uint8_t* p = region.row(t);
            for (int i = 0; i < n; i += 3) {
                o[i] = r[p[i]];
                o[i + 1] = g[p[i + 1]];
                o[i + 2] = b[p[i + 2]];
            }
            std::memcpy(p, o, std::size_t(n));
        }
        reset();
    }

private:
    void reset() {
        lut_[0] = lut_[1] = lut_[2] = identity();
        pending_ = false;
    }
    ByteTable lut_[3];
    bool pending_ = false;
};

// j = (R + G + B) / 3 + 1 and each channel c becomes j - a·j/256 + a·(c + 1)/256, limited to a byte.
void saturate(const Region& g, int a) {
    // The sum of the two table entries lies in 1 … 1023 for any a in 0 … 511.
    int base[766];
    int gain[256];
    std::uint8_t clamp[1024];
    for (int s = 0; s < 766; ++s) {
        const int j = s / 3 + 1;
        base[s] = j - a * j / 256 + 256;
    }
    for (int c = 0; c < 256; ++c)
        gain[c] = a * (c + 1) / 256;
    for (int i = 0; i < 1024; ++i)
        clamp[i] = byteOf(i - 256);
    for (int t = 0; t < g.h; ++t) {
        std::uint8_t* p = g.row(t);
        for (int x = 0; x < g.w; ++x, p += 3) {
            const int b = base[p[0] + p[1] + p[2]];
            p[0] = clamp[b + gain[p[0]]];
            p[1] = clamp[b + gain[p[1]]];
            p[2] = clamp[b + gain[p[2]]];
        }
    }
}

// Blocks of m × m from the bottom left corner take the colour ⌈m/2⌉ pixels right of and above their bottom
// left pixel, limited to the last column and the top row.
void mosaic(const Region& g, int m, std::vector<std::uint8_t>& line) {
    const int half = (m + 1) / 2;
    line.resize(std::size_t(g.w) * 3);
    // Block rows go upwards, and each is built from its sample row before any of its rows is written: the
    // sample row is the block row's own or (m = 1) the one above, which is still untouched.
    for (int by = 0; by < g.h; by += m) {
        const std::uint8_t* sample = g.row(g.h - 1 - std::min(by + half, g.h - 1));
        for (int bx = 0; bx < g.w; bx += m) {
            const std::uint8_t* s = sample + 3 * std::min(bx + half, g.w - 1);
            for (int x = bx, end = std::min(bx + m, g.w); x < end; ++x)
                std::memcpy(&line[3 * std::size_t(x)], s, 3);
        }
        for (int y = by, top = std::min(by + m, g.h); y < top; ++y)
            std::memcpy(g.row(g.h - 1 - y), line.data(), line.size());
    }
}

// The neighbourhood filters: rows from the bottom up, in place, each pixel from the pixels `a` columns left
// and right in the rows `a` lower (already new) and `a` higher (still old), limited to the region's edges.
// A row whose neighbour rows are other rows is made in a buffer with vector code; the bottom and top rows,
// where a neighbour row is the row itself, are made pixel by pixel where they lie, so that pixels left of
// the current one are read new and those right of it old.
template <typename Kernel> void neighbourPass(const Region& g, int a, std::vector<std::uint8_t>& out) {
    const int w = g.w, n = 3 * w, d = 3 * a;
    out.resize(std::size_t(n));
    const int lo = std::min(a, w), hi = std::max(lo, w - a);
    for (int t = g.h - 1; t >= 0; --t) {
        std::uint8_t* p = g.row(t);
        const std::uint8_t* below = g.row(std::min(t + a, g.h - 1));
        const std::uint8_t* above = g.row(std::max(t - a, 0));
        if (below == p || above == p) {
            for (int x = 0; x < w; ++x) {
                const int xl = 3 * std::max(x - a, 0), xr = 3 * std::min(x + a, w - 1);
                for (int c = 0; c < 3; ++c)
                    p[3 * x + c] =
                        Kernel::at(p[3 * x + c], below[xl + c], below[xr + c], above[xl + c], above[xr + c]);
            }
            continue;
        }
        std::uint8_t* __restrict o = out.data();
        const auto edge = [&](int x) {
            const int xl = 3 * std::max(x - a, 0), xr = 3 * std::min(x + a, w - 1);
            for (int c = 0; c < 3; ++c)
                o[3 * x + c] =
                    Kernel::at(p[3 * x + c], below[xl + c], below[xr + c], above[xl + c], above[xr + c]);
        };
        for (int x = 0; x < lo; ++x)
            edge(x);
        for (int x = hi; x < w; ++x)
            edge(x);
        Kernel::interior(o, p, below, above, 3 * lo, 3 * hi, d);
        std::memcpy(p, o, std::size_t(n));
    }
}

struct BlurKernel {
    static std::uint8_t at(int, int bl, int br, int al, int ar) {
        return static_cast<std::uint8_t>((bl + br + al + ar) >> 2);
    }
    static void interior(std::uint8_t* __restrict o, const std::uint8_t* __restrict,
                         const std::uint8_t* __restrict b, const std::uint8_t* __restrict u, int i, int end,
                         int d) {
        for (; i + Block <= end; i += Block)
            for (int k = 0; k < Block; ++k)
                o[i + k] = static_cast<std::uint8_t>(
                    (b[i + k - d] + b[i + k + d] + u[i + k - d] + u[i + k + d]) >> 2);
        for (; i < end; ++i)
            o[i] = static_cast<std::uint8_t>((b[i - d] + b[i + d] + u[i - d] + u[i + d]) >> 2);
    }
};

// Weights of the centre, lower left, lower right, upper left and upper right pixels; the sum of the weights
// divides, truncating toward zero.
template <int C, int BL, int BR, int AL, int AR> struct ConvolutionKernel {
    static constexpr int Divisor = C + BL + BR + AL + AR == 0 ? 1 : C + BL + BR + AL + AR;
    // Sums of the two kernels lie within ±4590, so 16-bit lanes hold them and the division by a constant.
    static_assert(255 * ((C < 0 ? -C : C) + (BL < 0 ? -BL : BL) + (BR < 0 ? -BR : BR) + (AL < 0 ? -AL : AL) +
                         (AR < 0 ? -AR : AR)) <=
                  32767);
    static int value(int c, int bl, int br, int al, int ar) {
        const std::int16_t sum = std::int16_t(C * c + BL * bl + BR * br + AL * al + AR * ar);
        const std::int16_t v = std::int16_t(sum / Divisor);
        return v < 0 ? 0 : v > 255 ? 255 : v;
    }
    static std::uint8_t at(int c, int bl, int br, int al, int ar) {
        return static_cast<std::uint8_t>(value(c, bl, br, al, ar));
    }
    static void interior(std::uint8_t* __restrict o, const std::uint8_t* __restrict c,
                         const std::uint8_t* __restrict b, const std::uint8_t* __restrict u, int i, int end,
                         int d) {
        for (; i + Block <= end; i += Block)
            for (int k = 0; k < Block; ++k)
                o[i + k] = static_cast<std::uint8_t>(
                    value(c[i + k], b[i + k - d], b[i + k + d], u[i + k - d], u[i + k + d]));
        for (; i < end; ++i)
            o[i] = static_cast<std::uint8_t>(value(c[i], b[i - d], b[i + d], u[i - d], u[i + d]));
    }
};
using SharpenKernel = ConvolutionKernel<-10, 1, 1, 1, 1>;
using EmbossKernel = ConvolutionKernel<10, 4, 4, -4, -4>;

void addDraws(std::uint8_t* __restrict p, const std::uint8_t* __restrict r, int n, int half) {
    int i = 0;
    for (; i + Block <= n; i += Block)
        for (int k = 0; k < Block; ++k)
            p[i + k] = byteOf(p[i + k] + r[i + k] - half);
    for (; i < n; ++i)
        p[i] = byteOf(p[i] + r[i] - half);
}

// Each channel of each pixel moves by random(a) - a / 2.
void noise(const Region& g, int a, EffectRandom& random, std::vector<std::uint8_t>& draws) {
    const int n = 3 * g.w;
    draws.resize(std::size_t(n));
    for (int t = 0; t < g.h; ++t) {
        random.fill(draws.data(), n, a);
        addDraws(g.row(t), draws.data(), n, a / 2);
    }
}

TOLDLine newLine(EffectRandom& random, int width) {
    TOLDLine line;
    line.X = random.random(width);
    line.Speed = (random.random(10) - 5) / 5.0;
    line.Life = random.random(90) + 10;
    return line;
}

// Stretches the texture over the region (bilinear, 16-bit fixed point, rows counted from the bottom) and
// multiplies each channel by it.
void layTexture(const Region& g, const media::RgbImage& s, std::vector<int>& columns) {
    const int sw = s.Width, sh = s.Height, w = g.w, h = g.h;
    const std::int64_t stepx = std::int64_t(sw - 1) * 65536 / w;
    const std::int64_t stepy = std::int64_t(sh - 1) * 65536 / h;
    // Per column: the byte offset of the left source pixel, of the right one, and the fraction.
    columns.resize(std::size_t(w) * 3);
    for (int x = 0; x < w; ++x) {
        const std::int64_t sx = x * stepx;
        const int k = int(sx >> 16);
        columns[3 * x] = 3 * k;
        // For a one-pixel-wide source the right pixel weighs nothing, and is not read past the row's end.
        columns[3 * x + 1] = 3 * std::min(k + 1, sw - 1);
        columns[3 * x + 2] = int(sx & 0xffff);
    }
    for (int t = 0; t < h; ++t) {
        const std::int64_t sy = std::int64_t(h - 1 - t) * stepy;
        const int r0 = int(sy >> 16), r1 = r0 < sh - 1 ? r0 + 1 : r0;
        const std::uint32_t fy = std::uint32_t(sy & 0xffff), e = 65536 - fy, f = fy + 1;
        const std::uint8_t* s0 = s.pixel(0, sh - 1 - r0);
        const std::uint8_t* s1 = s.pixel(0, sh - 1 - r1);
        std::uint8_t* p = g.row(t);
        for (int x = 0; x < w; ++x, p += 3) {
            const int k = columns[3 * x], k1 = columns[3 * x + 1];
            const std::uint32_t fx = std::uint32_t(columns[3 * x + 2]);
            const std::uint32_t hw = (e * fx) >> 16, gw = (f * fx) >> 16;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t o =
                    ((e - hw) * s0[k + c] + hw * s0[k1 + c] + (f - gw) * s1[k + c] + gw * s1[k1 + c]) >> 16;
                p[c] = static_cast<std::uint8_t>((p[c] * o) >> 8);
            }
        }
    }
}

// Scratch buffers kept between frames, so that a conversion does not allocate for every picture.
struct Work {
    std::vector<std::uint8_t> row;
    // The old film pass: the columns its lines cover, and where and what the bytes under them were.
    std::vector<std::uint8_t> drawn;
    std::vector<int> spots;
    std::vector<std::uint8_t> old;
    std::vector<int> columns;
    media::RgbImage texture;
};

Work& work() {
    // One per thread: the preview and a conversion never share a buffer.
    thread_local Work w;
    return w;
}

// Adapts the effect random source to the standard distributions.
struct Bits {
    EffectRandom& random;
    using result_type = std::uint32_t;
    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return UINT32_MAX; }
    result_type operator()() { return random.bits(); }
};

// The scratch lines, a byte-wise return of the old picture that breaks them up, and the texture.
void oldFilm(const Region& g, EffectState& state, OldFilmClip* clip, Work& work) {
    const int n = 3 * g.w;
    // The returns draw W·H byte positions over a bottom-up bitmap with rows padded to four bytes (positions
    // in the padding return nothing), and copy each from the picture as it was before the lines. Only the
    // bytes under the lines differ from it, so the same pictures come from drawing how many of the W·H
    // positions land on those bytes (binomial) and then only those, each uniform among them. This keeps their
    // old values only, and spares millions of draws and scattered reads per frame.
    const std::int64_t padded = (n + 3) & ~3, total = std::int64_t(n) * g.h;
    work.drawn.assign(std::size_t(g.w), 0);
    work.spots.clear();
    work.old.clear();
    for (const TOLDLine& line : state.OldLines) {
        const double column = std::nearbyint(line.X);
        if (column < 0 || column >= g.w || work.drawn[std::size_t(column)])
            continue;
        work.drawn[std::size_t(column)] = 1;
        for (int rb = 0; rb < g.h; ++rb)
            for (int o = 3 * int(column); o < 3 * int(column) + 3; ++o)
                if (rb * padded + o < total) {
                    const int t = g.h - 1 - rb;
                    work.spots.push_back(t * n + o);
                    work.old.push_back(g.row(t)[o]);
                }
    }

    std::vector<TOLDLine> lines;
    std::vector<TOLDLine> born;
    for (TOLDLine line : state.OldLines) {
        const double column = std::nearbyint(line.X);
        if (column >= 0 && column < g.w) {
            const std::uint8_t colour[3] = {std::uint8_t(line.Colour), std::uint8_t(line.Colour >> 8),
                                            std::uint8_t(line.Colour >> 16)};
            for (int t = 0; t < g.h; ++t)
                std::memcpy(g.row(t) + 3 * int(column), colour, 3);
        }
        line.X += line.Speed;
        // A line made with no life at all would otherwise never expire.
        if (--line.Life <= 0)
            born.push_back(newLine(state.Random, g.w));
        else
            lines.push_back(line);
    }
    lines.insert(lines.end(), born.begin(), born.end());
    state.OldLines = std::move(lines);

    if (!work.spots.empty()) {
        const int count = int(work.spots.size());
        Bits bits{state.Random};
        std::binomial_distribution<std::int64_t> landed(std::int64_t(g.w) * g.h,
                                                        double(count) / double(total));
        for (std::int64_t k = landed(bits); k > 0; --k) {
            const int i = state.Random.random(count);
            g.row(work.spots[i] / n)[work.spots[i] % n] = work.old[i];
        }
    }

    if (clip && clip->NextPicture(work.texture) && !work.texture.empty())
        layTexture(g, work.texture, work.columns);
}

} // namespace

FrameView viewOf(media::RgbImage& image) {
    return {image.Pixels.data(), image.Width, image.Height, image.Stride};
}

EffectRandom::EffectRandom(std::uint64_t seed) {
    this->seed(seed);
}

void EffectRandom::seed(std::uint64_t seed) {
    std::uint64_t x = seed;
    for (auto& s : s_)
        s = std::uint32_t(splitmix(x));
    for (int i = 0; i < Lanes; ++i) {
        l0_[i] = std::uint32_t(splitmix(x));
        l1_[i] = std::uint32_t(splitmix(x));
        l2_[i] = std::uint32_t(splitmix(x));
        l3_[i] = std::uint32_t(splitmix(x)) | 1; // never all zero
    }
}

std::uint32_t EffectRandom::bits() {
    return next();
}

// xoshiro128++.
std::uint32_t EffectRandom::next() {
    const std::uint32_t result = rotl(s_[0] + s_[3], 7) + s_[0];
    const std::uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 11);
    return result;
}

void EffectRandom::nextLanes() {
    for (int i = 0; i < Lanes; ++i) {
        laneOut_[i] = rotl(l0_[i] + l3_[i], 7) + l0_[i];
        const std::uint32_t t = l1_[i] << 9;
        l2_[i] ^= l0_[i];
        l3_[i] ^= l1_[i];
        l1_[i] ^= l2_[i];
        l0_[i] ^= l3_[i];
        l2_[i] ^= t;
        l3_[i] = rotl(l3_[i], 11);
    }
}

// Lemire's multiply and shift, drawing again in the rare case that would favour some results.
int EffectRandom::random(int n) {
    if (n <= 1)
        return 0;
    const std::uint32_t range = std::uint32_t(n);
    std::uint64_t m = std::uint64_t(next()) * range;
    if (std::uint32_t(m) < range) {
        const std::uint32_t threshold = -range % range;
        while (std::uint32_t(m) < threshold)
            m = std::uint64_t(next()) * range;
    }
    return int(m >> 32);
}

// The same method on 16-bit draws, sixteen at a time.
void EffectRandom::fill(std::uint8_t* out, int count, int n) {
    if (n <= 1) {
        std::memset(out, 0, std::size_t(std::max(count, 0)));
        return;
    }
    const std::uint16_t range = std::uint16_t(std::min(n, 256));
    const std::uint16_t threshold = std::uint16_t(65536 % range);
    constexpr int PerStep = 2 * Lanes;
    for (int i = 0; i < count; i += PerStep) {
        nextLanes();
        std::uint16_t draw[PerStep];
        std::memcpy(draw, laneOut_, sizeof draw);
        std::uint8_t value[PerStep];
        std::uint16_t biased = 0;
        for (int k = 0; k < PerStep; ++k) {
            value[k] = std::uint8_t(std::uint16_t((std::uint32_t(draw[k]) * range) >> 16));
            biased |= std::uint16_t(std::uint16_t(draw[k] * range) < threshold);
        }
        if (biased) {
            for (int k = 0; k < PerStep; ++k) {
                std::uint32_t m = std::uint32_t(draw[k]) * range;
                while ((m & 0xffff) < threshold)
                    m = (next() >> 16) * range;
                value[k] = std::uint8_t(m >> 16);
            }
        }
        std::memcpy(out + i, value, std::size_t(std::min(PerStep, count - i)));
    }
}

EffectState& sharedEffectState() {
    static EffectState state{std::random_device{}()};
    return state;
}

void RebuildOldLines(EffectState& state, int oldFilm, int width) {
    state.OldLines.clear();
    for (int i = limit(oldFilm, 0, 30) / 5 + 1; i > 0; --i)
        state.OldLines.push_back(newLine(state.Random, width));
}

ByteTable LightnessTable(int v) {
    v = limit(v, -255, 255);
    ByteTable t{};
    if (v >= 0)
        ramp(t, 0, v, 255, 255);
    else
        ramp(t, 0, 0, 255, 255 + v);
    return t;
}

ByteTable ContrastTable(int v) {
    v = limit(v, -255, 255);
    ByteTable t{};
    if (v >= 0) {
        // Entries below v stay 0; for v of 128 and more the ramp is empty and the top fill covers the rest.
        ramp(t, v, 0, 255 - v, 255);
        for (int x = 256 - v; x < 256; ++x)
            t[x] = 255;
    } else {
        ramp(t, 0, -v, 255, 255 + v);
    }
    return t;
}

bool ProbeFilmClip::decode() {
    // A clip that gives no picture even from its start would hold the frame for ever: two rewinds without a
    // picture end the try.
    for (int rewinds = 0; rewinds < 2; ++rewinds) {
        if (probe_.DecodeNextVideoFrame())
            return true;
        if (!probe_.SeekToStart())
            return false;
    }
    return probe_.DecodeNextVideoFrame();
}

bool ProbeFilmClip::NextPicture(media::RgbImage& out) {
    if (!probe_.IsOpen())
        return false;
    // Two frames per picture: one skipped, then the first that decodes.
    probe_.DecodeNextVideoFrame();
    return decode() && probe_.CopyFrameRgb(out);
}

void ApplyFrameEffects(const FrameView& frame, const EffectRegion& region, const EffectValues& values,
                       EffectState& state, OldFilmClip* clip) {
    if (!frame.Pixels)
        return;
    const int left = std::max(region.Left, 0), top = std::max(region.Top, 0);
    const int right = std::min(region.Right, frame.Width), bottom = std::min(region.Bottom, frame.Height);
    if (right <= left || bottom <= top)
        return;
    const Region g{frame.Pixels + std::ptrdiff_t(top) * frame.Stride + 3 * left, frame.Stride, right - left,
                   bottom - top};
    const EffectValues v = limited(values);
    Work& w = work();
    ChannelTables tables;

    if (v.OldFilm != 0)
        oldFilm(g, state, clip, w);
    if (v.Brightness != 0)
        tables.then(LightnessTable(v.Brightness), -1);
    if (v.Mosaic != 0)
        mosaic(g, v.Mosaic, w.row);
    if (v.Contrast != 0)
        tables.then(ContrastTable(v.Contrast), -1);
    if (v.Saturation != 0 && v.OldFilm == 0) {
        tables.applyTo(g, w.row);
        saturate(g, v.Saturation + 256);
    }
    if (v.Blur != 0) {
        tables.applyTo(g, w.row);
        for (int a = 1; a <= v.Blur; ++a)
            neighbourPass<BlurKernel>(g, a, w.row);
    }
    if (v.Sharpen != 0) {
        tables.applyTo(g, w.row);
        neighbourPass<SharpenKernel>(g, v.Sharpen, w.row);
    }
    if (v.Emboss != 0) {
        tables.applyTo(g, w.row);
        neighbourPass<EmbossKernel>(g, v.Emboss, w.row);
    }
    if (v.Noise != 0) {
        tables.applyTo(g, w.row);
        noise(g, v.Noise, state.Random, w.row);
    }
    if (v.OldFilm != 0) {
        tables.applyTo(g, w.row);
        saturate(g, std::max(0, 128 - 4 * v.OldFilm));
    }
    if (v.Red != 0)
        tables.then(LightnessTable(v.Red), 0);
    if (v.Green != 0)
        tables.then(LightnessTable(v.Green), 1);
    if (v.Blue != 0)
        tables.then(LightnessTable(v.Blue), 2);
    tables.applyTo(g, w.row);
}

} // namespace editing
