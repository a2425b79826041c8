#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <optional>
#include <string>
#include <vector>

namespace pryltrade::fixtures {

inline const std::string fireRedSHA1 = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

inline TradeDeliveryIdentity fireRedIdentity(std::uint64_t generation = 7)
{
    return { fireRedSHA1, "0a1b2c3d", prylcore::Uuid { 1, 2, 3 }, generation };
}

// The fields of an identity that a test replaces.
struct IdentityChange {
    std::optional<std::string> romSHA1;
    std::optional<std::string> lineage;
    std::optional<prylcore::Uuid> cartridgeToken;
    std::optional<std::uint64_t> nativeGeneration;
};

inline TradeDeliveryIdentity changed(const TradeDeliveryIdentity& identity, const IdentityChange& change)
{
    return { change.romSHA1.value_or(identity.romSHA1()), change.lineage.value_or(identity.lineage()),
        change.cartridgeToken.value_or(identity.cartridgeToken()),
        change.nativeGeneration.value_or(identity.nativeGeneration()) };
}

// The species name bytes of a delivered Pikachu: PIKACHU and the end bytes.
inline std::vector<std::uint8_t> pikachuName()
{
    return { 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF, 0xFF, 0xFF };
}

// A party image holding `mons` from slot 0 and zero bytes after them, with `count` (default: the number
// of records).
inline TradePartyImage partyOf(
    const std::vector<PartyMon>& mons, std::optional<std::uint8_t> count = std::nullopt)
{
    std::vector<std::uint8_t> bytes(600);
    for (std::size_t slot = 0; slot < mons.size(); ++slot)
        std::ranges::copy(mons[slot].bytes(), bytes.begin() + static_cast<std::ptrdiff_t>(100 * slot));
    return { bytes, count.value_or(static_cast<std::uint8_t>(mons.size())) };
}

} // namespace pryltrade::fixtures
