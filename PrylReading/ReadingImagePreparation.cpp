/*
 * Turns a picture with four bytes per pixel into greyscale, or into a copy four times as wide and
 * high with the arrow optionally painted out. Neither changes the image passed in, and the fourth
 * byte of a pixel plays no part in the results.
 */
#include "PrylReading/ReadingImagePreparation.hpp"

#include <algorithm>
#include <climits>

namespace prylreading {
namespace {

constexpr int scale = 4;

// Paints the box one pixel around the 5 by 9 arrow and two to its right with the colour two pixels left
// of the box, at the arrow's middle.
void eraseCursor(std::vector<std::uint8_t>& rgbx, int width, int height, Point cursor)
{
    const auto pixel
        = [&](int x, int y) { return std::size_t(y) * std::size_t(width) * 4 + std::size_t(x) * 4; };
    // For a cursor at (10, 20) the colour comes from (7, 24), and columns 9 to 16 of rows 19 to 29
    // are painted. Clamping keeps a cursor near the edge inside the buffer.
    const int fillX = std::clamp(int(cursor.x - 3), 0, width - 1);
    const int fillY = std::clamp(int(cursor.y + 4.5), 0, height - 1);
    const auto fill = pixel(fillX, fillY);
    const std::uint8_t colour[3] { rgbx[fill], rgbx[fill + 1], rgbx[fill + 2] };
    for (int y = std::max(0, int(cursor.y - 1)); y < std::min(height, int(cursor.y + 10)); ++y)
        for (int x = std::max(0, int(cursor.x - 1)); x < std::min(width, int(cursor.x + 7)); ++x)
            std::copy_n(colour, 3, rgbx.begin() + std::ptrdiff_t(pixel(x, y)));
}

} // namespace

// Adding 500 rounds to the nearest value: pure red gives (76245 + 500) / 1000 = 76, and white
// stays 255.
Luminance ReadingImagePreparation::luminance(const ReadingImage& image)
{
    const auto& rgbx = image.rgbx();
    std::vector<std::uint8_t> grey(rgbx.size() / 4);
    // The ITU-R BT.601 weights, in thousandths.
    for (std::size_t index = 0; index < grey.size(); ++index)
        grey[index] = std::uint8_t(
            (299 * rgbx[index * 4] + 587 * rgbx[index * 4 + 1] + 114 * rgbx[index * 4 + 2] + 500) / 1000);
    return Luminance(std::move(grey), image.width(), image.height());
}

std::optional<ReadingImage> ReadingImagePreparation::upscaled(
    const ReadingImage& image, std::optional<Point> cursor)
{
    const int width = image.width();
    const int height = image.height();
    // Dividing INT_MAX tests each side without overflowing int, and the byte count then fits 64
    // bits.
    if (width > INT_MAX / scale || height > INT_MAX / scale
        || std::uint64_t(width) * scale * std::uint64_t(height) * scale * 4 > std::uint64_t(PTRDIFF_MAX))
        return std::nullopt;
    auto source = image.rgbx();
    if (cursor)
        eraseCursor(source, width, height, *cursor);
    const int largeWidth = width * scale;
    // Each fourth byte keeps this 255, as only three are copied.
    std::vector<std::uint8_t> large(std::size_t(largeWidth) * std::size_t(height) * scale * 4, 255);
    for (int y = 0; y < height * scale; ++y)
        for (int x = 0; x < largeWidth; ++x) {
            // At width 240, large pixel (7, 9) takes source pixel (1, 2): byte 1924 goes to byte
            // 34588.
            const auto from = (std::size_t(y / scale) * std::size_t(width) + std::size_t(x / scale)) * 4;
            const auto to = (std::size_t(y) * std::size_t(largeWidth) + std::size_t(x)) * 4;
            std::copy_n(source.begin() + std::ptrdiff_t(from), 3, large.begin() + std::ptrdiff_t(to));
        }
    return ReadingImage(largeWidth, height * scale, std::move(large));
}

} // namespace prylreading
