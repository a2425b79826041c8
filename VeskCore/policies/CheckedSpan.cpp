/*
 * Checks spans in order, stopping at the first without a digest or with a wrong hash; an empty
 * list matches.
 */
#include "VeskCore/policies/CheckedSpan.hpp"
#include "VeskCore/internal/Patches.hpp"

#include <algorithm>

namespace veskcore {

bool checkedSpansMatch(const VeskCore& handle, std::span<const CheckedSpan> spans)
{
    return std::ranges::all_of(spans, [&](const CheckedSpan& span) {
        return span.digest && regional_hash(handle, span.address, span.length, *span.digest);
    });
}

} // namespace veskcore
