/*
 * Gives one view of a prepared game, whether it was held live or restored: selection and presence
 * ask live() first and otherwise read the restoration.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryRecords.hpp"

namespace prylsavecoordinator {

const SaveReconciliationSelection& TradeNativePreparation::selection() const
{
    if (const auto* held = live())
        return held->selection();
    return std::get<TradeRecoveryRestoration>(value).selection;
}

const prylservices::ServicePresenceContext& TradeNativePreparation::presence() const
{
    if (const auto* held = live())
        return held->presence();
    return std::get<TradeRecoveryRestoration>(value).presence;
}

const HeldLiveTradeBaseline* TradeNativePreparation::live() const
{
    const auto* held = std::get_if<std::shared_ptr<const HeldLiveTradeBaseline>>(&value);
    // Null sends both getters to the restoration, so a held baseline must not be a null pointer.
    return held ? held->get() : nullptr;
}

} // namespace prylsavecoordinator
