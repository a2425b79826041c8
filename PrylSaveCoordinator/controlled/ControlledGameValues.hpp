#pragma once

#include "PrylFeatures/savedrivers/TradeDeliveryRecords.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <optional>

namespace prylsavecoordinator {

// The live-game readers and the save driver keep their own plain copies of the trade's validated
// identity, party and plan; these carry one form into the other.

inline prylfeatures::TradeDeliveryIdentity liveIdentity(const pryltrade::TradeDeliveryIdentity& identity)
{
    return { identity.romSHA1(), identity.lineage(), identity.cartridgeToken(), identity.nativeGeneration() };
}

inline pryltrade::TradePartyImage tradeParty(const prylfeatures::TradePartyImage& party)
{
    return pryltrade::TradePartyImage(party.bytes(), party.countByte());
}

inline prylfeatures::TradePartyImage liveParty(const pryltrade::TradePartyImage& party)
{
    return prylfeatures::TradePartyImage(party.bytes(), party.countByte());
}

inline std::optional<prylfeatures::TradeDeliveryPlan> livePlan(
    const std::optional<pryltrade::TradeDeliveryPlan>& plan)
{
    if (!plan)
        return std::nullopt;
    return prylfeatures::TradeDeliveryPlan { liveIdentity(plan->identity), liveParty(plan->preimage),
        liveParty(plan->postimage) };
}

} // namespace prylsavecoordinator
