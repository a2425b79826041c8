#pragma once

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <optional>
#include <span>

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
};

} // namespace prylsavecoordinator
