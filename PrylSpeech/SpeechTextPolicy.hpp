#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylspeech {

// The pure text rules of speech. Counts are user-perceived characters.
struct SpeechTextPolicy {
    SpeechTextPolicy() = delete;

    // Texts of up to 220 characters stay whole; longer ones are cut after ".", "!", "?" and "…" and
    // joined again up to 220 characters, so that the first clip comes quickly. Pieces without a letter
    // or digit are dropped.
    static std::vector<std::string> sentences(std::string_view text);
    // Seconds from the start of a fetch by which its audio should be arriving.
    static double firstAudioDeadline(std::string_view text, double speed);
    // 0.95 for a question (spoken a little slower), else 1.0.
    static double delivery(std::string_view text);
    // The last character once closing quotes, parentheses and spaces are stripped.
    static std::optional<std::string> ending(std::string_view text);
    static bool looksLikeAudio(std::span<const std::uint8_t> data, std::string_view contentType);

    static constexpr std::size_t maximumSentenceCharacters = 220;
};

} // namespace prylspeech
