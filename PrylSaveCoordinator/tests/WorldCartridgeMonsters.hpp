#pragma once

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace prylsavecoordinator::fixtures {

// A record of `species` that goes by its species' name in the world cartridge, as a trade delivers it; one
// of a species the cartridge has no name for keeps its fixture record's name.
inline pryltrade::PartyMon worldMonster(std::uint16_t species)
{
    auto bytes = monster(species).bytes();
    if (const auto name = worldprofile::tradeSession().speciesNameBytes(species))
        std::copy_n(name->begin(), 10, bytes.begin() + 8);
    return pryltrade::PartyMon(bytes, worldprofile::romSHA1());
}

// The first `count` world cartridge party records laid end to end.
inline std::vector<pryltrade::PartyMon> worldRecords(std::span<const std::uint8_t> records, std::size_t count)
{
    std::vector<pryltrade::PartyMon> party;
    for (std::size_t slot = 0; slot < count && slot < 6; ++slot)
        party.emplace_back(records.subspan(slot * 100, 100), worldprofile::romSHA1());
    return party;
}

// The species of `count` world cartridge party records laid end to end, slot by slot.
inline std::vector<std::int64_t> worldSpecies(std::span<const std::uint8_t> records, std::size_t count)
{
    std::vector<std::int64_t> species;
    for (const auto& record : worldRecords(records, count))
        species.push_back(record.species());
    return species;
}

// The party in the world cartridge's battery save `store` holds, as its game reads it.
inline std::vector<pryltrade::PartyMon> storedWorldParty(prylruntime::BatterySaveStore& store)
{
    const auto stored = store.load(worldprofile::romSHA1());
    if (!stored)
        return {};
    const auto image = worldprofile::saveProfile().validate(stored->image.bytes());
    const prylruntime::FireRedSavedParty party(image, image.lineage);
    return worldRecords(party.bytes(), party.countByte());
}

// The species of the party in the world cartridge's battery save `store` holds, as its game reads them.
inline std::vector<std::int64_t> storedWorldSpecies(prylruntime::BatterySaveStore& store)
{
    std::vector<std::int64_t> species;
    for (const auto& record : storedWorldParty(store))
        species.push_back(record.species());
    return species;
}

// The species of the party a running world cartridge holds in `memory`.
inline std::vector<std::int64_t> playingWorldSpecies(const prylcore::MemorySnapshot& memory)
{
    namespace game = veskcore::worldcartridge;
    return worldSpecies(memory.readBytes(game::party, 600), memory.read8(game::partyCount));
}

} // namespace prylsavecoordinator::fixtures
