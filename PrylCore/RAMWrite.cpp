/*
 * Checks that a write stays within one work RAM region, both for callers of the free function and
 * for the RAMWrite constructor.
 */
#include "PrylCore/RAMWrite.hpp"

#include "PrylCore/CommandValidationError.hpp"
#include "PrylCore/GBAMemoryRegion.hpp"

namespace prylcore {

void requireWorkRAMSpan(std::uint32_t address, std::int64_t byteCount)
{
    // Tested before the address, so an empty write is reported as such wherever it points.
    if (byteCount < 1)
        throw CommandValidationError::emptyWrite();
    for (GBAMemoryRegion region : { GBAMemoryRegion::ewram, GBAMemoryRegion::iwram }) {
        if (spanLiesWithin(baseAddress(region), maximumByteCount(region), address, byteCount))
            return;
    }
    throw CommandValidationError::writeOutsideRAM(address, byteCount);
}

RAMWrite::RAMWrite(std::uint32_t address, std::vector<std::uint8_t> bytes)
    : m_address(address)
    , m_bytes(std::move(bytes))
{
    // Measures the member, because the parameter has already been moved from.
    requireWorkRAMSpan(m_address, static_cast<std::int64_t>(m_bytes.size()));
}

} // namespace prylcore
