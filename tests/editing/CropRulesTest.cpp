#include "editing/CropRules.h"
#include "editing/EditRows.h"
#include "jobs/JobTree.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace editing {
// For the failure messages.
std::ostream& operator<<(std::ostream& os, const CropEdges& e) {
    return os << "L" << e.left << " R" << e.right << " T" << e.top << " B" << e.bottom;
}
std::ostream& operator<<(std::ostream& os, const ViewRect& r) {
    return os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
} // namespace editing

namespace {

using editing::CropEdge;
using editing::CropEdges;
using editing::CropGrip;
using editing::ViewRect;

TEST(CropPicture, FrameIsCentredAndFittedInTheView) {
    const struct {
        int width, height;
        int PL, PT, PR, PB;
    } cases[] = {
        {720, 576, 9, 0, 270, 209},   // 261.25 wide, rounded
        {1920, 800, 0, 46, 280, 163}, // wide: bars above and below
        {96, 160, 77, 0, 202, 209},   // tall and smaller than the view: enlarged
        {320, 240, 0, 0, 279, 209},   {280, 209, 0, 0, 280, 209},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const editing::CropPicture p = editing::cropPicture(c.width, c.height);
        EXPECT_EQ(p.PL, c.PL);
        EXPECT_EQ(p.PT, c.PT);
        EXPECT_EQ(p.PR, c.PR);
        EXPECT_EQ(p.PB, c.PB);
        EXPECT_DOUBLE_EQ(p.sx, double(c.width) / (c.PR - c.PL));
        EXPECT_DOUBLE_EQ(p.sy, double(c.height) / (c.PB - c.PT));
    }
}

TEST(CropRefresh, DefaultSelectionIsTheWholePicture) {
    const editing::CropPicture p = editing::cropPicture(720, 576);
    const ViewRect whole = editing::wholeSelection(p);
    EXPECT_EQ(whole, (ViewRect{9, 0, 270, 209}));
    const CropEdges crop = editing::cropForSelection(p, whole);
    EXPECT_EQ(crop, (CropEdges{0, 720, 0, 576}));
    EXPECT_EQ(crop.width(), 720);
    EXPECT_EQ(crop.height(), 576);
    for (const auto& [w, h] : {std::pair{1920, 800}, {96, 160}, {7, 3}, {1, 1}, {4096, 2160}}) {
        const editing::CropPicture q = editing::cropPicture(w, h);
        EXPECT_EQ(editing::cropForSelection(q, editing::wholeSelection(q)), (CropEdges{0, w, 0, h}))
            << w << "x" << h;
    }
}

TEST(CropRefresh, SelectionIsRoundedToViewPixelsThenScaled) {
    const editing::CropPicture p = editing::cropPicture(720, 576);
    // 10.4 -> 10, one view pixel inside P; 2.7586 picture pixels each.
    EXPECT_EQ(editing::cropForSelection(p, {10.4, 12.5, 266.0, 197.0}), (CropEdges{3, 709, 36, 543}));
    // Parts outside P are cut off; a selection beyond P's right edge ends at the frame's.
    EXPECT_EQ(editing::cropForSelection(p, {0, 0, 280, 100}), (CropEdges{0, 720, 0, 276}));
    // Wholly left of the picture: nothing is kept, the width is negative.
    const CropEdges outside = editing::cropForSelection(p, {0, 0, 5, 100});
    EXPECT_LE(outside.width(), 0);
}

TEST(CropEdges, TypedEdgeKeepsItsGap) {
    const struct {
        CropEdges typed;
        CropEdge edge;
        CropEdges kept;
    } cases[] = {
        {{700, 710, 0, 576}, CropEdge::Left, {690, 710, 0, 576}},
        {{0, 5, 0, 576}, CropEdge::Right, {0, 20, 0, 576}},
        {{0, 720, 570, 576}, CropEdge::Top, {0, 720, 556, 576}},
        {{0, 720, 100, 105}, CropEdge::Bottom, {0, 720, 100, 120}},
        {{699, 710, 0, 576}, CropEdge::Left, {699, 710, 0, 576}},  // 699 < 700: gap enough
        {{5, 15, 0, 576}, CropEdge::Left, {0, 15, 0, 576}},        // -5 stays within the range
        {{700, 705, 0, 576}, CropEdge::Right, {700, 720, 0, 576}}, // 720 at most
        {{3, 709, 33, 543}, CropEdge::Bottom, {3, 709, 33, 543}},  // odd values stay odd
    };
    for (const auto& c : cases)
        EXPECT_EQ(editing::keepGap(c.typed, c.edge, 720, 576), c.kept) << c.typed;
}

TEST(CropEdges, TypedEdgesComeBackThroughTheSelection) {
    const editing::CropPicture p = editing::cropPicture(720, 576);
    // Odd edges survive: nothing is rounded to even numbers.
    const CropEdges odd{3, 709, 33, 543};
    EXPECT_EQ(editing::cropForSelection(p, editing::selectionForCrop(p, odd)), odd);
    const ViewRect s = editing::selectionForCrop(p, {690, 710, 0, 576});
    EXPECT_NEAR(s.left, 690 / p.sx + 9, 1e-9);
    EXPECT_NEAR(s.right, 710 / p.sx + 9, 1e-9);
    // 710 is not a whole view pixel away from the left: it reads back as the nearest that is.
    EXPECT_EQ(editing::cropForSelection(p, s), (CropEdges{690, 709, 0, 576}));
}

TEST(CropEdges, SelectionInsideReadsBackInsideTheEdges) {
    for (const auto& [w, h] : {std::pair{720, 576}, {1920, 1080}, {320, 240}, {96, 160}}) {
        const editing::CropPicture p = editing::cropPicture(w, h);
        for (const CropEdges& c :
             {CropEdges{0, w, 0, h}, CropEdges{w / 7, w - w / 9, h / 8 + 1, h - h / 5 - 1},
              CropEdges{1, w - 1, 1, h - 1}}) {
            const CropEdges back = editing::cropForSelection(p, editing::selectionInside(p, c));
            SCOPED_TRACE(testing::Message() << w << "x" << h << " " << c << " -> " << back);
            EXPECT_GE(back.left, c.left);
            EXPECT_LE(back.right, c.right);
            EXPECT_GE(back.top, c.top);
            EXPECT_LE(back.bottom, c.bottom);
            // Never more than a view pixel of picture lost at an edge.
            EXPECT_LT(back.left - c.left, p.sx + 1);
            EXPECT_LT(c.right - back.right, p.sx + 1);
            EXPECT_LT(back.top - c.top, p.sy + 1);
            EXPECT_LT(c.bottom - back.bottom, p.sy + 1);
        }
    }
}

TEST(CropSelection, GripsAndDragsStayInsideThePicture) {
    const editing::CropPicture p = editing::cropPicture(720, 576); // P = (9, 0, 270, 209)
    const ViewRect s{50, 50, 150, 120};
    const struct {
        double x, y;
        CropGrip grip;
    } grips[] = {
        {100, 80, CropGrip::Move},     {50, 80, CropGrip::Left},        {153, 80, CropGrip::Right},
        {100, 47, CropGrip::Top},      {100, 121, CropGrip::Bottom},    {48, 52, CropGrip::TopLeft},
        {151, 49, CropGrip::TopRight}, {49, 122, CropGrip::BottomLeft}, {152, 121, CropGrip::BottomRight},
        {300, 10, CropGrip::None},     {100, 130, CropGrip::None},
    };
    for (const auto& g : grips)
        EXPECT_EQ(editing::gripAt(s, g.x, g.y), g.grip) << g.x << "," << g.y;
    // The smallest selection can still be moved from its middle, and resized at its edges.
    EXPECT_EQ(editing::gripAt({50, 50, 58, 58}, 54, 54), CropGrip::Move);
    EXPECT_EQ(editing::gripAt({50, 50, 58, 58}, 57, 54), CropGrip::Right);
    EXPECT_EQ(editing::gripAt({50, 50, 58, 58}, 49, 59), CropGrip::BottomLeft);

    const struct {
        CropGrip grip;
        double dx, dy;
        ViewRect moved;
    } drags[] = {
        {CropGrip::Move, 500, 0, {170, 50, 270, 120}}, // stops at P's right edge, size kept
        {CropGrip::Move, -100, -100, {9, 0, 109, 70}},
        {CropGrip::Left, 200, 0, {142, 50, 150, 120}}, // never narrower than the minimum
        {CropGrip::BottomRight, 1000, 1000, {50, 50, 270, 209}},
        {CropGrip::TopLeft, -100, -100, {9, 0, 150, 120}},
        {CropGrip::Top, 0, 5.5, {50, 55.5, 150, 120}},
        {CropGrip::Right, 0, 40, {50, 50, 150, 120}}, // an edge moves only across
        {CropGrip::None, 10, 10, s},
    };
    for (const auto& d : drags)
        EXPECT_EQ(editing::dragSelection(s, d.grip, d.dx, d.dy, p), d.moved) << int(d.grip);
}

// Frames for the border finder: black, with the picture in a rectangle.
struct Frame {
    media::RgbImage image;
    Frame(int w, int h) {
        image.Width = w;
        image.Height = h;
        image.Stride = w * 3;
        image.Pixels.assign(std::size_t(w) * h * 3, 0);
    }
    void fill(int left, int top, int right, int bottom, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                std::uint8_t* px = image.Pixels.data() + y * image.Stride + x * 3;
                px[0] = r;
                px[1] = g;
                px[2] = b;
            }
    }
    // Dark noise up to `amplitude` on every pixel of the black area, as compression leaves.
    void noise(int amplitude) {
        std::uint32_t seed = 12345;
        for (auto& v : image.Pixels) {
            seed = seed * 1103515245u + 12345u;
            if (v == 0)
                v = std::uint8_t((seed >> 16) % std::uint32_t(amplitude + 1));
        }
    }
};

