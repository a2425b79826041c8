/*
 * Decides whether a recovered trade may still be delivered, by holding the journal, debt, recovery
 * binding, account, presence and running game against one another. validate compares what the
 * recovered session itself carries, without waiting; owns asks the ports whether the outside world
 * still matches it, and has to be repeated after work that suspends. current reads the journal
 * afresh and accepts it only for the same trade, while unresolved tells from its actions whether
 * one is still in flight. Mismatches throw, and nothing here writes to the journal.
 */
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <algorithm>

namespace prylsavecoordinator {

namespace {

using pryltradestorage::TradeJournalSnapshot;

void requireRecovery(bool condition)
{
    if (!condition)
        throw TradeDeliveryError(TradeDeliveryError::Case::invalidRecovery);
}

// Spans let differently typed containers be compared; unequal lengths count as different.
bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    return std::ranges::equal(a, b);
}

// Every stage other than committed maps to deliveredUncollected.
prylruntime::AuthoritativeTradeRecovery::Stage bindingStage(pryltrade::ServiceLedgerTradeStage stage)
{
    return stage == pryltrade::ServiceLedgerTradeStage::committed
        ? prylruntime::AuthoritativeTradeRecovery::Stage::committed
        : prylruntime::AuthoritativeTradeRecovery::Stage::deliveredUncollected;
}

// The held live game is the journal's baseline save on the session's cartridge.
void requireLiveBaseline(const HeldLiveTradeBaseline& held, const RecoveredTradeSession& recovered)
{
    const auto& recovery = recovered.recovery;
    const auto& selection = recovered.selection();
    const auto& journal = recovery.journal;
    // A live baseline fits only a committed trade whose current service receipt is still the
    // debt's baseline; once a delivered save took over, the held game would be the wrong one.
    requireRecovery(recovery.stage == pryltrade::ServiceLedgerTradeStage::committed);
    requireRecovery(recovery.receipt == recovery.debt.baseline);
    requireRecovery(held.account() == recovered.account);
    requireRecovery(held.receipt() == recovery.receipt);
    // The receipt alone does not show what the game holds, so its validation is compared too:
    // digest and counter with the receipt, cartridge load with the selection, lineage and party
    // with the journal.
    const auto& proof = held.validation();
    requireRecovery(proof.baselineDigest == recovery.receipt.digest);
    requireRecovery(proof.saveCounter == recovery.receipt.counter);
    requireRecovery(SaveReconciliationSelection::tokenOf(proof.identity.cartridgeToken()) == selection.token);
    requireRecovery(proof.identity.nativeGeneration() == selection.generation);
    requireRecovery(proof.identity.romSHA1() == selection.romSHA1);
    requireRecovery(proof.identity.lineage() == journal.scope.lineage);
    requireRecovery(proof.party.bytes() == journal.baseline.party.bytes);
    requireRecovery(proof.party.countByte() == journal.baseline.party.countByte);
}

// The restore that readied the game was the one of this trade's selected save, on the running load.
void requireRestored(const TradeRecoveryRestoration& restored, const RecoveredTradeSession& recovered)
{
    // The expected recovery is derived from the binding again, so a restore made for another trade
    // or another stage does not match.
    const auto& binding = recovered.recovery.binding;
    requireRecovery(
        restored.receipt.recovery == prylruntime::AuthoritativeRecoveryGate::tradeRecovery(binding));
    requireRecovery(restored.receipt.context == binding.selected());
    requireRecovery(restored.receipt.generation == recovered.selection().generation);
}

} // namespace

// Throws invalidRecovery at the first mismatch of its own checks. The order matters where a value
// is dereferenced later, as with the journal's debt.
void TradeDeliveryCoordinator::validate(const RecoveredTradeSession& recovered)
{
    const auto& recovery = recovered.recovery;
    const auto& journal = recovery.journal;
    const auto& debt = recovery.debt;
    const auto& binding = recovery.binding;
    const auto& selection = recovered.selection();
    const auto& account = recovered.account;
    const auto& presence = recovered.presence();

    // Origin and path prefix count as well as the player: the same player id on another service is
    // another account.
    requireRecovery(journal.scope.origin == account.origin && journal.scope.pathPrefix == account.pathPrefix
        && journal.scope.playerID == account.playerID);
    requireRecovery(TradeRecoveryValidation::hex(recovered.sessionID));

    // Must stand before the dereference in the next statement.
    requireRecovery(journal.debt.has_value());
    const auto& owed = *journal.debt;
    requireRecovery(owed.requestID == debt.requestID && owed.tradeID == debt.tradeID);
    requireRecovery(sameBytes(owed.incoming, debt.incoming.bytes()));
    requireRecovery(owed.evolution == debt.evolution);
    requireRecovery(sameBytes(owed.gave, debt.given.bytes()));
    // A delivery taken over from another device stands on its delivered save, not on the trade's baseline.
    const auto& started = journal.deliveredElsewhere() ? recovery.receipt : debt.baseline;
    // The receipt is converted to the journal's form under the journal's scope, so both sides of
    // the comparison have the same type.
    requireRecovery(pryltradestorage::TradeServerSaveReceipt::make(journal.scope, started)
        == journal.baseline.serverSave);

    requireRecovery(binding.requestID() == debt.requestID && binding.tradeID() == debt.tradeID);
    // The binding names two saves, the trade's baseline and the selected one. They are checked
    // separately because they differ once a delivered save is the service's head.
    requireRecovery(SaveReconciliation::context(debt.baseline) == binding.baseline());
    requireRecovery(SaveReconciliation::context(recovery.receipt) == binding.selected());
    requireRecovery(binding.stage() == bindingStage(recovery.stage));

    // Generation 0 is refused outright, so two unset generations cannot pass as equal in the
    // presence check that follows.
    requireRecovery(selection.generation != 0 && selection.romSHA1 == journal.scope.romSHA1);
    requireRecovery(presence.emulationGeneration == selection.generation);
    requireRecovery(
        presence.romID == journal.scope.romSHA1 && presence.session.romID == journal.scope.romSHA1);
    requireRecovery(presence.session.playerID == account.playerID);
    // The same player under another credential revision is refused.
    requireRecovery(presence.session.credentialRevision == account.credentialRevision);

    // The native side is either a live game or a restoration, and each has its own proof; std::get
    // throws if it holds neither.
    if (const auto* held = recovered.native.live())
        requireLiveBaseline(*held, recovered);
    else
        requireRestored(std::get<TradeRecoveryRestoration>(recovered.native.value), recovered);

    TradeRecoveryValidation::selected(recovery.receipt, debt, recovery.stage, journal.scope);
    // Built and dropped at once: what counts here is that construction from this image, selected
    // save and binding succeeds.
    prylruntime::AuthoritativeBatteryReplacement(recovery.image, binding.selected(), binding);
}

