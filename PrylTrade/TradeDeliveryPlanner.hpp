#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>

namespace pryltrade {

struct TradeDeliveryPlanner {
    TradeDeliveryPlanner() = delete;

    // How `request`'s Pokémon enters `party` of the running game `currentIdentity`: a checked before and
    // after image with its slot and kind of change. Deterministic and without effects. Throws
    // TradeDeliveryError, or passes on PartyMonError from naming the record.
    static TradeDeliveryPlan plan(const TradeDeliveryRequest& request,
        const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
        std::int64_t speciesCount);
};

} // namespace pryltrade
