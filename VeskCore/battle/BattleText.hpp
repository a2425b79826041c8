#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace veskcore::battle {

// The packet's display names as the battle text shows them: 49 bytes each, in the games' character
// encoding, at most 24 glyphs of the allowed set before their 0xFF.
inline constexpr std::size_t displayNameBytes = 49;
inline constexpr std::size_t displayNamesOffset = 1238;
// Every text the presentation builds, and the cartridge space it writes them to, ends within these bytes.
inline constexpr std::size_t displayCapacity = 1024;

// The name's length in bytes before its 0xFF; a name outside the rules fails its battle check.
std::size_t displayNameSize(const std::uint8_t* name);

// A text in the games' encoding being built: `size` bytes, and room for the 0xFF that ends it.
struct DisplayText {
    std::array<std::uint8_t, displayCapacity> bytes {};
    std::size_t size = 0;

    // Fails the battle check `line` when the bytes and the final 0xFF would not fit.
    void append(const std::uint8_t* from, std::size_t count, int line, const char* check);
    void end() { bytes[size] = 0xFF; }
};

// The message box's width and the pixel widths of the games' two fonts, indexed by glyph byte (0xF9 n at
// 0x100 + n).
struct TextFonts {
    std::uint32_t textWidth = 0;
    std::function<std::uint8_t(std::uint32_t glyph)> message;
    std::function<std::uint8_t(std::uint32_t glyph)> small;
};

// Bytes of the token at `text`, with `remaining` bytes left in the text.
std::size_t textTokenSize(const std::uint8_t* text, std::size_t remaining);
// ASCII letters, '.' and the newline in the games' encoding; every other character becomes the blank.
std::size_t asciiText(std::uint8_t* out, const char* text);
// The `size` bytes of `text` (followed by its 0xFF) word-wrapped into the message box, in the small font when
// a line would not fit in the message font; ended by 0xFF.
DisplayText wrappedText(const std::uint8_t* text, std::size_t size, const TextFonts& fonts);
// "Waiting on " the opponent's display name "\nto continue.", ended by 0xFF, before wrapping.
DisplayText waitingMessage(const std::uint8_t* opponentName);

} // namespace veskcore::battle
