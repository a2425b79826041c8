#pragma once

#include "PrylFeatures/text/GameTextReader.hpp"
#include "PrylFeatures/trade/GameAdminSession.hpp"
#include "PrylTrade/SpeciesNameEncoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures::tradetest {

// A name in the game's text encoding, ended.
inline std::vector<std::uint8_t> encoded(std::string_view text)
{
    auto bytes = pryltrade::SpeciesNameEncoding::encode(text).value();
    bytes.push_back(0xFF);
    return bytes;
}

// A cartridge image holding the tables the operator's catalogue reads, where FireRed, Liquid Crystal or
// Emerald keeps them: 386 species numbered as their national numbers, each named, with base stats, a growth
// rate and a one-move level-up list, and a few items of every ROM pocket.
class CatalogImage {
public:
    struct Tables {
        std::uint32_t national, baseStats, experience, levelMoves, moves, items;
    };
    static constexpr Tables fireRedFamily { 0x251FEE, 0x254784, 0x253AE4, 0x25D7B4, 0x250C04, 0x3DB028 };
    static constexpr Tables emerald { 0x31DC82, 0x3203CC, 0x31F72C, 0x32937C, 0x31C898, 0x5839A0 };
    static constexpr std::uint32_t lists = 0x200000;
    static constexpr std::uint16_t move = 33;

    explicit CatalogImage(const GameProfile& gameProfile)
        : profile(gameProfile)
        , tables(profile.sha1 == GameProfile::emerald().sha1 ? emerald : fireRedFamily)
    {
        const bool liquidCrystal = profile.sha1 == GameProfile::liquidCrystal().sha1;
        if (liquidCrystal)
            tables.items = 0x9990AC;
        bytes.assign(liquidCrystal ? 0x9A0000 : tables.items + 0x5000, 0);
        std::ranges::copy(
            std::string_view(tables.national == emerald.national ? "BPEE" : "BPRE"), &bytes[0xAC]);
        if (liquidCrystal)
            std::ranges::copy(std::array<std::uint8_t, 4> { 0xAC, 0x90, 0x99, 0x08 }, &bytes[0x9A8D8]);
        for (std::uint32_t rate = 0; rate < 6; ++rate)
            for (std::uint32_t level = 0; level <= 100; ++level)
                put(tables.experience + 404 * rate + 4 * level, level * level * level + rate, 4);
        put(tables.moves + 12 * move + 4, 35, 1);
        learnset(0, { entry(1, move) });
        const auto names = std::get<GameProfile::NameTable::FixedWidth>(profile.names.species.value).base
            - GameProfile::NameTable::romBase;
        for (std::uint32_t species = 1; species <= 411; ++species) {
            put(tables.national + 2 * (species - 1), species <= 386 ? species : 0, 2);
            const auto record = tables.baseStats + 28 * species;
            for (std::uint32_t stat = 0; stat < 6; ++stat)
                put(record + stat, 40 + stat, 1);
            put(record + 18, 70, 1);
            put(record + 19, species % 6, 1);
            put(record + 23, species % 2, 1);
            put(tables.levelMoves + 4 * species, GameProfile::NameTable::romBase + lists, 4);
            std::ranges::copy(encoded("Mon" + std::to_string(species)), &bytes[names + 11 * species]);
        }
        // What the game text reader checks before it reads a cartridge: the first species and type names.
        const char* firstSpecies[] { "BULBASAUR", "IVYSAUR", "VENUSAUR" };
        for (std::uint32_t species = 1; species <= 3; ++species)
            std::ranges::copy(encoded(firstSpecies[species - 1]), &bytes[names + 11 * species]);
        const auto& menus
            = GameTextReader::menuLayouts().at(tables.national == emerald.national ? "BPEE" : "BPRE");
        std::ranges::copy(encoded("NORMAL"), &bytes[menus.typeNames - GameProfile::NameTable::romBase]);
    }

    static std::uint16_t entry(int level, std::uint16_t learned)
    {
        return static_cast<std::uint16_t>(level << 9 | learned);
    }
    // Level-up list number `list`, for the species pointed at it.
    void learnset(std::uint32_t list, const std::vector<std::uint16_t>& entries)
    {
        const auto at = lists + 0x400 * list;
        for (std::size_t i = 0; i < entries.size(); ++i)
            put(at + 2 * static_cast<std::uint32_t>(i), entries[i], 2);
        put(at + 2 * static_cast<std::uint32_t>(entries.size()), 0xFFFF, 2);
    }
    void pointLearnset(std::uint32_t species, std::uint32_t list)
    {
        put(tables.levelMoves + 4 * species, GameProfile::NameTable::romBase + lists + 0x400 * list, 4);
    }
    // Item `id`'s record: its name, its own id and its ROM pocket.
    void item(std::uint32_t id, std::string_view name, std::uint32_t ownId, std::uint8_t pocket)
    {
        const auto record = tables.items + 44 * id;
        std::ranges::copy(encoded(name), &bytes[record]);
        put(record + 14, ownId, 2);
        put(record + 26, pocket, 1);
    }
    void put(std::uint32_t offset, std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            bytes.at(offset + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
    GameAdminSession session() const { return GameAdminSession(bytes, profile); }

    const GameProfile& profile;
    Tables tables;
    std::vector<std::uint8_t> bytes;
};

} // namespace prylfeatures::tradetest
