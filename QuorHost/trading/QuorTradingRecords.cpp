/*
 * Converts between party records, the shared trade display and `CardSummary`, taking records
 * through the display first so that cards from both sources are filled alike.
 */
#include "QuorHost/trading/QuorTradingRecords.hpp"

namespace quorhost::trading {

CardSummary CardSummary::of(const pryltrade::PartyMon& record)
{
    return of(pryltrade::GameTradePokemonDisplay(record));
}

CardSummary CardSummary::of(const pryltrade::GameTradePokemonDisplay& display)
{
    return { .species = display.species(),
        .level = display.level(),
        .item = display.item(),
        .nature = display.nature(),
        .moves = display.moves(),
        .stats = display.stats() };
}

pryltrade::GameTradePokemonDisplay CardSummary::display() const
{
    // These values are positional, so their order matters.
    return { species, level, item, nature, moves, stats };
}

} // namespace quorhost::trading
