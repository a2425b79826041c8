#include "QuorHost/tests/ShownDisplay.hpp"

#include "PrylCore/tests/Snapshots.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QSGRendererInterface>

#include <algorithm>
#include <utility>

namespace quorhost::testing {
namespace {

using prylcore::FrameSnapshot;
using testsupport::waitUntil;

// A picture whose every pixel has a colour of its own, so that a pixel shown from the wrong place shows.
std::vector<std::uint8_t> patternPicture()
{
    std::vector<std::uint8_t> rgbx(FrameSnapshot::byteCount);
    for (int y = 0; y < FrameSnapshot::height; ++y)
        for (int x = 0; x < FrameSnapshot::width; ++x) {
            auto* pixel = rgbx.data() + (static_cast<std::size_t>(y) * FrameSnapshot::width + x) * 4;
            pixel[0] = static_cast<std::uint8_t>(x);
            pixel[1] = static_cast<std::uint8_t>(y + x / 2);
            pixel[2] = static_cast<std::uint8_t>(x * 3 + y * 5);
        }
    return rgbx;
}

// `picture` with a white block of a walking figure's size at (`x`, `y`).
std::vector<std::uint8_t> withFigure(std::vector<std::uint8_t> picture, int x, int y)
{
    for (int row = y; row < y + 32; ++row)
        for (int column = x; column < x + 16; ++column)
            std::fill_n(
                picture.begin() + (static_cast<std::ptrdiff_t>(row) * FrameSnapshot::width + column) * 4, 3,
                std::uint8_t { 255 });
    return picture;
}

// The player's display alone in a shown window, at a size that scales the picture by no whole number.
struct ShownPicture : ShownDisplay {
    ShownPicture()
        : ShownDisplay(QSize(517, 343))
    {
        player.displayFrames().setActive(true);
    }

    // Shows the picture as frame `sequence` and waits until the window presented it.
    bool show(std::uint64_t sequence, std::vector<std::uint8_t> rgbx)
    {
        const int swapped = framesSwapped;
        player.displayFrames().setPresentationPacket(
            prylcore::PresentationPacket(FrameSnapshot(1, sequence, static_cast<std::uint32_t>(sequence),
                std::move(rgbx), prylcoretests::blankSnapshot(), std::nullopt, std::nullopt, std::nullopt)));
        return waitUntil(
            [&] { return display.submission().sequence == sequence && framesSwapped > swapped; });
    }

    // The window's pixels over the picture that show none of the picture's pixels whose scaled squares they
    // touch. Where a square's edge cuts a window pixel either neighbour may show: a scaled copy drawn again
    // in part rounds there as the library's clipped drawing does, not always as its whole drawing does.
    int wrongPixels(const QImage& screen, const std::vector<std::uint8_t>& rgbx) const
    {
        const double scaleX = display.width() / FrameSnapshot::width;
        const double scaleY = display.height() / FrameSnapshot::height;
        const auto colour = [&](int x, int y) {
            const auto* pixel = rgbx.data() + (static_cast<std::size_t>(y) * FrameSnapshot::width + x) * 4;
            return qRgb(pixel[0], pixel[1], pixel[2]);
        };
        // The picture's pixels from the one under the window pixel's first edge to the one under its last.
        const auto touched = [](int at, double scale, int count) {
            return std::pair { std::min(static_cast<int>(at / scale), count - 1),
                std::min(static_cast<int>((at + 1) / scale - 1e-9), count - 1) };
        };
        int wrong = 0;
        for (int y = 0; y < static_cast<int>(display.height()); ++y) {
            const auto [top, bottom] = touched(y, scaleY, FrameSnapshot::height);
            for (int x = 0; x < static_cast<int>(display.width()); ++x) {
                const auto [left, right] = touched(x, scaleX, FrameSnapshot::width);
                const QRgb shown = screen.pixel(x, y);
                bool matches = false;
                for (int row = top; row <= bottom && !matches; ++row)
                    for (int column = left; column <= right && !matches; ++column)
                        matches = shown == colour(column, row);
                wrong += matches ? 0 : 1;
            }
        }
        return wrong;
    }
};

TEST(GameDisplayRepaint, EveryPictureShowsWholeWhenOnlyItsChangesAreDrawnAgain)
{
    ShownPicture shown;
    ASSERT_EQ(shown.window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software)
        << "This test looks at what the software renderer keeps on screen.";
    const auto background = patternPicture();
    ASSERT_TRUE(shown.show(1, background));
    ASSERT_EQ(shown.wrongPixels(shown.window.grabWindow(), background), 0);

    // A figure walking over the picture, a step at a time and then back where it started, and a picture
    // that changes nowhere.
    struct Step {
        const char* what;
        std::vector<std::uint8_t> picture;
    };
    const std::vector<Step> steps {
        { "a figure appears", withFigure(background, 100, 60) },
        { "it steps down", withFigure(background, 100, 66) },
        { "and back up, inside what was drawn again", withFigure(background, 100, 60) },
        { "and right, over the edge of what was drawn again", withFigure(background, 112, 66) },
        { "nothing moves", withFigure(background, 112, 66) },
        { "far away, past a quarter of the picture", withFigure(background, 2, 120) },
        { "and gone", background },
    };
    std::uint64_t sequence = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(shown.show(++sequence, step.picture));
        EXPECT_EQ(shown.wrongPixels(shown.window.grabWindow(), step.picture), 0);
    }
}

} // namespace
} // namespace quorhost::testing
