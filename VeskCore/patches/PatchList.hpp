#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace veskcore {

// Thrown inside a load-time step at the first check that fails; the step then leaves the cartridge alone.
struct LoadStepRefusal { };

// The cartridge changes of a load-time step, collected before any is written. At most one entry per
// offset: asking again for an offset must ask for the same change.
class PatchList {
public:
    enum Kind : std::uint8_t {
        other = 0,
        species = 1,
    };
    struct Entry {
        std::uint32_t offset = 0;
        std::uint16_t value = 0;
        std::uint8_t width = 0; // 1 or 2 bytes, little-endian
        std::uint8_t kind = other;
    };

    explicit PatchList(std::uint64_t romSize)
        : romSize_(romSize)
    {
        entries_.reserve(2048);
    }

    // Adds an entry, or accepts one already there with the same width, value and kind.
    void add(std::uint32_t offset, std::uint8_t width, std::uint16_t value, Kind kind);
    // The ROM pointer 0x08000000 + target as two halves at offset and offset + 2.
    void addPointer(std::uint32_t offset, std::uint32_t target);
    const Entry* find(std::uint32_t offset) const;
    // Changes the value of an existing entry of that width and kind.
    void replace(std::uint32_t offset, std::uint8_t width, std::uint16_t value, Kind kind);

    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::uint64_t romSize_;
    std::vector<Entry> entries_;
    std::unordered_map<std::uint32_t, std::size_t> byOffset_;
};

} // namespace veskcore
