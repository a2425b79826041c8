#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace prylfeatures {

using WorldBytes = std::vector<std::uint8_t>;

// Bounded reads of one frame's memory: work RAM and internal RAM, and palette RAM through its own call.
// Every refused or short read is "nothing"; nothing here throws.
class WorldRAMReader {
public:
    // Gives the bytes at a bus address, or nothing.
    using Read = std::function<std::optional<WorldBytes>(std::uint32_t address, std::int64_t size)>;

    static constexpr std::uint32_t ewramStart = 0x02000000;
    static constexpr std::uint32_t ewramEnd = 0x02040000;
    static constexpr std::uint32_t iwramStart = 0x03000000;
    static constexpr std::uint32_t iwramEnd = 0x03008000;
    static constexpr std::uint32_t paletteStart = 0x05000000;
    static constexpr std::uint32_t paletteEnd = 0x05000400;
    static constexpr std::int64_t paletteBytes = 32; // one palette: 16 colours of 2 bytes

    // A reader of nothing.
    WorldRAMReader();
    explicit WorldRAMReader(Read read);
    // The read operation of a memory snapshot, its errors turned into nothing; the snapshot must outlive it.
    static Read snapshotRead(const prylcore::MemorySnapshot& memory);
    static WorldRAMReader over(const prylcore::MemorySnapshot& memory)
    {
        return WorldRAMReader(snapshotRead(memory));
    }

    static bool canRead(std::uint32_t address, std::int64_t size);

    std::optional<WorldBytes> read(std::uint32_t address, std::int64_t size) const;
    std::optional<WorldBytes> readPalette(std::uint32_t address, std::int64_t size) const;
    // Overwrites the first `size` bytes of `destination` in place.
    bool copy(std::uint32_t address, std::int64_t size, WorldBytes& destination) const;
    std::optional<std::uint8_t> byte(std::uint32_t address) const;
    std::optional<std::uint32_t> word(std::uint32_t address) const;
    // The block's address: read from its pointer (a failed read counting as 0), or its fixed address.
    std::optional<std::uint32_t> saveBlock(const GameProfile::BlockLocation& location) const;

private:
    Read m_read;
};

// Little-endian values inside bytes already read; 0 for a negative offset or one running past the end.
std::uint8_t u8(const WorldBytes& bytes, std::int64_t offset);
std::uint16_t u16(const WorldBytes& bytes, std::int64_t offset);
std::uint32_t u32(const WorldBytes& bytes, std::int64_t offset);
std::int64_t s8(const WorldBytes& bytes, std::int64_t offset);
std::int64_t s16(const WorldBytes& bytes, std::int64_t offset);
std::int64_t s32(const WorldBytes& bytes, std::int64_t offset);

} // namespace prylfeatures
