/*
 * Checks the frame effects byte by byte, from single lookup tables up to whole filters on part of
 * a frame. Most tests build a small picture, run it through the apply helper and compare the
 * result with pinned numbers or with a second picture. The neighbourhood filters are compared with
 * Literal, a slow and plain model of the same rules that counts rows from the bottom. Random
 * effects draw from a seeded EffectState, so runs repeat, and a state passed in by the test also
 * carries the Old Film lines from before the call to after it.
 */
#include "editing/FrameEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using editing::ApplyFrameEffects;
using editing::EffectRegion;
using editing::EffectState;
using editing::EffectValues;

namespace {

media::RgbImage picture(int w, int h) {
    media::RgbImage p;
    p.Width = w;
    p.Height = h;
    // Padded rows, as the converter's frames have.
    p.Stride = w * 3 + 5;
    // The padding starts at zero and samePixels ignores it, so a write into the padding does not
    // show up in that comparison.
    p.Pixels.assign(std::size_t(p.Stride) * h, 0);
    return p;
}

// Rows are Stride bytes apart and pixels 3 bytes. There is no bounds check. Calling it with x = 0
// and indexing the result walks a row byte by byte, which several loops here do.
std::uint8_t* at(media::RgbImage& p, int x, int y) {
    return p.Pixels.data() + y * p.Stride + x * 3;
}

// The same size and seed give the same picture, so a failing case can be repeated.
media::RgbImage randomPicture(int w, int h, unsigned seed) {
    media::RgbImage p = picture(w, h);
    std::mt19937 gen(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            at(p, 0, y)[x] = std::uint8_t(gen() & 0xff);
    return p;
}

media::RgbImage filled(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    media::RgbImage p = picture(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            at(p, x, y)[0] = r;
            at(p, x, y)[1] = g;
            at(p, x, y)[2] = b;
        }
    return p;
}

// Compares the pixels only, not the row padding.
bool samePixels(const media::RgbImage& a, const media::RgbImage& b) {
    // The sizes come from a alone, so b must be at least as large. Rows are located separately in
    // both pictures, so their strides may differ.
    for (int y = 0; y < a.Height; ++y)
        if (!std::equal(a.pixel(0, y), a.pixel(0, y) + a.Width * 3, b.pixel(0, y)))
            return false;
    return true;
}

void apply(media::RgbImage& p, const EffectValues& v, EffectRegion r = {}, EffectState* state = nullptr,
           editing::OldFilmClip* clip = nullptr) {
    // A region whose Right and Bottom are both 0 stands for the whole frame, which is what the
    // default gives. A test that wants an empty region must therefore keep at least one of the two
    // non-zero.
    if (r.Right == 0 && r.Bottom == 0)
        r = {0, 0, p.Width, p.Height};
    // Without a state from the caller, a fresh one with seed 1 is used, so two such calls with the
    // same input draw the same random numbers and start without old lines.
    EffectState own(1);
    ApplyFrameEffects(editing::viewOf(p), r, v, state ? *state : own, clip);
}

// The region as the text describes it: rows counted from the bottom, filters applied pixel by pixel to the
// one picture, so that whatever was already written is what a later pixel reads.
struct Literal {
    int w = 0, h = 0;
    // Three ints per pixel, bottom row first. Ints let the weighted sums go below 0 or above 255
    // before they are limited.
    std::vector<int> px;
    int& at(int x, int y, int c) { return px[(std::size_t(y) * w + x) * 3 + c]; }

    // Row 0 is the region's lowest row. For the region {3, 2, 19, 15} the copy is 16 by 13, and
    // its (0, 0) is the frame's pixel (3, 14).
    static Literal of(media::RgbImage& p, const EffectRegion& r) {
        Literal g;
        g.w = r.Right - r.Left;
        g.h = r.Bottom - r.Top;
        g.px.resize(std::size_t(g.w) * g.h * 3);
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                for (int c = 0; c < 3; ++c)
                    g.at(x, y, c) = ::at(p, r.Left + x, r.Bottom - 1 - y)[c];
        return g;
    }
    // Needs the same region that was given to of(). It writes only inside that region, so the rest
    // of the frame keeps its old bytes.
    void putBack(media::RgbImage& p, const EffectRegion& r) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ::at(p, r.Left + x, r.Bottom - 1 - y)[c] = std::uint8_t(at(x, y, c));
    }
    // Works in place from the bottom row up and from left to right. With a = 1, the pixel at row 2
    // reads row 1 already filtered and row 3 still unfiltered. Filtering from a copy, or in
    // another direction, would give different numbers.
    void convolve(int a, int wc, int wbl, int wbr, int wal, int war, bool blur) {
        // The weights are normalised by their sum. Sharpen gives -10 + 4 = -6: a centre of 100
        // among neighbours of 60 makes (-1000 + 240) / -6 = 126, while a flat area keeps its
        // value. A sum of 0 would divide by zero, so 1 is used; the blur calls pass zero weights
        // and do not use the divisor.
        const int divisor = wc + wbl + wbr + wal + war == 0 ? 1 : wc + wbl + wbr + wal + war;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    // Neighbours beyond an edge are moved onto the edge. In a region of one row,
                    // below and above are therefore both the row itself.
                    const int below = std::max(y - a, 0), above = std::min(y + a, h - 1);
                    const int xl = std::max(x - a, 0), xr = std::min(x + a, w - 1);
                    if (blur) {
                        // The mean of the four diagonal neighbours, rounded down. The pixel's own
                        // value counts only where limiting at the edges moves a neighbour onto it.
                        at(x, y, c) =
                            (at(xl, below, c) + at(xr, below, c) + at(xl, above, c) + at(xr, above, c)) / 4;
                    } else {
                        const int sum = wc * at(x, y, c) + wbl * at(xl, below, c) + wbr * at(xr, below, c) +
                                        wal * at(xl, above, c) + war * at(xr, above, c);
                        at(x, y, c) = std::clamp(sum / divisor, 0, 255);
                    }
                }
    }
    void mosaic(int m) {
        // Samples come from a copy, since a block's sample pixel may itself be overwritten before
        // the block is finished.
        const Literal old = *this;
        const int half = (m + 1) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Each block takes one pixel, half a block in from its lower left corner. With m =
                // 3, half is 2, so columns 3 to 5 read column 5. Blocks that would sample past the
                // region use its last column or row.
                const int sx = std::min(x / m * m + half, w - 1), sy = std::min(y / m * m + half, h - 1);
                for (int c = 0; c < 3; ++c)
                    at(x, y, c) = old.px[(std::size_t(sy) * w + sx) * 3 + c];
            }
    }
};

