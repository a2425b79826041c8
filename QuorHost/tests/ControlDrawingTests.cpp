/*
 * Checks that the on-screen controls paint nothing outside the rectangles reserved for them. Most
 * tests build a ControlLayout, let drawControls render it and look at the alpha of the pixels;
 * layout, areas and frames are in unscaled units, so positions are converted with the pixel ratio.
 * The last test asks a GameControlsItem for its scene graph node and compares the node's parts
 * with the same areas, which needs a window whose scene graph is initialized.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/screens/ControlDrawing.hpp"
#include "QuorHost/screens/GameControlsItem.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QLineF>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

namespace quorhost::testing {
namespace {

using prylcore::GBAKeys;
using testsupport::waitUntil;

// leading and trailing are insets in the units of size, before pixelRatio is applied. name also
// becomes part of a test name, so it must be unique and hold just letters, digits and spaces.
struct ArtworkCase {
    const char* name;
    ControlLayoutMode mode;
    QSizeF size;
    double leading;
    double trailing;
    qreal pixelRatio;
};

const ArtworkCase artworkCases[] = {
    { "landscape window", ControlLayoutMode::landscape, { 960, 680 }, 0, 0, 1 },
    { "landscape phone with notch", ControlLayoutMode::landscape, { 844, 390 }, 47, 47, 3 },
    { "landscape small window", ControlLayoutMode::landscape, { 480, 240 }, 12, 30, 1 },
    { "portrait default", ControlLayoutMode::portrait, { 375, 250 }, 0, 0, 2 },
    { "portrait window", ControlLayoutMode::portrait, { 960, 540 }, 0, 0, 1 },
    { "portrait narrow", ControlLayoutMode::portrait, { 320, 200 }, 0, 0, 1.5 },
};

// Nothing pressed, every key pressed (pressed keys shift and light their artwork), and the pad's diagonal.
const GBAKeys pressedSets[] = { GBAKeys(), GBAKeys::all, GBAKeys::up | GBAKeys::left };

// Expects nothing painted beside the lower half of B, outside its circle.
void expectNothingBesideBsLowerHalf(const ArtworkCase& c)
{
    SCOPED_TRACE(c.name);
    const ControlLayout layout(c.size, c.mode, c.leading, c.trailing);
    const auto b = std::find_if(layout.buttons.begin(), layout.buttons.end(),
        [](const ControlLayout::Button& button) { return button.label == "B"; });
    // A fatal failure leaves just this helper; the caller goes on with its next layout.
    ASSERT_NE(b, layout.buttons.end());
    // B's artwork lies within its frame; a pixel more for the edge's smoothing.
    const QRectF circle = b->frame.adjusted(-1, -1, 1, 1);
    const QImage image = drawControls(layout, c.mode, GBAKeys(), QColor(120, 40, 220), c.pixelRatio);
    int beside = 0;
    // Steps one image pixel at a time, a third of a unit at ratio 3, down to 4 units below the
    // frame.
    for (double y = b->frame.center().y(); y < b->frame.bottom() + 4; y += 1 / c.pixelRatio)
        for (double x = b->frame.left(); x < b->frame.right(); x += 1 / c.pixelRatio) {
            const QPoint pixel = (QPointF(x, y) * c.pixelRatio).toPoint();
            if (!image.rect().contains(pixel) || qAlpha(image.pixel(pixel)) == 0)
                continue;
            // Scales the offset so that the circle's edge lies at distance 1; a larger sum of
            // squares is outside it.
            const double dx = (x - circle.center().x()) / (circle.width() / 2);
            const double dy = (y - circle.center().y()) / (circle.height() / 2);
            if (dx * dx + dy * dy > 1)
                ++beside;
        }
    EXPECT_EQ(beside, 0);
}

class ControlArtwork : public ::testing::TestWithParam<ArtworkCase> { };

TEST_P(ControlArtwork, EveryPaintedPixelLiesInOneOfTheDisjointArtworkAreas)
{
    const ArtworkCase& c = GetParam();
    const ControlLayout layout(c.size, c.mode, c.leading, c.trailing);
    const std::vector<QRect> areas = controlsArtworkAreas(layout);
    ASSERT_FALSE(areas.empty());
    // Compares each pair once. The item shows one part for each area, so an overlap would blend
    // translucent pixels twice.
    for (std::size_t first = 0; first < areas.size(); ++first)
        for (std::size_t second = first + 1; second < areas.size(); ++second)
            EXPECT_FALSE(areas[first].intersects(areas[second])) << first << " and " << second;

    for (const GBAKeys pressed : pressedSets) {
        const QImage image = drawControls(layout, c.mode, pressed, QColor(120, 40, 220), c.pixelRatio);
        ASSERT_EQ(image.size(), (c.size * c.pixelRatio).toSize());
        int painted = 0;
        int stray = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) == 0)
                    continue;
                ++painted;
                // Takes the pixel's centre in layout units: at ratio 2, x 7 becomes 3.75.
                // QRectF(area) spans the full width, whereas QRect's own right() is one short.
                const QPointF point = QPointF(x + 0.5, y + 0.5) / c.pixelRatio;
                if (std::none_of(areas.begin(), areas.end(),
                        [&](const QRect& area) { return QRectF(area).contains(point); }))
                    ++stray;
            }
        // A blank image would have no stray pixels either, so something must have been painted.
        EXPECT_GT(painted, 0) << "pressed " << pressed.rawValue;
        EXPECT_EQ(stray, 0) << "pressed " << pressed.rawValue;
    }
}

// GoogleTest accepts letters, digits and underscores in these names, hence the replaced spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, ControlArtwork, ::testing::ValuesIn(artworkCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(ControlArtworkAreas, LandscapeControlsLeaveMostOfThePictureOutOfTheirAreas)
{
    const ControlLayout layout({ 960, 680 }, ControlLayoutMode::landscape, 0, 0);
    double covered = 0;
    // The plain sum counts nothing twice because the areas are disjoint, which ControlArtwork
    // checks for this same layout.
    for (const QRect& area : controlsArtworkAreas(layout))
        covered += area.width() * area.height();
    EXPECT_LT(covered, 0.25 * 960 * 680);
}

// The combined button fills the pocket right of B: no sliver of it wraps around B's lower half.
TEST(ControlArtworkAreas, NothingButBItselfIsPaintedBesideBsLowerHalf)
{
    for (const ArtworkCase& c : artworkCases) {
        if (c.mode == ControlLayoutMode::landscape)
            expectNothingBesideBsLowerHalf(c);
    }
}

const ControlLayout::Button& labelled(const ControlLayout& layout, const char* label)
{
    // The label must exist, as the search result is dereferenced directly. The reference points
    // into layout and must not outlive it.
    return *std::find_if(layout.buttons.begin(), layout.buttons.end(),
        [&](const ControlLayout::Button& button) { return button.label == label; });
}

// The A+B key is drawn in its own rectangle, apart from A's and B's squares, in every landscape window and in
// the smallest one the app allows; nothing of it is painted inside their squares.
TEST(ControlArtworkAreas, TheCombinedKeyIsDrawnApartFromTheCirclesOfAAndB)
{
    std::vector<ArtworkCase> cases;
    for (const ArtworkCase& c : artworkCases)
        if (c.mode == ControlLayoutMode::landscape)
            cases.push_back(c);
    cases.push_back({ "landscape app default", ControlLayoutMode::landscape, { 1080, 636 }, 0, 0, 1 });
    cases.push_back({ "landscape app minimum", ControlLayoutMode::landscape, { 480, 290 }, 0, 0, 1 });
    for (const ArtworkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlLayout layout(c.size, c.mode, c.leading, c.trailing);
        const QRectF body = combinedKeyBody(labelled(layout, "A+B"));
        EXPECT_TRUE(labelled(layout, "A+B").frame.contains(body));
        EXPECT_GE(body.width(), 24);
        EXPECT_GE(body.height(), 18);
        // Compares with the full squares, which is stricter than staying off the circles within
        // them.
        for (const char* circle : { "A", "B" })
            EXPECT_FALSE(body.intersects(labelled(layout, circle).frame)) << circle;
        // Where the A+B key was drawn before, in A's square below its circle and outside B's: left clear.
        const QImage image = drawControls(layout, c.mode, GBAKeys(), QColor(120, 40, 220), c.pixelRatio);
        const QRectF a = labelled(layout, "A").frame;
        // In a square 60 wide the probe is 21 right of the centre and 27 below it, about 34.2 away
        // and so beyond the radius of 30.
        const QPointF probe(a.center().x() + 0.4 * a.width() - 3, a.bottom() - 3);
        for (const char* circle : { "A", "B" }) {
            const QRectF frame = labelled(layout, circle).frame;
            // The probe must be more than 2 outside both circles, or their own paint could make
            // the alpha check fail.
            ASSERT_GT(QLineF(probe, frame.center()).length(), frame.width() / 2 + 2) << circle;
        }
        EXPECT_EQ(qAlpha(image.pixel((probe * c.pixelRatio).toPoint())), 0);
    }
}

// Opens the item's scene graph node to the test.
class InspectedControls : public GameControlsItem {
public:
    using GameControlsItem::GameControlsItem;
    // updatePaintNode is protected in QQuickItem. With a null old node the item has to build a new
    // one, which the caller then owns.
    QSGNode* paintNode(QSGNode* old) { return updatePaintNode(old, nullptr); }
};

TEST(ControlArtworkAreas, TheItemShowsItsPictureOnlyOverTheArtworkAreas)
{
    QQuickWindow window;
    window.resize(960, 680);
    // Declared after the window so that it is destroyed first and not deleted by its parent.
    InspectedControls controls(window.contentItem());
    controls.setLandscape(true);
    controls.setSize({ 960, 680 });
    window.show();
    // The scene graph must be up before the node is built, since the node's textures are made
    // through it.
    ASSERT_TRUE(waitUntil([&] { return window.isSceneGraphInitialized(); }));

    std::unique_ptr<QSGNode> node(controls.paintNode(nullptr));
    ASSERT_TRUE(node);
    const std::vector<QRect> areas = controlsArtworkAreas(controls.geometry());
    std::vector<QRectF> shown;
    for (QSGNode* part = node->firstChild(); part; part = part->nextSibling()) {
        auto* picture = dynamic_cast<QSGSimpleTextureNode*>(part);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->texture()->hasAlphaChannel());
        // sourceRect is in texels and rect in item units, so they agree just where the window's
        // pixel ratio is 1.
        EXPECT_EQ(picture->sourceRect(), picture->rect()) << "one texel a pixel at ratio 1";
        shown.push_back(picture->rect());
    }
    ASSERT_EQ(shown.size(), areas.size()) << "no part of the item is shown beyond its artwork";
    // Parts must come in the order of the areas, as they are matched by index.
    for (std::size_t index = 0; index < areas.size(); ++index)
        EXPECT_EQ(shown[index], QRectF(areas[index]));
}

} // namespace
} // namespace quorhost::testing
