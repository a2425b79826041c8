/*
 * Checks how a presentation packet becomes the picture and overlay that a display shows, and how
 * the two are dimmed and blended. Dimming and blending are held against what QPainter makes of the
 * same pixels, with one step per channel allowed for rounding. Helpers build frames and overlays
 * from known bytes: flat grey where only brightness matters, patterned bytes where a shifted or
 * mistaken pixel has to show. The tests pass these through composeDisplayLayers and read pixels
 * back; blendOverlay comes after the reference is painted, because it uses up the overlay. The
 * last test also compares pixel addresses, to tell a reused canvas from a fresh one.
 */
#include "QuorHost/display/DisplayLayers.hpp"

#include "PrylCore/tests/Snapshots.hpp"

#include <gtest/gtest.h>

#include <QPainter>

namespace quorhost::testing {
namespace {

using prylcore::ExtendedViewSides;
using prylcore::FrameSnapshot;

// 10 % black painted over `colour` the way the scene's blended rectangles paint it.
QColor paintedDim(QColor colour)
{
    // RGBX keeps no alpha, so a half-transparent `colour` is dimmed by its plain channels alone:
    // 200 becomes 180 whatever its alpha.
    QImage image(1, 1, QImage::Format_RGBX8888);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromRgbF(0, 0, 0, 0.1));
    painter.end();
    return image.pixelColor(0, 0);
}

TEST(DisplayLayers, DimmingMatchesTenPercentBlackPaintedOver)
{
    for (const QColor colour : { QColor(0, 0, 0), QColor(255, 255, 255), QColor(200, 200, 0),
             QColor(1, 128, 254), QColor(17, 99, 171) }) {
        QImage image(1, 1, QImage::Format_RGBX8888);
        image.fill(colour);
        dimCore(image, image.rect());
        const QColor dimmed = image.pixelColor(0, 0);
        const QColor painted = paintedDim(colour);
        // 255 × 0.9 is 229.5, which may end as 229 or 230 depending on how each side rounds, hence
        // the tolerance of one.
        EXPECT_NEAR(dimmed.red(), painted.red(), 1) << colour.name().toStdString();
        EXPECT_NEAR(dimmed.green(), painted.green(), 1) << colour.name().toStdString();
        EXPECT_NEAR(dimmed.blue(), painted.blue(), 1) << colour.name().toStdString();
    }
}

// A widened frame of one grey, canvas and core alike.
FrameSnapshot greyWidenedFrame(ExtendedViewSides sides)
{
    // Sides of 10, 6, 4 and 8 around the 240 by 160 core give a canvas of 256 by 172, which is
    // 176128 bytes.
    std::vector<std::uint8_t> canvas(
        static_cast<std::size_t>(sides.canvasWidth()) * sides.canvasHeight() * 4, 200);
    return FrameSnapshot(1, 1, 1, std::vector<std::uint8_t>(FrameSnapshot::byteCount, 200),
        prylcoretests::blankSnapshot(), std::nullopt, std::nullopt,
        prylcore::ExtendedViewFrame(
            sides, prylcore::ExtendedViewFrame::Status::ok, 0, 0, std::move(canvas), std::nullopt));
}

// A canvas-sized overlay: half-transparent white on its left half, clear on its right half.
std::vector<std::uint8_t> halfOverlay(ExtendedViewSides sides)
{
    // All bytes start at zero, so the loop writes the left half only and the right half stays
    // clear.
    std::vector<std::uint8_t> overlay(
        static_cast<std::size_t>(sides.canvasWidth()) * sides.canvasHeight() * 4, 0);
    for (int y = 0; y < sides.canvasHeight(); ++y)
        for (int x = 0; x < sides.canvasWidth() / 2; ++x) {
            auto* pixel = overlay.data() + (static_cast<std::size_t>(y) * sides.canvasWidth() + x) * 4;
            // Colour 255 beside alpha 128 is straight alpha; premultiplied channels could not
            // exceed 128 here.
            pixel[0] = pixel[1] = pixel[2] = 255;
            pixel[3] = 128;
        }
    return overlay;
}

// Each layer's pixel at canvas pixel `point` (the overlay's only where it lands).
struct LayerPixels {
    QColor picture;
    std::optional<QColor> overlay;
};

LayerPixels pixelsAt(const DisplayLayers& layers, QPoint point)
{
    LayerPixels pixels { layers.picture.pixelColor(point), std::nullopt };
    // Overlay pixels map to the canvas without scaling. With a target at (14, 12) and a source at
    // (2, 0), canvas point (20, 15) reads overlay pixel (8, 3).
    if (layers.overlay && layers.overlay->target.contains(point))
        pixels.overlay = layers.overlay->image.pixelColor(
            point - layers.overlay->target.topLeft() + layers.overlay->source.topLeft());
    return pixels;
}

TEST(DisplayLayers, DimmingDarkensOnlyTheCoreOfThePictureAndOfTheOverlay)
{
    const ExtendedViewSides sides(10, 6, 4, 8);
    const prylcore::PresentationPacket packet(greyWidenedFrame(sides), halfOverlay(sides));
    ASSERT_TRUE(packet.overlayCoversCanvas());
    // Both compositions come from the same packet and sides, so a difference between them can come
    // only from the dimming flag.
    const DisplayLayers plain = composeDisplayLayers(packet, sides, false);
    const DisplayLayers dimmed = composeDisplayLayers(packet, sides, true);
    ASSERT_EQ(dimmed.picture.size(), QSize(sides.canvasWidth(), sides.canvasHeight()));
    // Both overlays are dereferenced from here on, so the test has to stop if either is absent.
    ASSERT_TRUE(plain.overlay && dimmed.overlay);
    EXPECT_EQ(dimmed.overlay->target, plain.overlay->target);

    struct Case {
        const char* where;
        QPoint point;
        bool inCore;
    };
    const QRect core = coreOnCanvas(sides);
    // QRect's bottomRight() is the last pixel inside the rectangle. Three of the probes lie
    // directly at an edge of the core, one inside and two just outside, so a dim that is one pixel
    // off is caught.
    for (const Case& probe : {
             Case { "core under the overlay", core.topLeft() + QPoint(5, 5), true },
             Case { "core beside the overlay", core.bottomRight() - QPoint(5, 5), true },
             Case { "core's last pixel", core.bottomRight(), true },
             Case { "left band under the overlay", QPoint(core.left() - 1, core.top() + 5), false },
             Case { "bottom band beside the overlay", QPoint(core.right() - 5, core.bottom() + 1), false },
         }) {
        SCOPED_TRACE(probe.where);
        const LayerPixels before = pixelsAt(plain, probe.point);
        const LayerPixels after = pixelsAt(dimmed, probe.point);
        // In the core the colour darkens but alpha must stay: white at alpha 128 becomes about
        // 230, still at alpha 128. Outside the core the wanted colour is the undimmed one.
        const auto expected = [&](QColor colour) {
            const QColor dim = paintedDim(colour);
            return probe.inCore ? QColor(dim.red(), dim.green(), dim.blue(), colour.alpha()) : colour;
        };
        const auto expectNear = [](QColor actual, QColor wanted) {
            EXPECT_NEAR(actual.red(), wanted.red(), 1);
            EXPECT_NEAR(actual.green(), wanted.green(), 1);
            EXPECT_NEAR(actual.blue(), wanted.blue(), 1);
            EXPECT_EQ(actual.alpha(), wanted.alpha());
        };
        expectNear(after.picture, expected(before.picture));
        // Dimming may neither add nor drop the overlay at a point; this also guards the
        // dereference of `after.overlay` below.
        ASSERT_EQ(after.overlay.has_value(), before.overlay.has_value());
        if (before.overlay)
            expectNear(*after.overlay, expected(*before.overlay));
    }
}

// Bytes that differ from pixel to pixel and channel to channel; `seed` tells pictures apart.
std::vector<std::uint8_t> patternBytes(int width, int height, unsigned seed)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    // The cast wraps the sum at 256. Index 5 gives 37 from the first term and twice the seed from
    // the second: 39 for seed 1, 43 for seed 3, 47 for seed 5.
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * 37 / 5 + seed * (index % 4 + 1));
    return bytes;
}