TEST(FrameEffectTables, PinnedEntries) {
    // Contrast 50 sends entries up to 50 to 0 and from 205 to 255, and stretches the 155 steps
    // between over the full range. At 200 it is a hard threshold between 55 and 56, and at -200
    // the ramp runs backwards, from 200 down to 56.
    const struct {
        bool contrast;
        int v;
        int index;
        int expected;
    } cases[] = {{false, 1, 0, 1},       {false, 1, 254, 255},   {false, 1, 255, 255}, {false, 100, 0, 100},
                 {false, 100, 128, 178}, {false, 100, 255, 255}, {true, 50, 49, 0},    {true, 50, 50, 0},
                 {true, 50, 128, 128},   {true, 50, 205, 255},   {true, 50, 206, 255}, {true, -200, 0, 200},
                 {true, -200, 255, 56},  {true, 200, 55, 0},     {true, 200, 56, 255}};
    for (const auto& c : cases) {
        const editing::ByteTable t = c.contrast ? editing::ContrastTable(c.v) : editing::LightnessTable(c.v);
        EXPECT_EQ(t[c.index], c.expected)
            << (c.contrast ? "contrast " : "lightness ") << c.v << " [" << c.index << "]";
    }
    // Positive and negative lightness are not mirror images: +1 already lifts entry 0 to 1, while
    // -1 leaves the whole table as it was. Contrast 127 leaves no slope, only a jump from 0 to 255
    // at 128.
    const editing::ByteTable minusOne = editing::LightnessTable(-1), darkest = editing::LightnessTable(-255),
                             hard = editing::ContrastTable(127);
    for (int x = 0; x < 256; ++x) {
        EXPECT_EQ(minusOne[x], x);
        EXPECT_EQ(darkest[x], 0);
        EXPECT_EQ(hard[x], x < 128 ? 0 : 255) << x;
    }
}

