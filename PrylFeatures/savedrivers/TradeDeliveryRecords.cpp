/*
 * Turns raw party bytes into a value that is checked once, at construction, and words the reasons
 * for refusing them.
 */
#include "PrylFeatures/savedrivers/TradeDeliveryRecords.hpp"

namespace prylfeatures {

const char* TradeDeliveryErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidPartySize:
        return "The party image is not exactly 600 bytes.";
    case Case::invalidPartyCount:
        return "The party count byte is above 6.";
    }
    return "The party image is not valid.";
}

TradePartyImage::TradePartyImage(std::vector<std::uint8_t> bytes, std::uint8_t countByte)
    : m_bytes(std::move(bytes))
    , m_countByte(countByte)
{
    // Size is tested first, so an image wrong in both ways reports invalidPartySize. Counts 0 to 6
    // pass.
    if (m_bytes.size() != partyBytes)
        throw TradeDeliveryError(TradeDeliveryError::Case::invalidPartySize);
    if (m_countByte > maximumCount)
        throw TradeDeliveryError(TradeDeliveryError::Case::invalidPartyCount);
}

} // namespace prylfeatures