TEST(BlackBorders, FoundOverSeveralFrames) {
    auto letterbox = [] {
        Frame f(160, 90);
        f.fill(0, 12, 160, 78, 200, 120, 60);
        return f.image;
    };
    auto pillarbox = [] {
        Frame f(160, 90);
        f.fill(20, 0, 140, 90, 90, 90, 220);
        return f.image;
    };
    auto noisyLetterbox = [] {
        Frame f(160, 90);
        f.fill(0, 12, 160, 78, 200, 120, 60);
        f.noise(35);
        return f.image;
    };
    auto speckled = [] {
        // A bright speck in every row of the bars, and a little logo in the corner.
        Frame f(160, 90);
        f.fill(0, 12, 160, 78, 200, 120, 60);
        for (int y = 0; y < 90; ++y)
            f.fill(y, y, y + 1, y + 1, 255, 255, 255);
        f.fill(150, 2, 152, 5, 255, 255, 255);
        return f.image;
    };
    auto darkTop = [] {
        // The first part of the picture is a dark scene: another frame shows where it really starts.
        Frame f(160, 90);
        f.fill(0, 40, 160, 78, 200, 120, 60);
        return f.image;
    };
    auto black = [] {
        Frame f(160, 90);
        f.noise(30);
        return f.image;
    };
    auto lamp = [] {
        Frame f(160, 90);
        f.fill(77, 42, 83, 48, 255, 240, 200);
        return f.image;
    };
    auto otherSize = [] {
        Frame f(32, 24);
        f.fill(0, 0, 32, 24, 255, 255, 255);
        return f.image;
    };
    const struct {
        const char* name;
        std::vector<media::RgbImage> frames;
        CropEdges found;
    } cases[] = {
        {"letterbox", {letterbox(), letterbox()}, {0, 160, 12, 78}},
        {"pillarbox", {pillarbox()}, {20, 140, 0, 90}},
        {"noisy black bars", {noisyLetterbox()}, {0, 160, 12, 78}},
        {"specks and a logo in the bars", {speckled()}, {0, 160, 12, 78}},
        {"the frames together", {darkTop(), letterbox(), black()}, {0, 160, 12, 78}},
        {"only black frames", {black(), black()}, {0, 160, 0, 90}},
        {"a lamp in a dark scene", {lamp(), black()}, {0, 160, 0, 90}},
        {"frames of another size ignored", {letterbox(), otherSize()}, {0, 160, 12, 78}},
        {"no frames", {}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editing::pictureInsideBorders(c.frames), c.found) << c.name;
}

TEST(CropRows, OkBuildsOneCropRowAndAnEmptyCropChangesNothing) {
    JobTree tree;
    TTree rec;
    rec.Caption = QStringLiteral("a.avi");
    JobNode* job = tree.appendJob(rec);

    // A selection outside the picture keeps nothing: the job is not touched.
    EXPECT_EQ(editing::applyCrop(tree, job, {0, -11, 0, 276}, {0, -11, 0, 276}, {0, 5, 0, 100}), nullptr);
    EXPECT_FALSE(job->rec.CropOn);
    EXPECT_TRUE(job->children.empty());
    EXPECT_EQ(job->rec.CropRight, 0);
    EXPECT_EQ(job->rec.CropPrevRight, 0);
    EXPECT_EQ(job->rec.CropViewRight, 0);

    editing::applyCrop(tree, job, {0, 720, 0, 576}, {0, 720, 0, 576}, {9, 270, 0, 209});
    JobNode* crop = editing::applyCrop(tree, job, {3, 709, 36, 543}, {3, 709, 33, 543}, {10, 266, 12, 197});
    ASSERT_NE(crop, nullptr);
    ASSERT_EQ(job->children.size(), 1u) << "a second OK replaces the row";
    EXPECT_TRUE(job->rec.CropOn);
    EXPECT_EQ(crop->rec.Caption, QStringLiteral("Crop"));
    EXPECT_EQ(crop->check, Qt::Checked);
    QStringList details;
    for (const auto& d : crop->children)
        details << d->rec.Caption;
    EXPECT_EQ(details, (QStringList{"Left = 3", "Right   = 709", "Top = 33", "Bottom = 543",
                                    "Cropped area size = 706 X 510"}));
    const TTree& r = job->rec;
    EXPECT_EQ((CropEdges{r.CropLeft, r.CropRight, r.CropTop, r.CropBottom}), (CropEdges{3, 709, 33, 543}));
    EXPECT_EQ((CropEdges{r.CropPrevLeft, r.CropPrevRight, r.CropPrevTop, r.CropPrevBottom}),
              (CropEdges{3, 709, 36, 543}));
    EXPECT_EQ((CropEdges{r.CropViewLeft, r.CropViewRight, r.CropViewTop, r.CropViewBottom}),
              (CropEdges{10, 266, 12, 197}));

    // An empty crop after a good one leaves the job's crop, its row and its switch as they were, so the
    // rows and the conversion still agree.
    EXPECT_EQ(editing::applyCrop(tree, job, {50, 50, 0, 576}, {50, 50, 0, 576}, {30, 30, 0, 209}), nullptr);
    EXPECT_TRUE(job->rec.CropOn);
    EXPECT_EQ(job->rec.CropLeft, 3);
    EXPECT_EQ(job->rec.CropPrevLeft, 3);
    EXPECT_EQ(job->rec.CropViewLeft, 10);
    ASSERT_EQ(job->children.size(), 1u);
    EXPECT_EQ(job->children[0]->children[0]->rec.Caption, QStringLiteral("Left = 3"));

    // The row's box switches the crop without touching the rectangle.
    tree.setChecked(job->children[0].get(), false);
    EXPECT_FALSE(job->rec.CropOn);
}

} // namespace
