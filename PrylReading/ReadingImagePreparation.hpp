#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

#include <optional>

namespace prylreading {

// Pictures made ready for text recognition. Pure functions; callable from any thread.
struct ReadingImagePreparation {
    ReadingImagePreparation() = delete;

    // One grey value a pixel.
    static Luminance luminance(const ReadingImage& image);
    // The picture 4 times larger each way by repeating pixels, with the cursor arrow whose top-left is
    // `cursor` painted over in the colour beside it, so that it is not read as text; none when that size
    // does not fit.
    static std::optional<ReadingImage> upscaled(const ReadingImage& image, std::optional<Point> cursor);
};

} // namespace prylreading
