/*
 * Turns a save's boxed record into a PartyMon and tells whether a record is intact.
 */
#include "PrylFeatures/nuzlocke/NuzlockeStoredMon.hpp"

#include <algorithm>

namespace prylfeatures::nuzlockemon {

pryltrade::PartyMon fromBox(std::span<const std::uint8_t> boxed)
{
    // Must precede the copy, which does not check that `record` has room.
    if (boxed.size() != boxedSize)
        throw pryltrade::PartyMonError(pryltrade::PartyMonError::Case::invalidByteCount);
    pryltrade::PartyMon::Bytes record {};
    std::ranges::copy(boxed, record.begin());
    return pryltrade::PartyMon(record);
}

bool isSound(const pryltrade::PartyMon& mon)
{
    return !mon.isBadEgg() && mon.checksum() == mon.computedChecksum();
}

} // namespace prylfeatures::nuzlockemon
