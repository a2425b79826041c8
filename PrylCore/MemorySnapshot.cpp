/*
 * Holds captured memory and answers reads by bus address. Construction checks the array sizes,
 * then moves the RAM and palette into one shared block that copies of the snapshot point to. The
 * fixed-width and byte-array reads all go through one lookup, which finds the region that holds
 * the whole range or throws. When the last copy goes, the block's deleter offers its arrays for
 * reuse.
 */
#include "PrylCore/MemorySnapshot.hpp"

#include "PrylCore/GBAMemoryRegion.hpp"
#include "PrylCore/RecycledBuffers.hpp"
#include "PrylCore/SnapshotError.hpp"

namespace prylcore {
namespace {

std::int64_t sizeOf(const std::vector<std::uint8_t>& bytes)
{
    return static_cast<std::int64_t>(bytes.size());
}

void requireSize(GBAMemoryRegion region, const std::vector<std::uint8_t>& bytes)
{
    if (sizeOf(bytes) != maximumByteCount(region))
        throw SnapshotError::invalidRegionSize(region, sizeOf(bytes), maximumByteCount(region));
}

} // namespace

MemorySnapshot::MemorySnapshot(std::vector<std::uint8_t> ewram, std::vector<std::uint8_t> iwram,
    std::shared_ptr<const std::vector<std::uint8_t>> rom, std::vector<std::uint8_t> palette)
    : MemorySnapshot(std::move(ewram), std::move(iwram), std::move(rom), std::move(palette), nullptr)
{
}

// A null ROM is replaced by an empty vector here, so the later dereferences of m_rom have an
// object to read.
MemorySnapshot::MemorySnapshot(std::vector<std::uint8_t> ewram, std::vector<std::uint8_t> iwram,
    std::shared_ptr<const std::vector<std::uint8_t>> rom, std::vector<std::uint8_t> palette,
    const std::shared_ptr<RecycledBuffers>& recycle)
    : m_rom(rom ? std::move(rom) : std::make_shared<const std::vector<std::uint8_t>>())
{
    requireSize(GBAMemoryRegion::ewram, ewram);
    requireSize(GBAMemoryRegion::iwram, iwram);
    // The ROM has only an upper bound, since it may be shorter than its region, while EWRAM and
    // IWRAM must match their region's size exactly.
    if (sizeOf(*m_rom) > maximumByteCount(GBAMemoryRegion::rom))
        throw SnapshotError::romTooLarge(sizeOf(*m_rom), maximumByteCount(GBAMemoryRegion::rom));
    // An empty palette means none was captured; reads at palette addresses then find no bytes and
    // throw unmappedRead.
    if (!palette.empty())
        requireSize(GBAMemoryRegion::palette, palette);
    // The pointer stays non-const so that the deleter can move the arrays out, although m_ram
    // exposes them as const.
    auto* ram = new Captured { std::move(ewram), std::move(iwram), std::move(palette) };
    // The weak pointer keeps a snapshot from prolonging the life of the buffer pool. If the pool
    // is gone, or `recycle` was null, lock() yields nothing and the arrays are freed with the
    // block. The deleter runs on whichever thread drops the last copy.
    m_ram = std::shared_ptr<const Captured>(ram, [weak = std::weak_ptr(recycle)](Captured* captured) {
        if (const auto buffers = weak.lock()) {
            buffers->give(std::move(captured->ewram));
            buffers->give(std::move(captured->iwram));
            buffers->give(std::move(captured->palette));
        }
        delete captured;
    });
}

// Returns a view into the captured arrays, not a copy, so it must not outlive the block it points
// into; the public reads copy out of it before they return.
std::span<const std::uint8_t> MemorySnapshot::serve(std::uint32_t address, std::int64_t byteCount) const
{
    if (byteCount < 1)
        throw SnapshotError::invalidReadLength(byteCount);
    for (GBAMemoryRegion region : allGBAMemoryRegions) {
        const std::vector<std::uint8_t>& captured = capturedBytes(region);
        const std::uint32_t base = baseAddress(region);
        // The range is checked before the subtraction, so the offset cannot wrap: with a base of
        // 0x02000000, address 0x02000010 gives offset 16.
        if (spanLiesWithin(base, sizeOf(captured), address, byteCount))
            return std::span(captured).subspan(address - base, static_cast<std::size_t>(byteCount));
    }
    throw SnapshotError::unmappedRead(address, byteCount);
}

const std::vector<std::uint8_t>& MemorySnapshot::capturedBytes(GBAMemoryRegion region) const
{
    switch (region) {
    case GBAMemoryRegion::ewram:
        return m_ram->ewram;
    case GBAMemoryRegion::iwram:
        return m_ram->iwram;
    case GBAMemoryRegion::palette:
        return m_ram->palette;
    case GBAMemoryRegion::rom:
        break;
    }
    return *m_rom;
}

std::uint8_t MemorySnapshot::read8(std::uint32_t address) const
{
    return serve(address, 1)[0];
}

std::uint16_t MemorySnapshot::read16(std::uint32_t address) const
{
    const std::span<const std::uint8_t> bytes = serve(address, 2);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t MemorySnapshot::read32(std::uint32_t address) const
{
    const std::span<const std::uint8_t> bytes = serve(address, 4);
    // Each byte is widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more
    // never reaches the sign bit of an int. Bytes 78 56 34 12 read as 0x12345678.
    return std::uint32_t { bytes[0] } | std::uint32_t { bytes[1] } << 8 | std::uint32_t { bytes[2] } << 16
        | std::uint32_t { bytes[3] } << 24;
}

std::vector<std::uint8_t> MemorySnapshot::readBytes(std::uint32_t address, std::int64_t byteCount) const
{
    const std::span<const std::uint8_t> bytes = serve(address, byteCount);
    return { bytes.begin(), bytes.end() };
}

bool MemorySnapshot::operator==(const MemorySnapshot& other) const
{
    // Equal pointers settle the comparison at once for copies of one snapshot or a shared ROM; the
    // full arrays are compared only when the pointers differ.
    return (m_ram == other.m_ram || *m_ram == *other.m_ram)
        && (m_rom == other.m_rom || *m_rom == *other.m_rom);
}

} // namespace prylcore