// The epoch is the one its caller started with: work begun under 4 is retired as soon as m_epoch
// reads 5. A live baseline must also still be active.
void TradeDeliveryCoordinator::stillOwned(const RecoveredTradeSession& recovered, std::uint64_t epoch) const
{
    if (epoch != m_epoch || m_cancellation.stop_requested())
        throw TradeDeliveryError(TradeDeliveryError::Case::retired);
    if (const auto* held = recovered.native.live())
        held->requireActive();
}

// The session is held by reference across a suspension, so the caller has to keep it alive until
// this has been awaited.
QCoro::Task<void> TradeDeliveryCoordinator::owns(const RecoveredTradeSession& recovered, std::uint64_t epoch)
{
    const auto changed = [] { return TradeDeliveryError(TradeDeliveryError::Case::ownershipChanged); };
    stillOwned(recovered, epoch);
    // The one suspension of this method. Account and presence are read after it, because values
    // read earlier could be outdated on resuming.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    if (running != recovered.selection())
        throw changed();
    stillOwned(recovered, epoch);
    // With nobody signed in the port returns an empty optional, which differs from the session's
    // account and so counts as a change.
    if (m_ports.account() != recovered.account)
        throw changed();
    if (m_ports.currentPresence() != recovered.presence())
        throw changed();
    // Repeated because the port closures ran since the last check.
    stillOwned(recovered, epoch);
}

// Phase, actions and token may have moved on since recovery, and the caller gets the newer ones.
// Reservation, baseline and debt must be unchanged, or the journal now describes another trade.
TradeJournalSnapshot TradeDeliveryCoordinator::current(const RecoveredTradeSession& recovered)
{
    const auto& seen = recovered.recovery.journal;
    auto loaded = m_journal->load(seen.scope, std::nullopt);
    requireRecovery(loaded.has_value());
    requireRecovery(loaded->reservationID == seen.reservationID);
    requireRecovery(loaded->baseline == seen.baseline);
    requireRecovery(loaded->debt == seen.debt);
    return std::move(*loaded);
}

// Example: deliver A has no answer and abort B is answered as aborting A; B is complete and A is
// aborted, so the result is false. If neither has an answer, both are in flight and the result is
// true. If A was answered and only B was not, B is settled and the result is false.
bool TradeDeliveryCoordinator::unresolved(const TradeJournalSnapshot& snapshot)
{
    const auto& actions = snapshot.actions;
    const auto answered = [&](const std::string& operationID) {
        return std::ranges::any_of(actions, [&](const auto& record) {
            return record.completion && record.intent.operationID == operationID;
        });
    };
    const auto abortedLater = [&](const std::string& operationID) {
        return std::ranges::any_of(actions, [&](const auto& record) {
            if (!record.completion)
                return false;
            const auto* aborted = std::get_if<pryltradestorage::TradeJournalActionOutcome::Aborted>(
                &record.completion->outcome.value);
            return aborted && aborted->targetOperationID == operationID;
        });
    };
    // An abort whose original was answered settles nothing more; anything else unanswered is in flight.
    const auto settledAbort = [&](const pryltradestorage::TradeJournalActionRecord& record) {
        // Rebuilding the mutation can throw. The record then counts as not settled, so an
        // unreadable action is taken to be in flight rather than ignored.
        try {
            const auto mutation = record.recoveredMutation();
            const auto* abort = std::get_if<pryltrade::ServiceLedgerTradeMutation::Abort>(&mutation.value());
            return abort && answered(abort->original->operationID());
        } catch (const std::exception&) {
            return false;
        }
    };
    return std::ranges::any_of(actions, [&](const auto& record) {
        return !record.completion && !abortedLater(record.intent.operationID) && !settledAbort(record);
    });
}

} // namespace prylsavecoordinator