// Every channel value once per channel; each step maps through its table, in the routine's order.
TEST(FrameEffectTables, AppliedPerChannelInOrder) {
    media::RgbImage ramp = picture(256, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) {
            // The channels run differently over the ramp, so a table applied to the wrong channel
            // shows up.
            at(ramp, x, y)[0] = std::uint8_t(x);
            at(ramp, x, y)[1] = std::uint8_t(255 - x);
            at(ramp, x, y)[2] = std::uint8_t(x / 2);
        }
    using editing::ContrastTable;
    using editing::LightnessTable;
    // Stands for a channel that the case must leave untouched, which also proves that settings
    // left at 0 do nothing.
    const auto none = [](int x) { return x; };
    const struct {
        const char* name;
        EffectValues values;
        // Index 0 is red, 1 green and 2 blue, matching the byte order in the frame. The innermost
        // table is the step applied first: brightness, then contrast, then the colour channel.
        std::function<int(int)> perChannel[3];
    } cases[] = {
        {"brightness then contrast",
         {.Brightness = 60, .Contrast = 40},
         {[](int x) { return ContrastTable(40)[LightnessTable(60)[x]]; },
          [](int x) { return ContrastTable(40)[LightnessTable(60)[x]]; },
          [](int x) { return ContrastTable(40)[LightnessTable(60)[x]]; }}},
        {"red", {.Red = 100}, {[](int x) { return LightnessTable(100)[x]; }, none, none}},
        {"green", {.Green = -80}, {none, [](int x) { return LightnessTable(-80)[x]; }, none}},
        {"blue after contrast",
         {.Contrast = -30, .Blue = 20},
         {[](int x) { return ContrastTable(-30)[x]; }, [](int x) { return ContrastTable(-30)[x]; },
          [](int x) { return LightnessTable(20)[ContrastTable(-30)[x]]; }}},
    };
    for (const auto& c : cases) {
        // Works on a copy because the untouched ramp supplies the input for each expected value.
        media::RgbImage p = ramp;
        apply(p, c.values);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 256; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(at(p, x, y)[ch], c.perChannel[ch](at(ramp, x, y)[ch]))
                        << c.name << " at " << x << " channel " << ch;
    }
}

TEST(FrameEffectSaturation, PinnedColours) {
    // Pure red cannot be saturated further, so +255 leaves it alone, and -255 takes it to almost
    // even grey. In the Old Film case 100 rises to 150 and 200 falls to 153: the channels move
    // together, where a saturation of 255 would have driven them apart.
    const struct {
        EffectValues values;
        std::uint8_t in[3];
        std::uint8_t out[3];
    } cases[] = {{{.Saturation = 255}, {255, 0, 0}, {255, 0, 0}},
                 {{.Saturation = -255}, {255, 0, 0}, {87, 86, 86}},
                 {{.Saturation = 0}, {10, 20, 30}, {10, 20, 30}},
                 // Old Film 30 fades with amount 8; with no lines and no texture that is all it does. The
                 // saturation step is skipped while Old Film is on.
                 {{.Saturation = 255, .OldFilm = 30}, {100, 150, 200}, {150, 151, 153}}};
    for (const auto& c : cases) {
        media::RgbImage p = filled(3, 2, c.in[0], c.in[1], c.in[2]);
        // A new state has no old lines, so Old Film can only fade here.
        EffectState state(7);
        apply(p, c.values, {}, &state);
        // Looks at the last pixel of the last row, which is reached correctly only if rows are
        // stepped by the stride and not by the width.
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_EQ(at(p, 2, 1)[ch], c.out[ch]) << ch;
    }
}