FrameSnapshot patternFrame(std::optional<ExtendedViewSides> widened)
{
    std::optional<prylcore::ExtendedViewFrame> extended;
    // The canvas uses seed 3 and the plain picture seed 1, so taking pixels from the wrong one of
    // the two shows as wrong colours.
    if (widened)
        extended.emplace(*widened, prylcore::ExtendedViewFrame::Status::ok, 0, 0,
            patternBytes(widened->canvasWidth(), widened->canvasHeight(), 3), std::nullopt);
    return FrameSnapshot(1, 1, 1, patternBytes(FrameSnapshot::width, FrameSnapshot::height, 1),
        prylcoretests::blankSnapshot(), std::nullopt, std::nullopt, std::move(extended));
}

// The pattern with every pixel clear but one on every seventh row, which lies at the row's start, middle or
// end in turn: most rows of an overlay of other players show nothing.
std::vector<std::uint8_t> mostlyClearBytes(int width, int height)
{
    auto bytes = patternBytes(width, height, 5);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows 0, 7 and 14 show their pixel at x = 0, width / 2 and width - 1, and row 21
            // begins the turn again. Clear pixels keep their patterned colour, so a blend that
            // disregards alpha 0 leaves visible marks.
            const int shown = y % 3 == 0 ? 0 : y % 3 == 1 ? width / 2 : width - 1;
            bytes[(static_cast<std::size_t>(y) * width + x) * 4 + 3] = y % 7 == 0 && x == shown ? 200 : 0;
        }
    return bytes;
}

