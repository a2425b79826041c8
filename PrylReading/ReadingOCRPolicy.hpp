#pragma once

#include "PrylReading/ReadingInterfaces.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylreading {

// One piece of text the recogniser found.
struct RecognizedTextCandidate {
    std::string string;
    float confidence = 0; // 0...1
    // Normalised to 0...1 on both axes, origin at the bottom left, y upward.
    Rect boundingBox;
};

// Turns what text recognition found on one game picture into a reading: which lines are fixed screen text
// and which line the menu cursor points at. Finds that cursor, a small right-pointing arrow, and measures
// how much the picture changed. Pure functions over constant tables; callable from any thread.
struct ReadingOCRPolicy {
    ReadingOCRPolicy() = delete;

    // Game words the recogniser is told to expect.
    static const std::array<std::string_view, 63> vocabulary;

    // The candidates as lines in native pixels, without cursor glyphs and noise words, rows top to
    // bottom and left to right within a row.
    static std::vector<TextLine> lines(
        const std::vector<RecognizedTextCandidate>& candidates, double nativeWidth, double nativeHeight);
    static bool looksLikeAWord(std::string_view word);
    // Whether the character (one grapheme) may be the menu cursor as the recogniser read it.
    static bool isArrowLike(std::string_view character);
    // The top-left pixel of the menu cursor arrow, when one is on the picture.
    static std::optional<Point> findCursor(const Luminance& luminance);
    // The share of samples that differ by more than 32; 1.0 when `a` is empty or the lengths differ.
    static double changedFraction(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
    static ScreenReading reading(const std::vector<TextLine>& lines, std::optional<Point> cursor);
};

} // namespace prylreading
