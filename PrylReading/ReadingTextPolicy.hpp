#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylreading {

// How read-aloud compares recognised and game text and turns screen text into what the voice says. Pure
// functions over constant tables; callable from any thread. Texts are UTF-8.
struct ReadingTextPolicy {
    ReadingTextPolicy() = delete;

    // 1 - the edit distance of the normalized texts over the longer one's length: 1.0 when both are empty,
    // 0.0 when only one is.
    static double similarity(std::string_view a, std::string_view b);
    // The text lower-cased, keeping only its letters and numbers: the common matching key.
    static std::string normalized(std::string_view text);
    // The recognised `lines` that `previous` did not already hold, in order.
    static std::vector<std::string> linesNotAlreadyRead(
        const std::vector<std::string>& lines, const std::vector<std::string>& previous);
    // The share of the words of `text` longer than two characters that some word of `reference` backs.
    static double wordCoverage(std::string_view text, std::string_view reference);
    // Screen text without the button words at its start and repeated words; empty when at most one letter
    // is left.
    static std::string cleanedScreenText(std::string_view text);
    // How the voice says `word`, or none when it is said as written.
    static std::optional<std::string> expansion(std::string_view word);
    // `text` as the voice says it: abbreviations expanded, brand names spelled, shouted words calmed.
    static std::string spoken(std::string_view text);
};

} // namespace prylreading