TEST(DisplayLayers, BlendingTheOverlayMatchesPaintingItOverThePicture)
{
    // `view` holds the sides asked of the composition, `widened` those the frame carries. In the
    // cut cases a view of 274 by 171 meets a canvas of 268 by 188, so each reaches past the other
    // in one direction.
    struct Case {
        const char* name;
        ExtendedViewSides view;
        std::optional<ExtendedViewSides> widened;
        QSize overlay;
        bool mostlyClear = false;
    };
    const ExtendedViewSides wide(16, 12, 8, 20);
    const QSize canvas(wide.canvasWidth(), wide.canvasHeight());
    for (const Case& test : {
             Case { "plain picture", ExtendedViewSides(), std::nullopt, QSize(240, 160) },
             Case { "picture-sized overlay on a canvas", wide, wide, QSize(240, 160) },
             Case { "canvas-sized overlay", wide, wide, canvas },
             Case {
                 "canvas-sized overlay cut by narrower sides", ExtendedViewSides(4, 30, 2, 9), wide, canvas },
             Case { "mostly clear overlay", wide, wide, canvas, true },
             Case { "mostly clear overlay cut by narrower sides", ExtendedViewSides(4, 30, 2, 9), wide,
                 canvas, true },
         }) {
        SCOPED_TRACE(test.name);
        const prylcore::PresentationPacket packet(patternFrame(test.widened),
            test.mostlyClear ? mostlyClearBytes(test.overlay.width(), test.overlay.height())
                             : patternBytes(test.overlay.width(), test.overlay.height(), 5));
        DisplayLayers layers = composeDisplayLayers(packet, test.view, false);
        ASSERT_TRUE(layers.overlay);
        // The reference is painted on a deep copy, taken before blendOverlay writes into
        // layers.picture.
        QImage painted = layers.picture.copy();
        {
            // The inner scope ends the painter, and with it the painting, before the image is
            // read.
            QPainter painter(&painted);
            painter.drawImage(layers.overlay->target, layers.overlay->image, layers.overlay->source);
        }
        // Kept aside because blendOverlay empties layers.overlay, while the comparison below still
        // needs the rectangle.
        const QRect target = layers.overlay->target;
        ASSERT_FALSE(target.isEmpty());
        const QImage before = layers.picture.copy();

        blendOverlay(layers);

        EXPECT_FALSE(layers.overlay);
        ASSERT_EQ(layers.picture.size(), painted.size());
        int differing = 0;
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x) {
                const QColor blended = layers.picture.pixelColor(x, y);
                const QColor wanted = painted.pixelColor(x, y);
                const bool near = std::abs(blended.red() - wanted.red()) <= 1
                    && std::abs(blended.green() - wanted.green()) <= 1
                    && std::abs(blended.blue() - wanted.blue()) <= 1;
                // Outside the target the pixel must equal the earlier picture exactly; the one
                // step that `near` allows would hide a stray write there.
                const bool untouched = target.contains(x, y) || blended == before.pixelColor(x, y);
                if (!near || !untouched) {
                    // Only the first five differing pixels are reported one by one; the rest are
                    // just counted, so a wholly wrong picture does not flood the log.
                    if (++differing <= 5)
                        ADD_FAILURE()
                            << "pixel (" << x << ", " << y << ") is " << blended.name().toStdString()
                            << ", painted " << wanted.name().toStdString();
                }
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(DisplayLayers, ThePictureHoldsTheWidenedFramesColoursInTheScreensFormat)
{
    // Frame and view have the same sides here, so the whole canvas must come through with nothing
    // cut off or filled in.
    const ExtendedViewSides wide(16, 12, 8, 20);
    const QImage picture
        = composeDisplayLayers(prylcore::PresentationPacket(patternFrame(wide)), wide, false).picture;
    const auto bytes = patternBytes(wide.canvasWidth(), wide.canvasHeight(), 3);
    // QImage's comparison takes the pixel format into account, so matching colours in another
    // format still fail.
    EXPECT_EQ(picture,
        rgbxImage(bytes, wide.canvasWidth(), wide.canvasHeight()).convertToFormat(QImage::Format_RGB32));
}

TEST(DisplayLayers, AReusedCanvasIsWrittenWholeAndOneStillHeldIsLeftAlone)
{
    const ExtendedViewSides wide(16, 12, 8, 20);
    // Pattern everywhere, then a plain picture whose bands are black.
    const prylcore::PresentationPacket widened(patternFrame(wide));
    const prylcore::PresentationPacket plain(patternFrame(std::nullopt));
    // Composed without a canvas to reuse, this is the reference for both halves of the test.
    const QImage plainAlone = composeDisplayLayers(plain, wide, false).picture;

    QImage canvas = composeDisplayLayers(widened, wide, false).picture;
    // constBits() gives the address without detaching the image, so it can show later whether the
    // same memory was used.
    const uchar* pixels = canvas.constBits();
    // The move leaves the call with the only reference to the pixels, so it may write into them.
    // Pattern left over in the bands would make the result differ from plainAlone.
    const QImage reused = composeDisplayLayers(plain, wide, false, std::move(canvas)).picture;
    EXPECT_EQ(reused.constBits(), pixels);
    EXPECT_EQ(reused, plainAlone);

    const QImage held = composeDisplayLayers(widened, wide, false).picture;
    // copy() duplicates the pixels; a plain assignment would share them and change along with
    // `held`.
    const QImage heldBefore = held.copy();
    // Passing `held` by copy leaves a second reference to its pixels, so the new picture has to go
    // to other memory.
    const QImage composed = composeDisplayLayers(plain, wide, false, held).picture;
    EXPECT_NE(composed.constBits(), held.constBits());
    EXPECT_EQ(composed, plainAlone);
    EXPECT_EQ(held, heldBefore);
}

} // namespace
} // namespace quorhost::testing
