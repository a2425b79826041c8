#include "QuorHost/trading/QuorTradingRecords.hpp"

namespace quorhost::trading {

CardSummary CardSummary::of(const pryltrade::PartyMon& record)
{
    const auto stats = record.stats();
    return { .species = record.species(),
        .level = record.level(),
        .item = record.heldItem(),
        .nature = record.nature(),
        .moves = record.moves(),
        .stats = { stats.begin(), stats.end() } };
}

} // namespace quorhost::trading
