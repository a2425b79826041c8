#pragma once

#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <optional>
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

    // `plan` for a trade the ledger has committed: the given Pokémon has left this player, so where the
    // party holds records the matching rules cannot tell from the trade's (changedIncoming,
    // changedOutgoing, ambiguousIncoming, ambiguousOutgoing, incomingAndOutgoingBothPresent), the
    // delivered record replaces the first slot holding the given record exactly; a record to deliver that
    // `plan` refuses only for holding mail is delivered as `committedReceived` gives it, and the plan's
    // `received` is that record; a given record's mail, gone with it, refuses nothing. Every other refusal
    // is `plan`'s.
    static TradeDeliveryPlan planCommitted(const TradeDeliveryRequest& request,
        const TradeDeliveryIdentity& currentIdentity, const TradePartyImage& party, std::int64_t obedienceCap,
        std::int64_t speciesCount);

    // The record `planCommitted` delivers for `expected`, read with its own storage kind: with its mail
    // detached when it holds mail and its checksum holds, else `expected` itself.
    static PartyMon committedReceived(const PartyMon& expected);

    // Where a trade of `given` for `incoming`, named by `nickname` and evolved by `evolution`, would put the
    // received record in `party` of the cartridge `romSHA1`, judged by the rules `plan` applies to the same
    // record and party, before any trade exists: without an identity or a trade id. Throws the
    // TradeDeliveryError `plan` would throw (unsafeIncoming also when the evolution is not of `incoming`),
    // or passes on PartyMonError from naming the record.
    static TradeDeliveryPlan::Disposition receivable(std::string_view romSHA1, const TradePartyImage& party,
        const PartyMon& incoming, const TradeNickname& nickname, const PartyMon& given,
        const std::optional<TradeEvolutionCalculation>& evolution, std::int64_t speciesCount);
};

} // namespace pryltrade
