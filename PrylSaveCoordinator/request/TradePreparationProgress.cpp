/*
 * Builds the progress of a dropped preparation and finds the preparation again in either payload a
 * progress can carry.
 */
#include "PrylSaveCoordinator/request/TradePreparationProgress.hpp"

namespace prylsavecoordinator {

TradePreparationProgress TradePreparationProgress::finished(
    pryltrade::ServiceLedgerTradePreparation preparation)
{
    auto finishedCase = preparation.state == pryltrade::ServiceLedgerTradePreparationState::consumed
        ? Case::consumed
        : Case::ended;
    return { finishedCase, std::move(preparation) };
}

const pryltrade::ServiceLedgerTradePreparation& TradePreparationProgress::preparation() const
{
    // A ready progress holds a pair, so the std::get below would throw std::bad_variant_access for
    // it.
    if (const auto* readyPair = pair())
        return readyPair->preparation();
    return std::get<pryltrade::ServiceLedgerTradePreparation>(m_payload);
}

} // namespace prylsavecoordinator
