#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/text/MenuLayout.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The game text of one cartridge, and the games' character set. The static members need no reader and
// are safe from any thread; their tables are built once, on first use.
class GameTextReader {
public:
    // One page of decoded game text and the byte offset where it starts.
    struct Page {
        std::int64_t offset = 0;
        std::string text;

        bool operator==(const Page&) const = default;
    };

    // Byte to text (UTF-8) for the 248 bytes that have a character: 0x00 to 0xF6 and 0xFF.
    static const std::map<std::uint8_t, std::string>& charmap();
    // Game text up to its 0xFF as pages of plain text: a clear prompt (0xFB) starts a page, new line and
    // scroll prompt become line feeds, control codes and their arguments are skipped, each line is trimmed
    // of spaces and tabs and empty lines and pages are left out.
    static std::vector<Page> decodePages(std::span<const std::uint8_t> bytes);
    // The pages of `bytes` as one text, joined with line feeds: how a name or a ROM label reads.
    static std::string decodeText(std::span<const std::uint8_t> bytes);
    // The bytes of `text` (UTF-8), one per character, without terminator; none when a character has no
    // byte. The two-letter rows and the lone K never serve for encoding.
    static std::optional<std::vector<std::uint8_t>> encode(std::string_view text);
    // Whether `text` ends like a sentence or holds more than three words.
    static bool readsAsSentence(std::string_view text);

    // Keyed by layout key: "BPRE" and "BPGE" (FireRed and LeafGreen), "BPRE1" (FireRed 1.1), "BPEE".
    static const std::map<std::string, MenuLayout, std::less<>>& menuLayouts();
    // Whether the reader has a text layout under `key` ("BPRE", "BPGE", "BPRE1", "BPEE-expansion", "AXVE",
    // "BPEE").
    static bool hasTextLayout(std::string_view key);

    // A reader for an image whose menu layout is known (by game code, and "BPRE1" for FireRed 1.1), or none.
    static std::optional<GameTextReader> make(const prylcore::CartridgeImage& rom);

    std::optional<std::string> moveNameForDisplay(std::int64_t move) const;
    std::optional<std::string> itemNameForDisplay(std::int64_t item) const;

private:
    GameTextReader(std::shared_ptr<const std::vector<std::uint8_t>> image, const MenuLayout& layout);
    std::optional<std::string> name(std::uint32_t address, std::int64_t length) const;

    std::shared_ptr<const std::vector<std::uint8_t>> m_image;
    const MenuLayout* m_layout;
};

// `text` without spaces and tabs (and, with `lineBreaks`, line breaks) at either end.
std::string trimmedName(const std::string& text, bool lineBreaks);

} // namespace prylfeatures
