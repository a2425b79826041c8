/*
 * Supplies a row's shown name and the shared status for a player without a starter.
 */
#include "QuorHost/trading/QuorTradeRecords.hpp"

namespace quorhost {

const std::string& QuorTradePokemon::displayName() const
{
    return nickname && !nickname->empty() ? *nickname : speciesName;
}

const QuorTradeStatus& QuorTradeStatus::emptyParty()
{
    // Built once on first use; canPrepare and canChoose are left at false.
    static const QuorTradeStatus status {
        .title = "Choose your starter Pokémon before trading",
        .detail = "Choose your starter Pokémon before trading",
        .tone = Tone::unavailable,
        .canRefresh = false,
        .canRetry = false,
        .returnToGameOnly = true,
    };
    return status;
}

} // namespace quorhost
