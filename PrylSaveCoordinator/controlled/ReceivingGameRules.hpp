#pragma once

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace prylsavecoordinator {

// The rules of a trade delivery that depend only on the trade and the receiving cartridge, never on the
// game's present state: a trade one of them refuses can never be delivered into this game, so a committed
// one is held rather than retried. The delivery runs them, and the check before a trade is committed runs
// the very same ones. Each refusal is an UndeliverableTradeError.
struct ReceivingGameRules {
    ReceivingGameRules() = delete;

    // The name the delivered record gets: the game's own name of the species it arrives as (`evolved`'s
    // when the trade evolves it, which must carry that name). `serviceName`, the name the service gives the
    // received record, must be the game's name of the incoming species; none stands for that name.
    static pryltrade::TradeNickname deliveredName(const prylfeatures::GameTradeSession& game,
        const pryltrade::PartyMon& incoming, std::optional<std::span<const std::uint8_t>> serviceName,
        const std::optional<pryltrade::PartyMon>& evolved);

    // Refuses `received`, the record a plan delivers, where the game's own transaction would refuse it.
    static void requireTaken(const prylfeatures::GameTradeSession& game, const pryltrade::PartyMon& received,
        std::int64_t speciesCount);

    // The check before a trade is committed: where `incoming`, evolved by `evolution` and named as the
    // service names it (`serviceName`), would enter `party` of `game` in exchange for `given`. Runs the
    // rules the delivery runs, in its order: the name, the place in the party, the game's own check.
    static pryltrade::TradeDeliveryPlan::Disposition receivable(const prylfeatures::GameTradeSession& game,
        const pryltrade::TradePartyImage& party, const pryltrade::PartyMon& incoming,
        const pryltrade::PartyMon& given,
        const std::optional<pryltrade::TradeEvolutionCalculation>& evolution,
        std::optional<std::span<const std::uint8_t>> serviceName);

    // The delivery's plan of a committed trade of `given` for `incoming`, named by the service's
    // `serviceName` and evolved by `evolution`, into the running game's `party`, before its transaction is
    // built on the game's present state.
    static pryltrade::TradeDeliveryPlan planCommitted(const prylfeatures::GameTradeSession& game,
        const std::string& tradeID, const pryltrade::TradeDeliveryIdentity& identity,
        const pryltrade::TradePartyImage& party, std::int64_t obedienceCap, std::int64_t speciesCount,
        const pryltrade::PartyMon& incoming, const pryltrade::PartyMon& given,
        std::span<const std::uint8_t> serviceName,
        const std::optional<prylfeatures::GameTradeEvolutionResult>& evolution);
};

} // namespace prylsavecoordinator
