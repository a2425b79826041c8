/*
 * Checks an address range against the region bounds before calling the supplied read operation,
 * and accepts the answer only at exactly the requested length. copy, byte and word build on read,
 * and saveBlock follows a pointer through word. The free functions at the end work on bytes
 * already fetched and check their offsets themselves.
 */
#include "PrylFeatures/world/WorldRAMReader.hpp"

#include <algorithm>
#include <exception>

namespace prylfeatures {

namespace {

// The end of the readable region holding `address`, or nothing.
std::optional<std::uint64_t> regionEnd(std::uint32_t address)
{
    if (address >= WorldRAMReader::ewramStart && address < WorldRAMReader::ewramEnd)
        return WorldRAMReader::ewramEnd;
    if (address >= WorldRAMReader::iwramStart && address < WorldRAMReader::iwramEnd)
        return WorldRAMReader::iwramEnd;
    return std::nullopt;
}

// Signed arithmetic lets a negative offset fail here instead of wrapping to a huge index.
bool fits(const WorldBytes& bytes, std::int64_t offset, std::int64_t width)
{
    return offset >= 0 && offset + width <= static_cast<std::int64_t>(bytes.size());
}

} // namespace

WorldRAMReader::WorldRAMReader()
    : m_read([](std::uint32_t, std::int64_t) { return std::optional<WorldBytes>(); })
{
}

WorldRAMReader::WorldRAMReader(Read read)
    : m_read(std::move(read))
{
}

WorldRAMReader::Read WorldRAMReader::snapshotRead(const prylcore::MemorySnapshot& memory)
{
    return [&memory](std::uint32_t address, std::int64_t size) -> std::optional<WorldBytes> {
        try {
            return memory.readBytes(address, size);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
}

bool WorldRAMReader::canRead(std::uint32_t address, std::int64_t size)
{
    const auto end = regionEnd(address);
    // The sum is taken in 64 bits so that it cannot wrap. Four bytes at 0x0203FFFC end exactly at
    // ewramEnd and pass; four at 0x0203FFFD do not.
    return size > 0 && end && address + static_cast<std::uint64_t>(size) <= *end;
}

std::optional<WorldBytes> WorldRAMReader::read(std::uint32_t address, std::int64_t size) const
{
    if (!canRead(address, size))
        return std::nullopt;
    auto bytes = m_read(address, size);
    // The exact length is what lets byte index the result without a check of its own.
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != size)
        return std::nullopt;
    return bytes;
}

std::optional<WorldBytes> WorldRAMReader::readPalette(std::uint32_t address, std::int64_t size) const
{
    // Palette RAM lies outside the regions canRead accepts, so this cannot go through read.
    if (size <= 0 || address < paletteStart || address >= paletteEnd
        || address + static_cast<std::uint64_t>(size) > paletteEnd)
        return std::nullopt;
    auto bytes = m_read(address, size);
    if (!bytes || static_cast<std::int64_t>(bytes->size()) != size)
        return std::nullopt;
    return bytes;
}

bool WorldRAMReader::copy(std::uint32_t address, std::int64_t size, WorldBytes& destination) const
{
    // Both refusals come before the copy, so a failed call leaves the destination as it was.
    if (static_cast<std::int64_t>(destination.size()) < size)
        return false;
    const auto bytes = read(address, size);
    if (!bytes)
        return false;
    std::ranges::copy(*bytes, destination.begin());
    return true;
}

std::optional<std::uint8_t> WorldRAMReader::byte(std::uint32_t address) const
{
    const auto bytes = read(address, 1);
    if (!bytes)
        return std::nullopt;
    return (*bytes)[0];
}

std::optional<std::uint32_t> WorldRAMReader::word(std::uint32_t address) const
{
    const auto bytes = read(address, 4);
    if (!bytes)
        return std::nullopt;
    return u32(*bytes, 0);
}

std::optional<std::uint32_t> WorldRAMReader::saveBlock(const GameProfile::BlockLocation& location) const
{
    const auto pointer = location.pointer();
    const std::uint32_t address = pointer ? word(*pointer).value_or(0) : location.block();
    // Address 0 lies in neither region, so an unreadable pointer ends as nothing. Only the block's
    // first address is checked; its extent is left to later reads.
    if (!location.canBe(address) || !regionEnd(address))
        return std::nullopt;
    return address;
}

std::uint8_t u8(const WorldBytes& bytes, std::int64_t offset)
{
    return fits(bytes, offset, 1) ? bytes[static_cast<std::size_t>(offset)] : 0;
}

std::uint16_t u16(const WorldBytes& bytes, std::int64_t offset)
{
    if (!fits(bytes, offset, 2))
        return 0;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t u32(const WorldBytes& bytes, std::int64_t offset)
{
    // Checking all four bytes first keeps a value cut off by the end from coming back as its lower
    // half.
    if (!fits(bytes, offset, 4))
        return 0;
    return static_cast<std::uint32_t>(u16(bytes, offset))
        | (static_cast<std::uint32_t>(u16(bytes, offset + 2)) << 16);
}

std::int64_t s8(const WorldBytes& bytes, std::int64_t offset)
{
    // The narrowing cast restores the sign: 0xF8 becomes -8.
    return static_cast<std::int8_t>(u8(bytes, offset));
}

std::int64_t s16(const WorldBytes& bytes, std::int64_t offset)
{
    return static_cast<std::int16_t>(u16(bytes, offset));
}

std::int64_t s32(const WorldBytes& bytes, std::int64_t offset)
{
    return static_cast<std::int32_t>(u32(bytes, offset));
}

} // namespace prylfeatures
