#pragma once

#include "PrylRegionalPolicy/RegionalHolding.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace prylregionalpolicy {

// What identifies one Pokémon wherever it sits: personality value, original trainer's id, name and
// language, individual values without the egg and ability bits, origin information, met location and a
// zero byte. The running game rebuilds the same 24 bytes from its box records.
using RegionalIdentityKey = std::array<std::uint8_t, 24>;

struct RegionalIdentityKeyHash {
    std::size_t operator()(const RegionalIdentityKey& key) const noexcept
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    }
};

// The Pokémon of a game at one moment (a save image or a memory capture): one record per occupied party
// and PC slot, each with its identity key, no two with the same key.
class RegionalNativeInventory {
public:
    static constexpr std::size_t boxRecordBytes = 80;
    static constexpr std::size_t partyRecordBytes = 100;
    static constexpr std::size_t partyBytes = RegionalHoldingLocation::partySlots * partyRecordBytes;
    static constexpr std::size_t pcBytes = RegionalHoldingLocation::pcSlots * boxRecordBytes;

    struct Record {
        std::array<std::uint8_t, boxRecordBytes> bytes; // the box record as read, still encrypted
        RegionalIdentityKey key;
        bool egg;
        bool operator==(const Record&) const = default;
    };

    // Reads the party area (six 100-byte party records), the party count as the game keeps it and the PC
    // area (420 box records, box by box). Throws RegionalManifestError::inventoryChanged for areas of
    // another size, a count outside 0 to 6, an empty slot below the count, a bad egg, a wrong checksum or a
    // species outside 1 to 411; ambiguousIdentity for two records with one identity key.
    RegionalNativeInventory(
        std::span<const std::uint8_t> party, int partyCount, std::span<const std::uint8_t> pc);

    const std::unordered_map<RegionalHoldingLocation, Record>& records() const { return m_records; }
    // SHA-256 over the sorted identity keys with their egg state: it changes when a Pokémon arrives,
    // leaves, hatches or is replaced, not when it moves between slots.
    std::string provenanceFingerprint() const;
    bool operator==(const RegionalNativeInventory&) const = default;

private:
    static std::optional<Record> record(std::span<const std::uint8_t> bytes, bool required);

    std::unordered_map<RegionalHoldingLocation, Record> m_records;
};

} // namespace prylregionalpolicy
