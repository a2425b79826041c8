/*
 * Checks enlarging, cursor removal and grey conversion on small generated pictures. Expected
 * pixels are worked out from the source picture with at() and opaque() instead of being stored, so
 * a failure names the place that differs.
 */
#include "PrylReading/ReadingImagePreparation.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace prylreading;

using Colour = std::array<std::uint8_t, 4>;

// A picture whose every pixel has its own colour, so that a moved or copied pixel shows.
ReadingImage patterned(int width, int height)
{
    // The fourth byte is 9 so that a result which merely copied it, instead of setting it to 255,
    // fails against opaque().
    std::vector<std::uint8_t> rgbx;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgbx.insert(rgbx.end(), { std::uint8_t(x), std::uint8_t(y), std::uint8_t(x * 7 + y), 9 });
    return ReadingImage(width, height, std::move(rgbx));
}

Colour at(const ReadingImage& image, int x, int y)
{
    const auto index = (std::size_t(y) * std::size_t(image.width()) + std::size_t(x)) * 4;
    const auto& rgbx = image.rgbx();
    return { rgbx[index], rgbx[index + 1], rgbx[index + 2], rgbx[index + 3] };
}

Colour opaque(Colour colour)
{
    colour[3] = 255;
    return colour;
}

TEST(ReadingImagePreparationTest, EnlargesFourTimesByRepeatingPixels)
{
    const auto image = patterned(240, 160);
    const auto large = ReadingImagePreparation::upscaled(image, std::nullopt);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 960);
    EXPECT_EQ(large->height(), 640);
    // Covers both ends of a 4 by 4 block, both picture corners and a point inside: (3, 3) still
    // comes from source pixel (0, 0), (4, 0) from (1, 0) and (517, 222) from (129, 55).
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 3, 3 }, { 4, 0 }, { 959, 639 }, { 517, 222 } })
        EXPECT_EQ(at(*large, x, y), opaque(at(image, x / 4, y / 4))) << x << "," << y;
}

TEST(ReadingImagePreparationTest, PaintsTheCursorOverWithTheColourLeftOfIt)
{
    struct Case {
        Point cursor;
        int fillX;
        int fillY;
    };
    // The fill is taken three pixels left of the cursor and four below its top. For x = 1 that
    // gives -2, hence 0. In the last row the painted area would pass the right and bottom edges.
    for (const auto& [cursor, fillX, fillY] : {
             Case { { 20, 100 }, 17, 104 },
             Case { { 1, 100 }, 0, 104 }, // clamped to the picture
             Case { { 236, 155 }, 233, 159 },
         }) {
        const auto image = patterned(240, 160);
        const auto large = ReadingImagePreparation::upscaled(image, cursor);
        ASSERT_TRUE(large);
        const auto fill = opaque(at(image, fillX, fillY));
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x) {
                // Eight columns by eleven rows: a cursor at (20, 100) covers x 19 to 26 and y 99
                // to 109.
                const bool erased
                    = x >= cursor.x - 1 && x < cursor.x + 7 && y >= cursor.y - 1 && y < cursor.y + 10;
                ASSERT_EQ(at(*large, x * 4 + 3, y * 4 + 3), erased ? fill : opaque(at(image, x, y)))
                    << "cursor " << cursor.x << "," << cursor.y << " pixel " << x << "," << y;
            }
    }
}

TEST(ReadingImagePreparationTest, LuminanceWeighsGreenMostAndBlueLeast)
{
    // White, red, green and blue. The results fit the usual weights 0.299, 0.587 and 0.114: green
    // gives 149.7, rounded to 150. The fourth byte, 0 here, has no effect.
    const ReadingImage image(4, 1, { 255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0 });
    const auto grey = ReadingImagePreparation::luminance(image);
    EXPECT_EQ(grey.pixels(), (std::vector<std::uint8_t> { 255, 76, 150, 29 }));
}

} // namespace
