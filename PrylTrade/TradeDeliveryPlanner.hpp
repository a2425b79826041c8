#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <string_view>

namespace pryltrade {

struct TradeDeliveryPlanner {
    TradeDeliveryPlanner() = delete;

    // How `request`'s Pokémon enters `party` of the running game `currentIdentity`: a checked before and
    // after image with its slot and kind of change. Deterministic and without effects. Throws
    // TradeDeliveryError, or passes on PartyMonError from naming the record.
    static TradeDeliveryPlan plan(const TradeDeliveryRequest& request,
        const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
        std::int64_t speciesCount);

    // Where a trade of `given` for `incoming`, named by `nickname`, would put the received record in
    // `party` of the cartridge `romSHA1`, judged by the rules `plan` applies to the records and the party,
    // before any trade exists: without an identity, a trade id or an evolution. Throws the
    // TradeDeliveryError `plan` would throw, or passes on PartyMonError from naming the record.
    static TradeDeliveryPlan::Disposition receivable(std::string_view romSHA1, const TradePartyImage& party,
        const PartyMon& incoming, const TradeNickname& nickname, const PartyMon& given,
        std::int64_t speciesCount);
};

} // namespace pryltrade
