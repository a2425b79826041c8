/*
 * Backs scripted games with two zero-filled byte arrays, one per work RAM region. Each write ends
 * in at(), which drops the cached snapshot, and each read in byteAt(), which picks the array by
 * address and throws out_of_range outside both. snapshot() rebuilds its copy only after a write.
 */
#pragma once

#include "PrylCore/GBAMemoryRegion.hpp"
#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace prylfeatures::savedrivertest {

// Work RAM of a game as the tests script it, written by bus address and captured as a snapshot.
class ScriptedGameMemory {
public:
    ScriptedGameMemory()
        : m_ewram(static_cast<std::size_t>(prylcore::maximumByteCount(prylcore::GBAMemoryRegion::ewram)))
        , m_iwram(static_cast<std::size_t>(prylcore::maximumByteCount(prylcore::GBAMemoryRegion::iwram)))
    {
    }

    void bytes(std::uint32_t address, const std::vector<std::uint8_t>& values)
    {
        for (std::size_t i = 0; i < values.size(); ++i)
            at(address + static_cast<std::uint32_t>(i)) = values[i];
    }
    void byte(std::uint32_t address, std::uint8_t value) { at(address) = value; }
    void half(std::uint32_t address, std::uint16_t value)
    {
        // Little-endian, low byte first: 0x1234 is stored as 0x34, then 0x12.
        bytes(address, { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8) });
    }
    void word(std::uint32_t address, std::uint32_t value)
    {
        bytes(address,
            { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24) });
    }
    std::uint8_t read(std::uint32_t address) const { return byteAt(address); }
    std::uint32_t readWord(std::uint32_t address) const
    {
        // The shifted bytes promote to int, so the cast turns a word with its top bit set back
        // into an unsigned value.
        return static_cast<std::uint32_t>(
            read(address) | read(address + 1) << 8 | read(address + 2) << 16 | read(address + 3) << 24);
    }

    // Kept until the next write: drives step thousands of frames on unchanged memory, and copying all of
    // work RAM for each of them made those tests slow.
    prylcore::MemorySnapshot snapshot() const
    {
        if (!m_snapshot)
            m_snapshot.emplace(m_ewram, m_iwram, nullptr, std::vector<std::uint8_t> {});
        return *m_snapshot;
    }

private:
    std::uint8_t& at(std::uint32_t address)
    {
        // Dropped before the lookup, so even a write that throws costs the next snapshot() a fresh
        // copy.
        m_snapshot.reset();
        return const_cast<std::uint8_t&>(byteAt(address));
    }
    const std::uint8_t& byteAt(std::uint32_t address) const
    {
        // The lower bound is tested first because the unsigned subtraction would wrap for a
        // smaller address.
        if (address >= 0x03000000 && address - 0x03000000 < m_iwram.size())
            return m_iwram[address - 0x03000000];
        if (address >= 0x02000000 && address - 0x02000000 < m_ewram.size())
            return m_ewram[address - 0x02000000];
        throw std::out_of_range("scripted memory has no byte at this address");
    }

    std::vector<std::uint8_t> m_ewram;
    std::vector<std::uint8_t> m_iwram;
    // Mutable so that the const snapshot() can fill it.
    mutable std::optional<prylcore::MemorySnapshot> m_snapshot;
};

} // namespace prylfeatures::savedrivertest
