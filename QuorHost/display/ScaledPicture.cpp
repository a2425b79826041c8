/*
 * Nearest scaling works out the source column of each target column once, then fills the target
 * row by row, converting pixels only when the source row changes.
 */
#include "QuorHost/display/ScaledPicture.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quorhost {

namespace {

// The source index under the centre of target pixel `index` of `targetCount`.
int sourceIndex(int index, int targetCount, int sourceCount)
{
    // The centre (index + 0.5) is doubled to stay in integers: from 240 to 720, target index 2
    // gives 5 * 240 / 1440 = 0 and index 3 gives 7 * 240 / 1440 = 1. The 64-bit product avoids
    // overflow.
    return std::min(sourceCount - 1,
        static_cast<int>(
            (2 * std::int64_t { index } + 1) * sourceCount / (2 * std::int64_t { targetCount })));
}

} // namespace

void scalePicture(const QImage& source, QImage& target)
{
    const int width = target.width();
    const int height = target.height();
    if (source.isNull() || width <= 0 || height <= 0)
        return;
    std::vector<int> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        columns[static_cast<std::size_t>(x)] = sourceIndex(x, width, source.width()) * 4;
    uchar* bits = target.bits();
    const auto rowBytes = static_cast<std::size_t>(target.bytesPerLine());
    int previous = -1;
    for (int y = 0; y < height; ++y) {
        auto* to = reinterpret_cast<std::uint32_t*>(bits + y * rowBytes);
        const int row = sourceIndex(y, height, source.height());
        // previous starts at -1, so row 0 is always converted and y - 1 never falls before the
        // buffer.
        if (row == previous) {
            std::memcpy(to, bits + (y - 1) * rowBytes, static_cast<std::size_t>(width) * 4);
            continue;
        }
        previous = row;
        const uchar* from = source.constScanLine(row);
        for (int x = 0; x < width; ++x) {
            const uchar* pixel = from + columns[static_cast<std::size_t>(x)];
            // The source bytes are red, green, blue and one ignored: 0x10, 0x20, 0x30 become
            // 0xFF102030.
            to[x]
                = 0xFF000000u | std::uint32_t { pixel[0] } << 16 | std::uint32_t { pixel[1] } << 8 | pixel[2];
        }
    }
}

} // namespace quorhost
