#pragma once

#include "PrylSaveCoordinator/controlled/ControlledSaveHandoff.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryRecords.hpp"
#include "PrylTradeStorage/trade/TradeJournal.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>

namespace prylsavecoordinator {

// Finishes a trade the ledger has committed: has controlled gameplay write the received Pokémon into the
// running game and save it, seals the plan and the delivered save in the trade journal, and sends the
// deliver and collect mutations, each journaled as an intent before it is sent and answered after. One
// operation at a time; each re-checks its epoch, cancellation and the game's ownership after every wait,
// so `retire()` makes it fail with `retired`. Main thread only.
class TradeDeliveryCoordinator {
public:
    enum class State {
        idle,
        gameplay,
        sealing,
        delivering,
        synchronized,
        collecting,
        collected,
        held,
        retired
    };

    TradeDeliveryCoordinator(
        std::shared_ptr<pryltradestorage::TradeJournal> journal, TradeDeliveryPorts ports);

    State state() const { return m_state; }
    std::uint64_t epoch() const { return m_epoch; }
    bool occupied() const { return m_occupied; }
    // Told every state the coordinator enters; may retire it.
    void setOnChange(std::function<void(State)> onChange) { m_onChange = std::move(onChange); }

    // Makes the operation in flight stale and asks the owner to retire gameplay and reset its transports;
    // stops early when a callback retired the coordinator again. `occupied` stays as it is.
    void retire();

    // Delivers and collects the trade recovery handed over: for a committed debt gameplay writes and saves
    // the received Pokémon with the plan sealed first, then the delivered save and the deliver intent are
    // journaled, the deliver is sent and answered; for a delivered one only the collection follows. Throws
    // busy, the coordinator's other errors and those of the ports, the journal and the checks unchanged; a
    // failure of the current operation retires gameplay and enters `held`.
    QCoro::Task<TradeDeliverySettlement> complete(
        RecoveredTradeSession recovered, std::stop_token cancellation = {});
    // Journals the save that retired gameplay completed for the session's committed trade, with its deliver
    // intent, so that the next recovery and delivery finish it; sends nothing. busy, invalidCompletion for
    // a save that is not exactly the sealed plan's, and the errors of the checks and of persisting.
    QCoro::Task<TradeDeliveryPendingSave> sealRetiredSave(RecoveredTradeSession recovered,
        std::shared_ptr<ControlledSaveHandoff> handoff, prylruntime::CompletedGameSave proof,
        ControlledBatteryCommit battery);

    // invalidRecovery unless everything the recovered session carries holds together: journal, ledger debt
    // and stage, the selected save, its restore binding, the running cartridge, presence and the way the
    // game was readied. The errors of the conversions and checks it runs pass through.
    static void validate(const RecoveredTradeSession& recovered);
    // Whether `snapshot` holds a mutation that was journaled, never answered and not settled by an abort.
    static bool unresolved(const pryltradestorage::TradeJournalSnapshot& snapshot);

protected:
    // Sets `next` while `epoch` is the current one and the operation is not cancelled; retired otherwise,
    // also when the change's callback retired the coordinator.
    void transition(State next, std::uint64_t epoch);
    // Returns only while `epoch` is current, the operation not cancelled, a held live game still held, and
    // the running cartridge, account and presence still the session's: retired or ownershipChanged.
    QCoro::Task<void> owns(const RecoveredTradeSession& recovered, std::uint64_t epoch);
    // The journal's present snapshot of the recovered reservation; invalidRecovery when the scope's current
    // reservation, its baseline or its debt are no longer the ones recovery saw.
    pryltradestorage::TradeJournalSnapshot current(const RecoveredTradeSession& recovered);

    // One delivery run's plan sealing: open while the run's deliver port is in progress, sealed at most once.
    struct DeliveryPlanProgress {
        pryltradestorage::TradeJournalSnapshot snapshot;
        bool open = true;
        bool sealed = false;
    };
    // The seal handed to gameplay for the run of `epoch`: unsealedPlan once the progress is closed or sealed;
    // otherwise `seal` against the progress's snapshot, which it then replaces.
    TradeDeliveryPlanSeal sealing(
        std::shared_ptr<DeliveryPlanProgress> progress, RecoveredTradeSession recovered, std::uint64_t epoch);
    // Journals `plan` before the game is changed: the first plan of a committed trade, or a re-prepared one
    // over the plan an interrupted run sealed. Ownership is re-checked before and after the write.
    QCoro::Task<pryltradestorage::TradeJournalSnapshot> seal(pryltrade::TradeDeliveryPlan plan,
        RecoveredTradeSession recovered, pryltradestorage::TradeJournalSnapshot snapshot,
        std::uint64_t revision);
    // The journal's proof of the game's save: unsealedPlan unless it applied the sealed plan,
    // invalidCompletion unless it is the planned party saved once after the baseline on the session's
    // cartridge and committed.
    static pryltradestorage::TradeDeliveredSaveReceipt localReceipt(
        const ControlledSaveCompletion& completion, const RecoveredTradeSession& recovered,
        const pryltradestorage::TradeJournalSnapshot& snapshot);
    // Journals the delivered save and then the deliver intent, reusing what an earlier run journaled;
    // recoveryRequired when the journal holds another delivery or stands elsewhere. Sends nothing.
    TradeDeliveryPendingSave persist(const ControlledSaveCompletion& completion,
        const RecoveredTradeSession& recovered, pryltradestorage::TradeJournalSnapshot snapshot);

    std::shared_ptr<pryltradestorage::TradeJournal> m_journal;
    TradeDeliveryPorts m_ports;
    // The cancellation of the operation that holds `occupied`.
    std::stop_token m_cancellation;
    std::uint64_t m_epoch = 0;
    bool m_occupied = false;

private:
    void enter(State next);
    // The checks of `owns` that need no wait.
    void stillOwned(const RecoveredTradeSession& recovered, std::uint64_t epoch) const;
    QCoro::Task<TradeDeliverySettlement> deliverAndCollect(RecoveredTradeSession recovered,
        std::uint64_t epoch, std::shared_ptr<DeliveryPlanProgress>& progress);
    // Journals the ledger's answer to the journaled `proven` as its completion and the event it implies;
    // invalidCompletion for a reply of another account or that is no result. Returns the result.
    pryltrade::ServiceLedgerTradeResult record(const pryltrade::ServiceLedgerTradeReply& reply,
        const pryltradestorage::TradeJournalProvenIntent& proven, const RecoveredTradeSession& recovered,
        pryltradestorage::TradeJournalSnapshot& working);
    // The failure exit of the operation of `epoch`.
    void failed(std::uint64_t epoch);
    QCoro::Task<void> sealOnce(std::shared_ptr<DeliveryPlanProgress> progress,
        RecoveredTradeSession recovered, std::uint64_t epoch, pryltrade::TradeDeliveryPlan plan);

    State m_state = State::idle;
    std::function<void(State)> m_onChange;
};

} // namespace prylsavecoordinator
