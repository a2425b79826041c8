/*
 * Builds, checks and stores the evidence for replacing a committed trade's sealed plan. `make`
 * checks the evidence by itself, and `validate` then holds it against the fresh plan and the
 * journal's prior snapshot. Reading from JSON runs neither, so a recovery read back still has to
 * pass `validate` before its plan is used. Failures of form are invalidInput, and a recovery that
 * does not fit the snapshot is invalidTransition.
 */
#include "PrylTradeStorage/values/TradeCommittedPlanRecovery.hpp"

#include "Platform/UuidText.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <algorithm>

namespace pryltradestorage {
namespace {

void requireRecoveryInput(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

void requireRecoveryTransition(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidTransition);
}

// An unanswered mutation is settled when its abort is proven, or when it is an abort whose target was
// answered.
bool settledWithoutAnswer(const TradeJournalActionRecord& record, const TradeJournalSnapshot& prior)
{
    // Looked up first, so a mutation with a proven abort is settled without asking the record for
    // its proof.
    if (prior.hasAbortProof(record.intent.operationID))
        return true;
    // `abort` below points into this proof, so the proof is held in a local until the function
    // returns.
    const auto proof = record.proven();
    const auto* abort
        = std::get_if<pryltrade::ServiceLedgerTradeMutation::Abort>(&proof->checked.mutation.value());
    if (!abort)
        return false;
    const std::string& targetID = abort->original->operationID();
    // Take an unanswered abort of operation X: it is settled once some action in `prior` with the
    // operation id X has a completion. If X has none either, the abort stays open and the recovery
    // is refused.
    return std::ranges::any_of(prior.actions, [&](const TradeJournalActionRecord& other) {
        return other.completion && other.intent.operationID == targetID;
    });
}

} // namespace

TradeCommittedPlanRecovery TradeCommittedPlanRecovery::make(std::string requestID, std::string tradeID,
    TradeServerSaveReceipt baseline, std::string cartridgeToken, std::uint64_t nativeGeneration)
{
    requireRecoveryInput(JournalCodec::hex(requestID, 32));
    requireRecoveryInput(JournalCodec::hex(tradeID, 32));
    requireRecoveryInput(nativeGeneration != 0);
    // Runs after the id and generation checks, so a malformed id is reported before any fault of
    // the receipt.
    baseline.validate();
    return { std::move(requestID), std::move(tradeID), std::move(baseline), std::move(cartridgeToken),
        nativeGeneration };
}

void TradeCommittedPlanRecovery::validate(
    const TradeJournalPlan& freshPlan, const TradeJournalSnapshot& prior) const
{
    // A delivered save is played again only when the ledger never received it: its deliver was never
    // journaled, or the ledger proved it aborted.
    const bool deliveredLocally = prior.phase == TradeJournalPhase::delivered;
    // Both phases come before a delivery the service has confirmed; the checks below also refuse a
    // snapshot that holds a delivered server save.
    requireRecoveryTransition(deliveredLocally || prior.phase == TradeJournalPhase::deliveryPrepared);
    requireRecoveryTransition(prior.plan.has_value());
    requireRecoveryTransition(prior.debt.has_value());
    // The local save receipt must be there in the delivered phase and absent in the prepared one;
    // either mismatch is refused.
    requireRecoveryTransition(prior.deliveredSave.has_value() == deliveredLocally);
    requireRecoveryTransition(!prior.deliveredServerSave);
    requireRecoveryTransition(requestID == prior.debt->requestID);
    requireRecoveryTransition(tradeID == prior.debt->tradeID);
    requireRecoveryTransition(baseline == prior.baseline.serverSave);
    requireRecoveryTransition(baseline.scope == prior.scope);
    requireRecoveryTransition(freshPlan.cartridgeToken == cartridgeToken);
    requireRecoveryTransition(freshPlan.nativeGeneration == nativeGeneration && nativeGeneration != 0);
    // Reached only after `prior.plan` was found present above, as dereferencing an empty optional
    // is undefined.
    const TradeJournalPlan& sealed = *prior.plan;
    // The load must differ in its token or its generation. With the same token, generation 4 may
    // replace 3, but 3 may not replace 3. `cartridgeToken` stands for the fresh plan's token here,
    // since the two were found equal above.
    requireRecoveryTransition(
        cartridgeToken != sealed.cartridgeToken || freshPlan.nativeGeneration != sealed.nativeGeneration);
    // Only the load may change: the images before and after, the received Pokémon and the slot
    // must be those already sealed.
    requireRecoveryTransition(freshPlan.preimage == sealed.preimage && freshPlan.postimage == sealed.postimage
        && freshPlan.received == sealed.received && freshPlan.slot == sealed.slot);
    // A deliver without an abort proof blocks the recovery even when it has a completion, and a
    // collect blocks it in any state.
    requireRecoveryTransition(
        std::ranges::none_of(prior.actions, [&](const TradeJournalActionRecord& record) {
            return (record.intent.action == TradeJournalAction::deliver
                       && !prior.hasAbortProof(record.intent.operationID))
                || record.intent.action == TradeJournalAction::collect;
        }));
    for (const TradeJournalActionRecord& record : prior.actions) {
        if (!record.completion)
            requireRecoveryTransition(settledWithoutAnswer(record, prior));
    }
    // Last, the fresh plan must also stand on its own against the baseline, debt and scope that
    // the snapshot already holds.
    freshPlan.validate(prior.baseline, *prior.debt, prior.scope);
}

nlohmann::json toJson(const TradeCommittedPlanRecovery& recovery)
{
    return { { "requestID", recovery.requestID }, { "tradeID", recovery.tradeID },
        { "baseline", toJson(recovery.baseline) }, { "cartridgeToken", recovery.cartridgeToken },
        { "nativeGeneration", recovery.nativeGeneration } };
}

TradeCommittedPlanRecovery recoveryFromJson(JournalObjectReader object)
{
    // Members are read in key order, which text requires. `toJson` may list them otherwise because
    // nlohmann::json keeps object keys sorted.
    TradeServerSaveReceipt baseline = receiptFromJson(object.object("baseline"));
    std::string cartridgeToken = object.text("cartridgeToken");
    if (!platform::isUppercaseUuid(cartridgeToken))
        throw nlohmann::json::other_error::create(501, "cartridgeToken is not a UUID", nullptr);
    const auto nativeGeneration = object.integer<std::uint64_t>("nativeGeneration");
    std::string requestID = object.text("requestID");
    std::string tradeID = object.text("tradeID");
    object.end();
    return { std::move(requestID), std::move(tradeID), std::move(baseline), std::move(cartridgeToken),
        nativeGeneration };
}

} // namespace pryltradestorage
