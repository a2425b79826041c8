#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/profiles/MenuLayoutNameTables.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// The names a cartridge shows for its moves and items, read from the image through the menu layout of its
// game code. Only what the trade and item sessions ask of a game text reader.
class GameTextReader {
public:
    // A reader for an image whose menu layout is known (by game code, and "BPRE1" for FireRed 1.1), or none.
    static std::optional<GameTextReader> make(const prylcore::CartridgeImage& rom);

    // Bytes in the game's character set up to the first 0xFF, as text; control bytes are left out.
    static std::string decode(std::span<const std::uint8_t> bytes);

    std::optional<std::string> moveNameForDisplay(std::int64_t move) const;
    std::optional<std::string> itemNameForDisplay(std::int64_t item) const;

private:
    GameTextReader(std::shared_ptr<const std::vector<std::uint8_t>> image, MenuLayoutNameTables layout);
    std::optional<std::string> name(std::uint32_t address, std::int64_t length) const;

    std::shared_ptr<const std::vector<std::uint8_t>> m_image;
    MenuLayoutNameTables m_layout;
};

// `text` without spaces and tabs (and, with `lineBreaks`, line breaks) at either end.
std::string trimmedName(const std::string& text, bool lineBreaks);

} // namespace prylfeatures