// With a block size of 1 the sample offset is (1 + 1) / 2 = 1, so a pixel reads one column to the
// right and one row up. Frame pixel (2, 3) takes the value of (3, 2); the right column and the top
// row have nothing further to read and stay within the frame.
TEST(FrameEffectMosaic, OneShiftsDownAndLeft) {
    const media::RgbImage before = randomPicture(6, 5, 3);
    media::RgbImage p = before;
    apply(p, {.Mosaic = 1});
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(p, x, y)[c], before.pixel(std::min(x + 1, 5), std::max(y - 1, 0))[c])
                    << x << "," << y;
}

// The neighbourhood filters against the text read literally, on a region inside a larger frame: the
// region's own edges limit the neighbours, and nothing outside it changes.
TEST(FrameEffectFilters, MatchTheLiteralReading) {
    // The regions are picked for their edges: {3, 2, 19, 15} is 16 by 13 and lies inside the 23 by
    // 17 frame, {0, 0, 23, 17} is the whole frame, and the two thin ones are a single row and a
    // single column. With radius 10 and 16 columns, pixels in columns 6 to 9 have both side
    // neighbours limited at once.
    const struct {
        const char* name;
        EffectValues values;
        EffectRegion region;
        std::function<void(Literal&)> expect;
    } cases[] = {
        {"blur 1", {.Blur = 1}, {3, 2, 19, 15}, [](Literal& g) { g.convolve(1, 0, 0, 0, 0, 0, true); }},
        {"blur 2 runs radius 1 then 2",
         {.Blur = 2},
         {3, 2, 19, 15},
         [](Literal& g) {
             // Blur n is n passes with the radius growing from 1 to n, each reading what the pass
             // before it wrote. A single pass with the largest radius would not match.
             g.convolve(1, 0, 0, 0, 0, 0, true);
             g.convolve(2, 0, 0, 0, 0, 0, true);
         }},
        {"blur 10 on a small region",
         {.Blur = 10},
         {0, 0, 23, 17},
         [](Literal& g) {
             for (int a = 1; a <= 10; ++a)
                 g.convolve(a, 0, 0, 0, 0, 0, true);
         }},
        {"sharpen 1",
         {.Sharpen = 1},
         {3, 2, 19, 15},
         [](Literal& g) { g.convolve(1, -10, 1, 1, 1, 1, false); }},
        {"sharpen 10 wider than half the region",
         {.Sharpen = 10},
         {3, 2, 19, 15},
         [](Literal& g) { g.convolve(10, -10, 1, 1, 1, 1, false); }},
        {"emboss 3",
         {.Emboss = 3},
         {3, 2, 19, 15},
         [](Literal& g) { g.convolve(3, 10, 4, 4, -4, -4, false); }},
        {"sharpen 2 on one row",
         {.Sharpen = 2},
         {1, 4, 22, 5},
         [](Literal& g) { g.convolve(2, -10, 1, 1, 1, 1, false); }},
        {"emboss 2 on one column",
         {.Emboss = 2},
         {5, 0, 6, 17},
         [](Literal& g) { g.convolve(2, 10, 4, 4, -4, -4, false); }},
        {"blur 1 on one row",
         {.Blur = 1},
         {1, 4, 22, 5},
         [](Literal& g) { g.convolve(1, 0, 0, 0, 0, 0, true); }},
        {"mosaic 3", {.Mosaic = 3}, {3, 2, 19, 15}, [](Literal& g) { g.mosaic(3); }},
        {"mosaic 30 over the whole region", {.Mosaic = 30}, {3, 2, 19, 15}, [](Literal& g) { g.mosaic(30); }},
        {"mosaic then blur then sharpen",
         {.Mosaic = 2, .Blur = 1, .Sharpen = 2},
         {0, 0, 23, 17},
         [](Literal& g) {
             // The order is fixed: mosaic, then blur, then sharpen. Blurring after the mosaic
             // softens the block borders, which the other order would leave hard.
             g.mosaic(2);
             g.convolve(1, 0, 0, 0, 0, 0, true);
             g.convolve(2, -10, 1, 1, 1, 1, false);
         }},
    };
    for (const auto& c : cases) {
        const media::RgbImage before = randomPicture(23, 17, 11);
        media::RgbImage expected = before;
        // Only the region is lifted out and put back, so the expected frame outside it equals the
        // input. Comparing whole frames then also catches writes beyond the region.
        Literal g = Literal::of(expected, c.region);
        c.expect(g);
        g.putBack(expected, c.region);
        media::RgbImage p = before;
        apply(p, c.values, c.region);
        EXPECT_TRUE(samePixels(p, expected)) << c.name;
        // Guards against a case that passes because neither side did anything.
        EXPECT_FALSE(samePixels(p, before)) << c.name << " changed nothing";
    }
}

