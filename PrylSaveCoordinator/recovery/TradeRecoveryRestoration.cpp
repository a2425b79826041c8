/*
 * Carries a trade whose debt the ledger holds to the point where delivery can go on. restore asks
 * the ledger for the save the trade stands on, validates the answer and picks a path: restoreLive
 * keeps the running game when a hold on it is granted, and restoreBattery loads the ledger's save
 * image. Both paths then have the ledger begin a recovery session and return its id with the
 * chosen save. Selection, account and revision travel along by value and are compared again after
 * waits, because the game, the player or the operation can change while a coroutine is suspended.
 */
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"

#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

namespace prylsavecoordinator {
namespace {

using pryltrade::ServiceLedgerTradeReply;
using pryltrade::ServiceLedgerTradeStage;
using RestorationError = TradeRecoveryError::Case;
namespace validation = TradeRecoveryValidation;

// Lets the caller name the error case, so a changed game or player is not reported as the
// invalidReply that validation::require throws.
void requireRestoration(bool condition, RestorationError error)
{
    if (!condition)
        throw TradeRecoveryError(error);
}

// The ledger answered for the journal's account and the signed-in player under its current credential.
void requireRestorationReplier(const ServiceLedgerTradeReply& reply, const std::string& accountID,
    const SaveReconciliationAccount& account)
{
    // The credential revision is part of the match, so an answer for the same player under another
    // credential is refused.
    validation::require(reply.accountID == accountID && reply.playerID == account.playerID
        && reply.credentialRevision == account.credentialRevision);
}

// The id of the recovery session the ledger opened for exactly this debt, stage and save, while the
// presence is still `presence`.
std::string openedRecoverySession(const ServiceLedgerTradeReply& reply, const std::string& accountID,
    const SaveReconciliationAccount& account, const pryltrade::ServiceLedgerTradeDebt& debt,
    ServiceLedgerTradeStage stage, const pryltrade::ServiceSaveReceipt& receipt,
    const std::optional<prylservices::ServicePresenceContext>& current,
    const prylservices::ServicePresenceContext& presence)
{
    requireRestorationReplier(reply, accountID, account);
    const auto* opened = std::get_if<ServiceLedgerTradeReply::RecoverySession>(&reply.state);
    // The session id must be 32 lowercase hexadecimal characters. An empty `current` is unequal to
    // `presence`, so a player without a presence fails here as well, with invalidReply.
    validation::require(opened && opened->debt == debt && opened->stage == stage && opened->receipt == receipt
        && validation::hex(opened->sessionID) && current == presence);
    return opened->sessionID;
}

// Two-way choice: whatever is not committed becomes deliveredUncollected.
prylruntime::AuthoritativeTradeRecovery::Stage authoritativeStage(ServiceLedgerTradeStage stage)
{
    return stage == ServiceLedgerTradeStage::committed
        ? prylruntime::AuthoritativeTradeRecovery::Stage::committed
        : prylruntime::AuthoritativeTradeRecovery::Stage::deliveredUncollected;
}

} // namespace

// `accepted` matters only for the delivered stage. `selection` is the game as the caller saw it,
// and later identity reads are measured against it.
QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::restore(
    pryltradestorage::TradeJournalSnapshot journal, pryltrade::ServiceLedgerTradeDebt debt,
    ServiceLedgerTradeStage stage, std::optional<pryltrade::ServiceSaveReceipt> accepted,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t revision)
{
    // Tested before the ledger is asked, so a wrong cartridge costs no request, and the error
    // carries the hash of the one that is needed.
    if (selection.romSHA1 != journal.scope.romSHA1)
        throw TradeRecoveryError::differentCartridge(journal.scope.romSHA1);
    const ServiceLedgerTradeReply reply = co_await send(
        { pryltrade::ServiceLedgerTradeAction::Recover { debt.baseline.scope, debt.tradeID } }, revision);
    check(revision);
    requireRestorationReplier(reply, journal.scope.accountID, account);
    const auto* found = std::get_if<ServiceLedgerTradeReply::Recovery>(&reply.state);
    // A ledger that has moved on since the caller learned the stage, say from committed to
    // delivered, is refused here instead of being continued under the old stage.
    validation::require(found && found->debt == debt && found->stage == stage);
    // With a baseline at revision 7, committed needs that very receipt, while delivered needs a
    // trade delivery at revision 8 built on it.
    validation::selected(found->receipt, debt, stage, journal.scope);
    // An empty `accepted` is unequal to a receipt, so a delivered trade cannot go on without one.
    if (stage == ServiceLedgerTradeStage::delivered)
        validation::require(accepted == found->receipt);

    prylruntime::AuthoritativeTradeRecovery binding(debt.requestID, debt.tradeID, authoritativeStage(stage),
        SaveReconciliation::context(debt.baseline), SaveReconciliation::context(found->receipt));
    // Checks the image against the selected save before anything is chosen.
    prylruntime::AuthoritativeBatteryReplacement replacement(found->image, binding.selected(), binding);
    // The binding is moved away here, which is why the replacement had to be built from it first.
    // Later steps read it through recovery.binding.
    TradeRecoverySelection recovery { journal, debt, stage, found->receipt, found->image,
        std::move(binding) };
    check(revision);
    // The ledger round trip may have outlasted the game the caller selected. The check is repeated
    // after this wait because it suspends too.
    requireRestoration(co_await m_ports.identity() == selection, RestorationError::retired);
    check(revision);

    // The live game serves only a trade not yet delivered here: after a local delivery it holds the
    // delivered save, and a trade the ledger still sees committed is played again on the restored baseline.
    if (stage == ServiceLedgerTradeStage::committed && !journal.deliveredSave) {
        // Null is not an error: control falls through to the battery restore. For that reason
        // `recovery` is moved only inside the branch.
        std::shared_ptr<const HeldLiveTradeBaseline> held = co_await m_ports.preserveLive(recovery, account);
        if (held)
            co_return co_await restoreLive(
                std::move(recovery), std::move(held), selection, account, revision);
    }
    check(revision);
    // Read again because preserveLive is another wait. restoreBattery compares the result with
    // `selection` before it changes anything.
    const SaveReconciliationSelection running = co_await m_ports.identity();
    co_return co_await restoreBattery(
        std::move(recovery), std::move(replacement), running, selection, account, revision);
}

// Continues on the running game without loading an image. `held` must not be null, since it is
// dereferenced at once.
QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::restoreLive(TradeRecoverySelection recovery,
    std::shared_ptr<const HeldLiveTradeBaseline> held, SaveReconciliationSelection selection,
    SaveReconciliationAccount account, std::uint64_t revision)
{
    // The held baseline is used only while the account, the presence and the hold are all unchanged.
    const auto checkLive = [&] {
        // The revision and the hold are tested on both sides of the port reads, so losing either
        // during those reads is noticed too.
        check(revision);
        held->requireHeld();
        requireRestoration(m_ports.currentAccount() == account, RestorationError::presenceChanged);
        requireRestoration(m_ports.currentPresence() == held->presence(), RestorationError::presenceChanged);
        check(revision);
        held->requireHeld();
    };
    // Brackets a state change with full checks, so a presence or hold lost around the assignment
    // ends the recovery with an error.
    const auto changeLive = [&](State next) {
        checkLive();
        check(revision);
        assign(next);
        check(revision);
        checkLive();
    };

    checkLive();
    // No image is loaded on this path, so the equal baseline digest is what ties the live game to
    // the save the ledger selected.
    validation::require(held->selection() == selection && held->account() == account
        && held->receipt() == recovery.receipt
        && held->validation().baselineDigest == recovery.binding.selected().rawDigest()
        && m_ports.currentPresence() == held->presence());
    held->requireHeld();
    requireRestoration(co_await m_ports.identity() == selection, RestorationError::retired);
    changeLive(State::beginning);

    // restore comes here only for a committed trade, so the stage is written out, whereas
    // restoreBattery passes recovery.stage.
    const ServiceLedgerTradeReply reply
        = co_await send({ pryltrade::ServiceLedgerTradeAction::BeginRecovery {
                            recovery.debt, ServiceLedgerTradeStage::committed, recovery.receipt } },
            revision);
    checkLive();
    std::string sessionID = openedRecoverySession(reply, recovery.journal.scope.accountID, account,
        recovery.debt, ServiceLedgerTradeStage::committed, recovery.receipt, m_ports.currentPresence(),
        held->presence());
    // Opening the session was a wait, so the game's identity is confirmed once more before the
    // state becomes ready.
    requireRestoration(co_await m_ports.identity() == selection, RestorationError::retired);
    changeLive(State::ready);
    // checkLive reads `held` by reference and would dereference null after this move, so it must
    // not run from here on.
    co_return RecoveredTradeSession { std::move(recovery), TradeNativePreparation { std::move(held) },
        std::move(account), std::move(sessionID) };
}

// Replaces the game's save with the ledger's image. Unlike the live path it serves both stages,
// and it expects the game to come back under a new generation.
QCoro::Task<TradeRecoveryOutcome> TradeRecoveryCoordinator::restoreBattery(TradeRecoverySelection recovery,
    prylruntime::AuthoritativeBatteryReplacement replacement, SaveReconciliationSelection running,
    SaveReconciliationSelection selection, SaveReconciliationAccount account, std::uint64_t revision)
{
    requireRestoration(running == selection, RestorationError::retired);
    check(revision);
    const auto gate = prylruntime::AuthoritativeRecoveryGate::tradeRecovery(recovery.binding);
    // The permit ties the restore to the selected save, to the generation running before it and to
    // the gate. The same gate must come back in the receipt.
    const auto permit = std::make_shared<prylruntime::AuthoritativeRestorePermit>(
        recovery.binding.selected(), selection.generation, gate);
    m_permit = permit;
    check(revision);
    assign(State::restoring);
    check(revision);

    TradeRecoveryRestoration restored = co_await m_ports.restore(recovery, std::move(replacement), permit);
    check(revision);
    const prylruntime::AuthoritativeRestoreReceipt& receipt = restored.receipt;
    // The generation has to change and be non-zero, while token and cartridge stay. Starting from
    // generation 4, a receipt with 5 passes if the restored selection also says 5; 4 and 0 fail.
    validation::require(receipt.context == recovery.binding.selected() && receipt.recovery == gate
        && receipt.generation != selection.generation && receipt.generation != 0
        && restored.selection.token == selection.token && restored.selection.romSHA1 == selection.romSHA1
        && restored.selection.generation == receipt.generation);
    // Dropped only once the receipt has been matched, and before the next wait.
    dropPermit();
    check(revision);
    requireRestoration(co_await m_ports.identity() == restored.selection, RestorationError::retired);
    check(revision);

    const prylservices::ServicePresenceContext& presence = restored.presence;
    // The presence must belong to the new generation, not to the one in `selection`, and must
    // still be the current one. Cartridge and credential are compared in the session part too.
    requireRestoration(presence.romID == selection.romSHA1 && presence.session.romID == selection.romSHA1
            && presence.emulationGeneration == restored.selection.generation
            && presence.session.playerID == account.playerID
            && presence.session.credentialRevision == account.credentialRevision
            && m_ports.currentPresence() == presence,
        RestorationError::presenceChanged);
    check(revision);
    assign(State::beginning);
    check(revision);

    // Sent after the restore is proven, so a failed restore ends before the ledger is asked to
    // begin a session.
    const ServiceLedgerTradeReply reply
        = co_await send({ pryltrade::ServiceLedgerTradeAction::BeginRecovery {
                            recovery.debt, recovery.stage, recovery.receipt } },
            revision);
    check(revision);
    std::string sessionID = openedRecoverySession(reply, recovery.journal.scope.accountID, account,
        recovery.debt, recovery.stage, recovery.receipt, m_ports.currentPresence(), presence);
    check(revision);
    assign(State::ready);
    check(revision);
    co_return RecoveredTradeSession { std::move(recovery), TradeNativePreparation { std::move(restored) },
        std::move(account), std::move(sessionID) };
}

} // namespace prylsavecoordinator
