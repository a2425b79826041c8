// Bounded reads of the game's memory as captured at the last frame end (work RAM and internal RAM
// copies) and of the loaded ROM. Used by the extended view on the emulator thread; allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace veskcore {

class GameMemory {
public:
    static constexpr uint32_t ewramBase = 0x02000000;
    static constexpr uint32_t ewramSize = 0x40000;
    static constexpr uint32_t iwramBase = 0x03000000;
    static constexpr uint32_t iwramSize = 0x8000;
    static constexpr uint32_t romBase = 0x08000000;
    static constexpr uint32_t largestRecord = 32u << 20;

    GameMemory(const uint8_t* ewram, const uint8_t* iwram, const uint8_t* rom, size_t romSize)
        : ewram_(ewram)
        , iwram_(iwram)
        , rom_(rom)
        , romSize_(romSize)
    {
    }

    // The record's bytes, or null when the read is refused: address 0, misaligned for its element size,
    // longer than 32 MiB, or not wholly inside work RAM, internal RAM or the ROM.
    const uint8_t* record(uint32_t address, uint32_t size, uint32_t alignment = 1) const
    {
        if (address == 0 || (alignment > 1 && address % alignment != 0) || size > largestRecord) {
            return nullptr;
        }
        if (const uint8_t* bytes = within(address, size, ewram_, ewramBase, ewramSize)) {
            return bytes;
        }
        if (const uint8_t* bytes = within(address, size, iwram_, iwramBase, iwramSize)) {
            return bytes;
        }
        return within(address, size, rom_, romBase, romSize_);
    }

    template <typename T> std::optional<T> read(uint32_t address) const
    {
        const uint8_t* bytes = record(address, sizeof(T), sizeof(T));
        if (!bytes) {
            return std::nullopt;
        }
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

private:
    static const uint8_t* within(
        uint32_t address, uint32_t size, const uint8_t* area, uint32_t base, uint64_t length)
    {
        if (!area || address < base) {
            return nullptr;
        }
        const uint64_t offset = address - base;
        return offset + size <= length ? area + offset : nullptr;
    }

    const uint8_t* ewram_;
    const uint8_t* iwram_;
    const uint8_t* rom_;
    size_t romSize_;
};

// Little-endian field reads inside a record already checked by GameMemory::record.
template <typename T> T field(const uint8_t* record, size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

} // namespace veskcore