// Noise n adds random(n) - n / 2 to each byte. For 1 that is only 0; for 2 it is -1 or 0, so 100
// becomes 99 or stays. The three channel values cover the middle and both ends of the range.
TEST(FrameEffectNoise, OneChangesNothingTwoLowersByZeroOrOne) {
    const media::RgbImage grey = filled(40, 30, 100, 0, 255);
    media::RgbImage p = grey;
    apply(p, {.Noise = 1});
    EXPECT_TRUE(samePixels(p, grey));

    // Reuses p, which the check above has just shown to be still equal to grey.
    apply(p, {.Noise = 2});
    int lowered = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* q = at(p, x, y);
            ASSERT_TRUE(q[0] == 100 || q[0] == 99) << int(q[0]);
            ASSERT_EQ(q[1], 0) << "limited at 0";
            ASSERT_TRUE(q[2] == 255 || q[2] == 254) << int(q[2]);
            // The middle channel is left out because it is held at 0 and would hide whether it was
            // lowered.
            lowered += (q[0] == 99) + (q[2] == 254);
        }
    // 2400 fair draws: half of them, well inside chance.
    EXPECT_GT(lowered, 1000);
    // The 2400 draws are 1200 pixels times two channels. The standard deviation is about 24, so
    // 200 either way is roughly eight of them.
    EXPECT_LT(lowered, 1400);
}

TEST(FrameEffectNoise, SpreadsEvenlyOverItsRange) {
    // Starting from 128 keeps the offsets clear of 0 and 255, so limiting cannot distort the
    // counts.
    media::RgbImage p = filled(100, 100, 128, 128, 128);
    apply(p, {.Noise = 7});
    // random(7) - 3: -3 … 3, each about a seventh of 30000 draws.
    int counts[7] = {};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 300; ++x) {
            const int d = at(p, 0, y)[x] - 128;
            ASSERT_GE(d, -3);
            ASSERT_LE(d, 3);
            ++counts[d + 3];
        }
    // The expected count is 4285 with a standard deviation near 61, so 250 allows about four of
    // them.
    for (int n : counts)
        EXPECT_NEAR(n, 30000 / 7, 250);
}

