#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/trade/GameTradeEvolutionSession.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"
#include "TradeGameFixture.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <variant>
#include <vector>

namespace prylfeatures::tradetest {

// A cartridge image holding only what the trade-evolution session reads, for every species a trade
// evolution produces: its name, base stats, growth rate, experience table, level-up moves and their PP.
// The tables lie where the FireRed family or Emerald keeps them; each level-up list has its own room.
class EvolutionImage {
public:
    static constexpr int growthRate = 2;
    // Every target learns this move at level 1, and `levelFiveMove` at level 5.
    static constexpr std::uint16_t firstMove = 33;
    static constexpr std::uint16_t levelFiveMove = 93;
    static constexpr std::uint8_t movePP = 35;

    explicit EvolutionImage(const GameProfile& gameProfile)
        : profile(gameProfile)
        , tables(profile.sha1 == GameProfile::emerald().sha1 ? emerald : fireRedFamily)
        , bytes(tables.learnsets + 0x200 * 400, 0)
    {
        const auto& species = std::get<GameProfile::NameTable::FixedWidth>(profile.names.species.value);
        names = species.base - GameProfile::NameTable::romBase;
        for (std::uint32_t level = 0; level <= 100; ++level)
            put32(tables.experience + 404 * growthRate + 4 * level, level * level * level);
        put8(tables.movePP + 12 * firstMove, movePP);
        put8(tables.movePP + 12 * levelFiveMove, movePP);
        for (const int target : targets()) {
            name(target, { 0xBB, 0xBC, 0xBD, static_cast<std::uint8_t>(target), 0xFF, 0, 0, 0, 0, 0, 0 });
            const auto record = tables.baseStats + 28 * static_cast<std::uint32_t>(target);
            for (std::uint32_t stat = 0; stat < 6; ++stat)
                put8(record + stat, static_cast<std::uint8_t>(60 + 5 * stat));
            put8(record + 19, growthRate);
            learnset(target, { entry(1, firstMove), entry(5, levelFiveMove) });
        }
    }

    // The species the rule table evolves into.
    static std::set<int> targets()
    {
        std::set<int> species;
        for (const auto& rule : GameTradeEvolutionSession::canonical())
            species.insert(rule.target);
        return species;
    }

    static std::uint16_t entry(int level, std::uint16_t move)
    {
        return static_cast<std::uint16_t>(level << 9 | move);
    }
    // The species' level-up list: `entries`, then the end marker unless `terminated` is false.
    void learnset(int species, const std::vector<std::uint16_t>& entries, bool terminated = true)
    {
        const auto list = tables.learnsets + 0x200 * static_cast<std::uint32_t>(species);
        put32(tables.levelMoves + 4 * static_cast<std::uint32_t>(species),
            list + GameProfile::NameTable::romBase);
        for (std::size_t index = 0; index < entries.size(); ++index)
            put16(list + 2 * static_cast<std::uint32_t>(index), entries[index]);
        put16(
            list + 2 * static_cast<std::uint32_t>(entries.size()), terminated ? 0xFFFF : entry(1, firstMove));
    }
    void name(int species, const std::vector<std::uint8_t>& entry)
    {
        std::ranges::copy(entry, bytes.begin() + names + 11 * species);
    }
    void put8(std::uint32_t offset, std::uint8_t value) { bytes.at(offset) = value; }
    void put16(std::uint32_t offset, std::uint16_t value)
    {
        pryltrade::fixtures::put16(std::span(bytes).subspan(offset, 2), 0, value);
    }
    void put32(std::uint32_t offset, std::uint32_t value)
    {
        pryltrade::fixtures::put32(std::span(bytes).subspan(offset, 4), 0, value);
    }

    GameTradeEvolutionSession session() const { return GameTradeEvolutionSession(bytes, profile.sha1); }

    struct Tables {
        std::uint32_t baseStats;
        std::uint32_t experience;
        std::uint32_t levelMoves;
        std::uint32_t movePP;
        std::uint32_t learnsets;
    };
    static constexpr Tables fireRedFamily { 0x254784, 0x253AE4, 0x25D7B4, 0x250C08, 0x260000 };
    static constexpr Tables emerald { 0x3203CC, 0x31F72C, 0x32937C, 0x31C89C, 0x330000 };

    const GameProfile& profile;
    Tables tables;
    std::uint32_t names = 0;
    std::vector<std::uint8_t> bytes;
};

// The trade session of a profile whose cartridge also holds the evolution tables: besides what
// `sessionFor` names, it names every species a trade evolves from (0xC5 0xBB, then the species id) and
// into (as the image names it), and previews trade evolutions.
inline GameTradeSession evolvingSessionFor(const GameProfile& profile)
{
    auto evolution = EvolutionImage(profile).session();
    std::map<int, GameTradeSession::NameBytes> names { { tradedSpecies, tradedName }, { 151, mewName } };
    for (const auto& rule : GameTradeEvolutionSession::canonical())
        names[rule.source] = { 0xC5, 0xBB, static_cast<std::uint8_t>(rule.source), 0xFF, 0xFF, 0xFF, 0xFF,
            0xFF, 0xFF, 0xFF };
    for (const auto& [species, mechanics] : evolution.targets())
        names[species] = mechanics.nickname();
    return GameTradeSession(profile, std::move(names), {}, {}, std::move(evolution));
}

} // namespace prylfeatures::tradetest
