#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/WorldRAMReader.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace worldtest {

using prylfeatures::GameProfile;

// The handheld's work, internal and palette RAM of one synthetic frame, written by bus address.
class WorldMemory {
public:
    WorldMemory();

    void put8(std::uint32_t address, std::uint8_t value);
    void put16(std::uint32_t address, std::uint16_t value);
    void put32(std::uint32_t address, std::uint32_t value);
    void putBytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
    std::uint8_t get8(std::uint32_t address) const;

    // With the cartridge image `rom` when one is given; without palette memory, as saves capture it, when
    // `withPalette` is false.
    prylcore::MemorySnapshot snapshot(
        std::shared_ptr<const std::vector<std::uint8_t>> rom = nullptr, bool withPalette = true) const;
    // A reader over this memory as it is when a read is made.
    prylfeatures::WorldRAMReader reader() const;
    prylfeatures::WorldRAMReader::Read read() const;

private:
    std::uint8_t& at(std::uint32_t address);

    std::vector<std::uint8_t> m_ewram;
    std::vector<std::uint8_t> m_iwram;
    std::vector<std::uint8_t> m_palette;
};

// Where a scene puts the player, in the units the game keeps them.
struct Standing {
    std::int64_t mapGroup = 3;
    std::int64_t mapNum = 1;
    // Map coordinates; the object event holds them plus 7.
    std::int64_t x = 10;
    std::int64_t y = 12;
    std::int64_t facing = 4;
    std::uint8_t objectEventId = 0;
    std::uint8_t spriteId = 5;
    std::uint8_t spritePriority = 1;
    std::array<std::uint8_t, 4> trainerId { 0x3A, 0x12, 0x00, 0xFF };
};

// Memory laid out as a profile's game keeps it: save blocks where the profile finds them, the player
// standing idle on the overworld, nothing in battle, no fade, no tasks.
class WorldScene {
public:
    explicit WorldScene(const GameProfile& profile, Standing standing = {});

    const GameProfile& profile() const { return m_profile; }
    WorldMemory& memory() { return m_memory; }
    std::uint32_t saveBlock1() const;
    std::uint32_t saveBlock2() const;
    std::uint32_t playerObjectEvent() const;

    void stand(const Standing& standing);
    void setTrainerName(std::span<const std::uint8_t> name);
    // Writes a 100-byte record into party slot `slot` and sets the party count to `count`.
    void setPartyRecord(int slot, std::span<const std::uint8_t> record);
    void setPartyCount(std::uint8_t count);
    void setOverworld(bool overworld);

private:
    GameProfile m_profile;
    WorldMemory m_memory;
    Standing m_standing;
};

// A plain (unencrypted, order "GAEM") party record of the given values.
std::vector<std::uint8_t> plainPartyRecord(std::uint16_t species, std::uint8_t level, std::uint16_t item,
    std::vector<std::uint16_t> moves, std::array<std::uint16_t, 6> stats, std::uint32_t personality,
    std::uint32_t trainerId);

// `plain` as the profile's game stores it: encrypted and ordered by personality, with its checksum.
std::vector<std::uint8_t> storedPartyRecord(
    const GameProfile& profile, const std::vector<std::uint8_t>& plain);

} // namespace worldtest