TEST(FrameEffectRegion, EmptyOrOutsideLeavesTheFrame) {
    const media::RgbImage before = randomPicture(20, 10, 5);
    // Turns every kind of effect on, so one that skips the region check would change the frame.
    const EffectValues all{.Brightness = 50,
                           .Mosaic = 2,
                           .Contrast = 20,
                           .Saturation = 40,
                           .Blur = 1,
                           .Sharpen = 1,
                           .Emboss = 1,
                           .Noise = 9,
                           .OldFilm = 5,
                           .Red = 1,
                           .Green = 2,
                           .Blue = 3};
    // In order: no width, no height, left and right swapped, wholly to the right of the 20-pixel
    // frame, and wholly above it. None has Right and Bottom both 0, which apply would widen to the
    // full frame.
    const EffectRegion regions[] = {
        {4, 2, 4, 8}, {4, 2, 12, 2}, {12, 2, 4, 8}, {30, 0, 40, 10}, {0, -9, 20, -1}};
    for (const EffectRegion& r : regions) {
        media::RgbImage p = before;
        EffectState state(3);
        // Gives Old Film two lines to draw (5 / 5 + 1), so that line drawing is tried on these
        // regions as well.
        editing::RebuildOldLines(state, 5, 8);
        apply(p, all, r, &state);
        EXPECT_TRUE(samePixels(p, before)) << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    }
}

// A region that reaches past the frame is the part inside it; nothing is read or written outside.
TEST(FrameEffectRegion, PastTheFrameIsLimitedToIt) {
    const media::RgbImage before = randomPicture(20, 10, 8);
    media::RgbImage clipped = before, past = before;
    // Blur and emboss read neighbours, so the two results agree only if the region is cut to the
    // frame before the filters pick their edges. Cutting {5, -4, 35, 90} to 20 by 10 gives {5, 0,
    // 20, 10}.
    apply(clipped, {.Blur = 2, .Emboss = 1}, {5, 0, 20, 10});
    apply(past, {.Blur = 2, .Emboss = 1}, {5, -4, 35, 90});
    EXPECT_TRUE(samePixels(past, clipped));
}

// Values beyond the window's ranges act as the ends of the ranges instead of running away.
TEST(FrameEffectRegion, ValuesBeyondTheirRanges) {
    const media::RgbImage before = randomPicture(16, 12, 9);
    // An unlimited blur of 1,000,000 would run that many passes. Negative noise is held at 0, so
    // its counterpart is a set of values with nothing switched on.
    const struct {
        EffectValues beyond, end;
    } cases[] = {{{.Blur = 1000000}, {.Blur = 10}},          {{.Saturation = -1000}, {.Saturation = -255}},
                 {{.Brightness = 900}, {.Brightness = 255}}, {{.Contrast = -300}, {.Contrast = -255}},
                 {{.Mosaic = 500}, {.Mosaic = 30}},          {{.Noise = -5}, {}}};
    for (const auto& c : cases) {
        media::RgbImage a = before, b = before;
        apply(a, c.beyond);
        apply(b, c.end);
        EXPECT_TRUE(samePixels(a, b));
    }
}

TEST(OldFilmLines, RebuildMakesOneLinePerFiveAndOne) {
    EffectState state(21);
    // The count is value / 5 + 1 in whole numbers, so 17 gives 3 + 1 = 4. One state serves the
    // whole list, so the exact sizes also show that a rebuild replaces the old lines and does not
    // add to them.
    const struct {
        int value;
        std::size_t lines;
    } cases[] = {{0, 1}, {4, 1}, {5, 2}, {17, 4}, {30, 7}};
    for (const auto& c : cases) {
        editing::RebuildOldLines(state, c.value, 50);
        ASSERT_EQ(state.OldLines.size(), c.lines) << c.value;
        // Lines start inside the width passed in, here 50, and are black. A life of at least 10
        // means that a new line does not expire at once.
        for (const editing::TOLDLine& l : state.OldLines) {
            EXPECT_GE(l.X, 0);
            EXPECT_LT(l.X, 50);
            EXPECT_GE(l.Life, 10);
            EXPECT_LE(l.Life, 99);
            EXPECT_EQ(l.Colour, 0u);
        }
    }
}

