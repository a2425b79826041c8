#pragma once

#include "PrylCore/GBAMemoryRegion.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace prylcore {

class RecycledBuffers;

// Copies of the emulated EWRAM, IWRAM, ROM and palette of one moment, read by bus address. The ROM is
// the session's one copy, shared by every snapshot; the RAM arrays and the palette are captured once and
// shared, never changed, by the copies of that snapshot, so a frame and its successor's record of it cost
// one capture. Captures made for saves and input reservations leave the palette empty.
class MemorySnapshot {
public:
    // Throws SnapshotError (invalidRegionSize, romTooLarge). A null ROM is an empty one.
    MemorySnapshot(std::vector<std::uint8_t> ewram, std::vector<std::uint8_t> iwram,
        std::shared_ptr<const std::vector<std::uint8_t>> rom, std::vector<std::uint8_t> palette);
    // The same, whose RAM goes back to `recycle` once the last copy of this snapshot is gone.
    MemorySnapshot(std::vector<std::uint8_t> ewram, std::vector<std::uint8_t> iwram,
        std::shared_ptr<const std::vector<std::uint8_t>> rom, std::vector<std::uint8_t> palette,
        const std::shared_ptr<RecycledBuffers>& recycle);

    const std::vector<std::uint8_t>& ewram() const { return m_ram->ewram; }
    const std::vector<std::uint8_t>& iwram() const { return m_ram->iwram; }
    const std::vector<std::uint8_t>& rom() const { return *m_rom; }
    const std::shared_ptr<const std::vector<std::uint8_t>>& sharedROM() const { return m_rom; }
    const std::vector<std::uint8_t>& palette() const { return m_ram->palette; }

    // Little-endian, any alignment. Each throws SnapshotError (invalidReadLength, unmappedRead); a read is
    // served by one region only, up to the bytes actually captured there.
    std::uint8_t read8(std::uint32_t address) const;
    std::uint16_t read16(std::uint32_t address) const;
    std::uint32_t read32(std::uint32_t address) const;
    std::vector<std::uint8_t> readBytes(std::uint32_t address, std::int64_t byteCount) const;

    bool operator==(const MemorySnapshot& other) const;

private:
    const std::vector<std::uint8_t>& capturedBytes(GBAMemoryRegion region) const;
    std::span<const std::uint8_t> serve(std::uint32_t address, std::int64_t byteCount) const;

    struct Captured {
        std::vector<std::uint8_t> ewram;
        std::vector<std::uint8_t> iwram;
        std::vector<std::uint8_t> palette;
        bool operator==(const Captured&) const = default;
    };

    std::shared_ptr<const Captured> m_ram;
    std::shared_ptr<const std::vector<std::uint8_t>> m_rom;
};

} // namespace prylcore
