/*
 * Adds offsets to 32-bit bus addresses and refuses sums that would wrap.
 */
#include "PrylFeatures/profiles/ProfileValues.hpp"

#include <limits>
#include <stdexcept>

namespace prylfeatures::profile {

Address addressPlus(Address base, std::uint64_t offset)
{
    // Subtracting keeps the test itself from overflowing: for base 0xFFFFFFF0, offset 0x0F passes
    // and 0x10 throws.
    if (offset > std::numeric_limits<Address>::max() - base)
        throw std::logic_error("A game profile address plus its offset lies past the 32-bit bus.");
    return static_cast<Address>(base + offset);
}

} // namespace prylfeatures::profile