// Old Film with every line outside the region, or expiring, against the same frame with no lines: only the
// fade, and the lines move on or are replaced at the end of the list.
TEST(OldFilmLines, MoveExpireAndDrawOnlyInsideTheRegion) {
    const media::RgbImage before = randomPicture(30, 20, 4);
    media::RgbImage faded = before;
    // Has no lines, so this frame shows the fade alone and serves as the reference.
    EffectState none(5);
    apply(faded, {.OldFilm = 12}, {}, &none);

    EffectState state(6);
    // The values are X, speed, life and colour. The first line stays left of the region, the
    // second has one frame to live, and the third moves from 29.6 to 29.8, which rounds to column
    // 30, just past the last column, 29.
    state.OldLines = {{-2.4, 0.4, 50, 0}, {30.0, -1.0, 1, 0}, {29.6, 0.2, 20, 0}};
    media::RgbImage p = before;
    apply(p, {.OldFilm = 12}, {}, &state);
    EXPECT_TRUE(samePixels(p, faded)) << "no line is inside the region";
    ASSERT_EQ(state.OldLines.size(), 3u);
    EXPECT_DOUBLE_EQ(state.OldLines[0].X, -2.0);
    EXPECT_EQ(state.OldLines[0].Life, 49);
    // The surviving third line has moved up to index 1, because the expired one was taken out of
    // the list.
    EXPECT_DOUBLE_EQ(state.OldLines[1].X, 29.8);
    EXPECT_EQ(state.OldLines[1].Life, 19);
    // The expired line's successor comes last, made for this region.
    const editing::TOLDLine& born = state.OldLines[2];
    EXPECT_GE(born.X, 0);
    EXPECT_LT(born.X, 30);
    EXPECT_GE(born.Life, 10);
    EXPECT_LE(born.Life, 99);
    // New speeds are multiples of 0.2 from -1.0 to 0.8. They are compared with a tolerance because
    // most of these values have no exact binary form.
    const double speeds[] = {-1.0, -0.8, -0.6, -0.4, -0.2, 0.0, 0.2, 0.4, 0.6, 0.8};
    EXPECT_TRUE(std::any_of(std::begin(speeds), std::end(speeds), [&](double s) {
        return std::abs(s - born.Speed) < 1e-9;
    })) << born.Speed;
}

// A line blackens its column, then about 28 % of the region's bytes get their old value back, which breaks
// the line up; the rest of the picture only fades.
TEST(OldFilmLines, DrawnLineIsBrokenUp) {
    // The height supplies the sample: only one column is counted, so 400 rows are needed for a
    // steady share.
    const int w = 64, h = 400;
    const media::RgbImage before = filled(w, h, 200, 200, 200);
    media::RgbImage faded = before;
    EffectState none(8);
    apply(faded, {.OldFilm = 30}, {}, &none);

    EffectState state(9);
    // Speed 0 keeps the line at 10.4, drawn in column 10, and a life of 50 keeps it from expiring
    // in this frame.
    state.OldLines = {{10.4, 0.0, 50, 0}};
    media::RgbImage p = before;
    apply(p, {.OldFilm = 30}, {}, &state);
    int black = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (x != 10) {
                // Giving old bytes back cannot alter columns the line never touched, so they must
                // equal the faded frame exactly.
                ASSERT_TRUE(std::equal(at(p, x, y), at(p, x, y) + 3, at(faded, x, y))) << x << "," << y;
                continue;
            }
            // A black pixel comes out of the fade as (1, 1, 1).
            black += at(p, x, y)[0] == 1 && at(p, x, y)[1] == 1 && at(p, x, y)[2] == 1;
        }
    // Each byte stays black with a chance of about 0.72, so a whole pixel with about 0.37.
    EXPECT_GT(black, h * 27 / 100);
    // 0.72 cubed is about 0.37, or some 149 of 400 pixels. The bounds of 108 and 188 lie about
    // four standard deviations away.
    EXPECT_LT(black, h * 47 / 100);
}

