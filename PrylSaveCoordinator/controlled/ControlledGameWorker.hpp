#pragma once

#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <optional>
#include <vector>

namespace prylsavecoordinator {

// The two stateful readers of one controlled trade: the live-game trade session, which turns the held
// game's memory into trade observations and builds the delivery's RAM transaction, and the scripted
// in-game save. It never touches the emulator; it reads what the gameplay driver captured. Owned by one
// driver and called by it one call at a time, on the main thread.
class ControlledGameWorker {
public:
    explicit ControlledGameWorker(prylfeatures::GameTradeSession game);

    // Forgets the latest observation and ends the save driver.
    void reset();
    // Forgets the latest observation only.
    void resetObservation();

    // The latest frame event's observation: none after a reset event or when the last frame does not read.
    std::optional<prylfeatures::GameTradeObservation> observe(
        const std::vector<prylruntime::NativeFrameObservationEvent>& events,
        const pryltrade::TradeDeliveryIdentity& identity);
    // The latest observation read again from a snapshot taken under the reservation.
    std::optional<prylfeatures::GameTradeObservation> revalidate(
        const prylruntime::ReservedEmulatorSnapshot& snapshot,
        const pryltrade::TradeDeliveryIdentity& identity);

    // How `debt` enters the observed party, checked against the game's names and, for a trade evolution,
    // against a fresh preview on `baseline`; only a plan whose RAM transaction can be built is answered.
    // Throws UndeliverableTradeError for a refusal no retry could change (ReceivingGameRules, an evolution
    // the game does not make as authorised), ControlledGameplayError (changedPlan) for a game or baseline
    // other than the trade's, and the planners' errors. Leaves the worker unchanged.
    pryltrade::TradeDeliveryPlan delivery(const pryltrade::ServiceLedgerTradeDebt& debt,
        const prylfeatures::GameTradeObservation& observation,
        const std::optional<prylfeatures::GameTradeEvolutionBaseline>& baseline) const;
    // The guarded write of `plan`, with a fresh id on every call. Throws GameTradeError and the RAM
    // values' errors.
    prylcore::GuardedRAMTransaction transaction(const pryltrade::TradeDeliveryPlan& plan) const;

    // Starts a scripted save from the reserved observation at `boundary`; a failure keeps the earlier
    // driver. Throws FireRedAutoSaveError.
    void beginSave(const prylfeatures::GameTradeObservation& observation,
        const prylruntime::ReservedEmulatorSnapshot& boundary,
        const std::optional<pryltrade::TradeDeliveryPlan>& plan);
    // One step of the save; a step that throws keeps its progress. Throws ControlledGameplayError
    // (retired) without a save, and FireRedAutoSaveError.
    prylfeatures::FireRedAutoSaveAction next(const prylruntime::ReservedEmulatorSnapshot& snapshot,
        const pryltrade::TradeDeliveryIdentity& identity);
    // The still input that closes the save's dialogue once the game shows `saveCounter`. Throws
    // ControlledGameplayError (retired) without a save, and FireRedAutoSaveError.
    prylfeatures::FireRedAutoSaveInput completionTail(const prylruntime::ReservedEmulatorSnapshot& snapshot,
        const pryltrade::TradeDeliveryIdentity& identity, std::uint32_t saveCounter) const;

    const prylfeatures::GameTradeSession& game() const { return m_game; }
    bool saving() const { return m_driver.has_value(); }

private:
    const prylfeatures::FireRedAutoSaveDriver& driver() const;

    prylfeatures::GameTradeSession m_game;
    std::optional<prylfeatures::FireRedAutoSaveDriver> m_driver;
};

} // namespace prylsavecoordinator
