/*
 * Builds the two things a text reader works from: a cartridge image and the RAM of a running game.
 * TextCartridge starts as a blank ROM with a header, takes names and tables at bus addresses, and
 * make turns the result into a reader. TextMemory keeps its contents from one frame to the next,
 * so a test writes just what changes before it takes another. Text is stored in the game's
 * encoding with a closing 0xFF, and numbers low byte first.
 */
#pragma once

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/text/GameTextReader.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace prylfeatures {

using TextBytes = std::vector<std::uint8_t>;
inline constexpr std::uint32_t textCartridgeRomBase = 0x08000000;

inline TextBytes cartridgeText(std::string_view text)
{
    // A text the encoding cannot express makes value() throw, so a mistyped test string fails at
    // once.
    auto bytes = GameTextReader::encode(text).value();
    bytes.push_back(0xFF);
    return bytes;
}

// A cartridge image with a header and, when asked, the species and type names a reader checks.
struct TextCartridge {
    TextBytes bytes;

    TextCartridge(std::string_view code, std::uint8_t version, std::size_t size = 0x400000)
        : bytes(size, 0)
    {
        // The header's game code and version have fixed places, so the image needs at least 0xBD
        // bytes.
        std::ranges::copy(code, bytes.begin() + 0xAC);
        bytes[0xBC] = version;
    }

    void put(std::uint32_t address, const TextBytes& value)
    {
        // The first test keeps the subtraction from wrapping below the ROM base. A value may end
        // exactly at the image's end: in the default size, two bytes fit at 0x083FFFFE and three
        // throw.
        if (address < textCartridgeRomBase || address - textCartridgeRomBase + value.size() > bytes.size())
            throw std::out_of_range("the cartridge is too small for what the test puts at that address");
        std::ranges::copy(value, bytes.begin() + (address - textCartridgeRomBase));
    }

    void putWord(std::uint32_t address, std::uint32_t value)
    {
        put(address,
            { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                std::uint8_t(value >> 24) });
    }

    TextCartridge& withNames(std::string_view key)
    {
        // at throws for a key that has no menu layout; textReader asks first.
        const auto& menus = GameTextReader::menuLayouts().at(std::string(key));
        const char* species[] { "BULBASAUR", "IVYSAUR", "VENUSAUR" };
        // Names take 11 bytes each and are indexed by species number, so number 1 goes to offset
        // 11 and slot 0 stays zero.
        for (std::uint32_t number = 1; number <= 3; ++number)
            put(menus.speciesNames + 11 * number, cartridgeText(species[number - 1]));
        put(menus.typeNames, cartridgeText("NORMAL"));
        return *this;
    }

    // A table of name pointers at `table`: entries 13 to 24 the routes, the others "PLACE" up to `count`.
    void mapNames(std::uint32_t table, std::uint32_t names, int count)
    {
        // Strings stand 16 bytes apart: "PLACE" in slot 0 and route n in slot n. The longest,
        // "ROUTE 12", needs 9 bytes with its terminator.
        put(names, cartridgeText("PLACE"));
        for (int route = 1; route <= 12; ++route)
            put(names + 16 * std::uint32_t(route), cartridgeText("ROUTE " + std::to_string(route)));
        for (int entry = 0; entry < count; ++entry) {
            // Entry 13 gives route 1 and points to names + 16; entry 12 gives 0 and falls back to
            // "PLACE".
            const auto route = entry - 12;
            putWord(table + 4 * std::uint32_t(entry),
                route >= 1 && route <= 12 ? names + 16 * std::uint32_t(route) : names);
        }
    }

    // A reader and the lines it reported while it was being made.
    struct Made {
        std::unique_ptr<GameTextReader> reader;
        std::vector<std::string> lines;
    };

    Made make(std::string_view title = "Cartridge") const
    {
        Made made;
        made.reader = GameTextReader::make(prylcore::CartridgeImage(bytes), title,
            [&](const std::string& line) { made.lines.push_back(line); });
        return made;
    }
};

// A reader of a blank cartridge of `code`, with the names its menu layout checks when it has one.
inline std::unique_ptr<GameTextReader> textReader(std::string_view code)
{
    auto cartridge = TextCartridge(code, 0);
    if (GameTextReader::menuLayouts().contains(code))
        cartridge.withNames(code);
    return std::move(cartridge.make().reader);
}

// The game's EWRAM and IWRAM, written at bus addresses and taken as frames one after another.
struct TextMemory {
    TextBytes ewram = TextBytes(0x40000);
    TextBytes iwram = TextBytes(0x8000);
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;

    TextMemory& put(std::uint32_t address, const TextBytes& value)
    {
        // Addresses starting with 0x02 go to EWRAM and others to IWRAM, so 0x03000010 is IWRAM
        // offset 0x10. The caller keeps the value inside the region.
        auto& region = address >> 24 == 0x02 ? ewram : iwram;
        std::ranges::copy(value, region.begin() + (address & 0xFFFFFF));
        return *this;
    }

    TextMemory& putWord(std::uint32_t address, std::uint32_t value)
    {
        return put(address,
            { std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
                std::uint8_t(value >> 24) });
    }

    TextMemory& putHalf(std::uint32_t address, std::uint16_t value)
    {
        return put(address, { std::uint8_t(value), std::uint8_t(value >> 8) });
    }

    prylcore::FrameSnapshot frame()
    {
        // The sequence is raised before use, so the first frame is number 1 and later ones follow
        // in order. The picture is blank, as only memory matters here.
        return prylcore::FrameSnapshot(generation, ++sequence, 0,
            std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount),
            prylcore::MemorySnapshot(ewram, iwram, nullptr, {}), std::nullopt, std::nullopt, std::nullopt);
    }
};

} // namespace prylfeatures