// A texture that gives the same picture every time.
struct FixedClip : editing::OldFilmClip {
    media::RgbImage picture;
    // Lets a test check how often a picture was fetched: one applied frame must ask for one.
    int calls = 0;
    bool NextPicture(media::RgbImage& out) override {
        ++calls;
        // Hands out a copy, so whatever the effect does to its picture leaves the stored one as it
        // was.
        out = picture;
        return true;
    }
};

// The texture is stretched over the region bilinearly with rows counted from the bottom and multiplies it.
// On a white frame with a grey texture the fade afterwards adds 1, so the result is the stretched texture.
TEST(OldFilmTexture, StretchedAndMultiplied) {
    FixedClip clip;
    clip.picture = picture(3, 2);
    const std::uint8_t top[3] = {200, 60, 80}, bottom[3] = {100, 20, 40};
    for (int x = 0; x < 3; ++x) {
        std::fill_n(at(clip.picture, x, 0), 3, top[x]);
        std::fill_n(at(clip.picture, x, 1), 3, bottom[x]);
    }
    // White makes the product easy to follow: a texture value of 150 gives 255 * 150 / 256 = 149,
    // and the fade brings it back to 150.
    media::RgbImage p = filled(6, 4, 255, 255, 255);
    EffectState state(2);
    apply(p, {.OldFilm = 30}, {1, 1, 5, 3}, &state, &clip);
    EXPECT_EQ(clip.calls, 1);
    // The steps are (3 - 1) / 4 = 0.5 texture columns and (2 - 1) / 2 = 0.5 texture rows, starting
    // at the lower left. The region's bottom row reads 100, 60, 20, 30 at columns 0, 0.5, 1 and
    // 1.5. The row above lies halfway to the texture's top row, so its first value is (100 + 200)
    // / 2 = 150 and its second (60 + 130) / 2 = 95.
    const int expected[2][4] = {{150, 95, 40, 50}, {100, 60, 20, 30}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(at(p, x + 1, y + 1)[c], expected[y][x]) << x << "," << y;
    EXPECT_EQ(at(p, 0, 0)[0], 255) << "outside the region";
    EXPECT_EQ(at(p, 5, 3)[0], 255) << "outside the region";
}

// A one-pixel texture weighs only itself: nothing is read beside it.
TEST(OldFilmTexture, OnePixelTexture) {
    // With a single column and row the step is 0, so the sampling position never leaves pixel 0
    // and the neighbour on the far side must not be touched.
    FixedClip clip;
    clip.picture = filled(1, 1, 128, 128, 128);
    media::RgbImage p = filled(5, 3, 255, 255, 255);
    EffectState state(2);
    apply(p, {.OldFilm = 30}, {}, &state, &clip);
    // (255 · 128) / 256 = 127, then the fade's +1.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(at(p, x, y)[1], 128);
}

TEST(EffectRandomSource, UniformAndRepeatable) {
    // Equal seeds must give equal sequences; b is drawn in step with a to prove it.
    editing::EffectRandom a(42), b(42);
    int counts[5] = {};
    for (int i = 0; i < 50000; ++i) {
        const int v = a.random(5);
        ASSERT_EQ(v, b.random(5));
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 5);
        ++counts[v];
    }
    // The standard deviation is about 89, so 400 is more than four of them.
    for (int n : counts)
        EXPECT_NEAR(n, 10000, 400);
    EXPECT_EQ(a.random(1), 0);
    // A range of 0 yields 0 and must not end in a division by zero.
    EXPECT_EQ(a.random(0), 0);
    // The number of bytes in a 1920 by 1080 frame, 6,220,800, is far more than 16 random bits can
    // reach. If the generator were that narrow, the upper half would stay empty and the count
    // below would be 0 instead of about 500.
    const int big = 3 * 1920 * 1080;
    int high = 0;
    for (int i = 0; i < 1000; ++i) {
        const int v = a.random(big);
        ASSERT_LT(v, big);
        high += v >= big / 2;
    }
    EXPECT_NEAR(high, 500, 80);
}

} // namespace
