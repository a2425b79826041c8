#pragma once

#include "PrylRegionalPolicy/RegionalNativeAssociation.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <vector>

// Gen-3 box records built from their fields, and the party and PC areas of a game holding them.
namespace prylregionalpolicy::fixtures {

struct Mon {
    std::uint32_t personality = 0x0102'0304;
    std::uint32_t trainer = 0x1234'5678;
    std::uint16_t species = 25;
    std::uint32_t individualValues = 0x0ABC'DEF1;
    std::uint16_t origins = 0x4321;
    std::uint8_t metLocation = 0x55;
    std::uint8_t language = 2;
    std::uint8_t flags = 0b010; // species present
    std::array<std::uint8_t, 7> trainerName { 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0xFF, 0xFF };
};

// The encrypted 80-byte box record of `mon`, its checksum set.
std::array<std::uint8_t, 80> boxRecord(const Mon& mon);

struct GameAreas {
    std::vector<std::uint8_t> party = std::vector<std::uint8_t>(RegionalNativeInventory::partyBytes);
    int partyCount = 0;
    std::vector<std::uint8_t> pc = std::vector<std::uint8_t>(RegionalNativeInventory::pcBytes);

    // Puts the record in the slot; a party slot also counts up the party.
    void place(const RegionalHoldingLocation& location, const std::array<std::uint8_t, 80>& record);
    RegionalNativeInventory inventory() const;
};

// The holdings of a reply naming exactly the records of `areas`, in reply order: the n-th has instance id n
// and epoch n, and travels unless its location text is in `stayHome`.
nlohmann::json holdingsOf(const GameAreas& areas, const std::vector<std::string>& stayHome = {});
// A manifest of exactly those holdings.
RegionalManifest manifestOf(const GameAreas& areas, const std::vector<std::string>& stayHome = {});

} // namespace prylregionalpolicy::fixtures
