#pragma once

#include <cstdint>
#include <vector>

namespace prylcore {

// Throws CommandValidationError unless `byteCount` bytes at `address` form a non-empty span that lies
// wholly inside EWRAM or wholly inside IWRAM. Palette and ROM are never writable, and one span never
// crosses from one region into another.
void requireWorkRAMSpan(std::uint32_t address, std::int64_t byteCount);

// Bytes for one place in work RAM.
class RAMWrite {
public:
    // Throws CommandValidationError (emptyWrite, writeOutsideRAM).
    RAMWrite(std::uint32_t address, std::vector<std::uint8_t> bytes);

    std::uint32_t address() const { return m_address; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    bool operator==(const RAMWrite&) const = default;

private:
    std::uint32_t m_address;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace prylcore
