/*
 * Re-reads the address and length of each given span from a snapshot, ignoring the bytes the span
 * itself carries; a zero-length or unmapped span makes the read throw.
 */
#include "PrylCore/HeldBytes.hpp"

namespace prylcore {

std::vector<RAMExpectation> heldBytes(const MemorySnapshot& memory, const std::vector<RAMExpectation>& spans)
{
    std::vector<RAMExpectation> held;
    held.reserve(spans.size());
    for (const RAMExpectation& span : spans)
        held.emplace_back(
            span.address(), memory.readBytes(span.address(), static_cast<std::int64_t>(span.bytes().size())));
    return held;
}

} // namespace prylcore
