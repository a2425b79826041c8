/*
 * Turns the plan gameplay is about to write, and later the save that came of it, into journal
 * entries a resumed delivery can continue from. The closure from sealing checks the session and
 * the plan before it journals the plan; persist then holds the finished save against that
 * journaled plan through localReceipt, records it and journals the deliver intent. Each journal
 * write takes the token of the snapshot it builds on and yields the next snapshot, so the order
 * plan, delivered save, intent is fixed. Sending the prepared intent is left to the caller of
 * persist.
 */
#include "PrylSaveCoordinator/delivery/TradeDeliveryCoordinator.hpp"
#include "PrylSaveCoordinator/delivery/TradeDeliveryError.hpp"

#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylTrade/TradeDeliveryPlanner.hpp"

#include <algorithm>

namespace prylsavecoordinator {

namespace {

using pryltradestorage::TradeJournalPhase;
using pryltradestorage::TradeJournalSnapshot;
using SealCase = TradeDeliveryError::Case;

// The caller picks the failure, so a plan that does not match (unsealedPlan) stays distinct from a
// save that fails its proof (invalidCompletion).
void requireSealing(bool condition, SealCase failure)
{
    if (!condition)
        throw TradeDeliveryError(failure);
}

// A UUID as the journal spells it: upper-case, with hyphens.
std::string journalUuid(const QUuid& uuid)
{
    // QUuid prints braces and lower-case digits by default, so both are changed here: {ab12...}
    // becomes AB12.... Receipts are compared as a whole, and another spelling of the same id would
    // make them differ.
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string journalUuid(const prylcore::Uuid& bytes)
{
    return journalUuid(SaveReconciliationSelection::tokenOf(bytes));
}

// The record a committed plan delivers is the debt's, with its mail detached where it held mail: bytes and
// storage kind.
bool receivesDebt(const pryltrade::PartyMon& received, const pryltrade::ServiceLedgerTradeDebt& debt)
{
    // Storage is compared on its own, so a record with matching content but another storage kind
    // is refused.
    const auto expected = pryltrade::TradeDeliveryPlanner::committedReceived(debt.expectedReceived());
    return received == expected && received.storage() == expected.storage();
}

} // namespace

// The closure shares progress with its creator, who thereby sees the sealed snapshot, and keeps
// its own copy of the session. It holds a bare pointer to the coordinator, which must outlive it.
TradeDeliveryPlanSeal TradeDeliveryCoordinator::sealing(
    std::shared_ptr<DeliveryPlanProgress> progress, RecoveredTradeSession recovered, std::uint64_t epoch)
{
    return [this, progress = std::move(progress), recovered = std::move(recovered), epoch](
               pryltrade::TradeDeliveryPlan plan) {
        return sealOnce(progress, recovered, epoch, std::move(plan));
    };
}

// Parameters are taken by value because the coroutine frame has to keep them alive across the
// suspension in seal.
QCoro::Task<void> TradeDeliveryCoordinator::sealOnce(std::shared_ptr<DeliveryPlanProgress> progress,
    RecoveredTradeSession recovered, std::uint64_t epoch, pryltrade::TradeDeliveryPlan plan)
{
    // The journal is never touched for a seal out of turn.
    if (!progress->open || progress->sealed)
        throw TradeDeliveryError(SealCase::unsealedPlan);
    // If seal throws, neither the snapshot nor the flag changes. On success the new snapshot must
    // replace the old one, since its token is the one the next journal write passes.
    progress->snapshot = co_await seal(std::move(plan), std::move(recovered), progress->snapshot, epoch);
    progress->sealed = true;
}

// Ownership is checked before the journal write and again after it: the first check keeps a stale
// session from writing, the second keeps gameplay from going on with a game that changed
// meanwhile.
QCoro::Task<TradeJournalSnapshot> TradeDeliveryCoordinator::seal(pryltrade::TradeDeliveryPlan plan,
    RecoveredTradeSession recovered, TradeJournalSnapshot snapshot, std::uint64_t revision)
{
    co_await owns(recovered, revision);
    const auto& selection = recovered.selection();
    const auto& debt = recovered.recovery.debt;
    const auto& identity = plan.identity;
    // The plan must belong to this very load of the cartridge: the same token and generation as
    // the session, the same ROM and lineage as the journal's scope, and the same trade as the
    // debt.
    requireSealing(SaveReconciliationSelection::tokenOf(identity.cartridgeToken()) == selection.token
            && identity.nativeGeneration() == selection.generation
            && identity.romSHA1() == snapshot.scope.romSHA1 && identity.lineage() == snapshot.scope.lineage
            && plan.tradeID == debt.tradeID,
        SealCase::unsealedPlan);
    requireSealing(receivesDebt(plan.received, debt), SealCase::unsealedPlan);

    TradeJournalSnapshot sealed;
    // The phase decides the kind of entry. A committed trade takes its first plan; a trade already
    // at deliveryPrepared or delivered takes a recovery plan, which also names the request, the
    // baseline's server save and the cartridge load it was made on.
    if (snapshot.phase == TradeJournalPhase::committed) {
        sealed = m_journal->recordPlan(plan, snapshot.scope, snapshot.token);
    } else if (snapshot.phase == TradeJournalPhase::deliveryPrepared
        || snapshot.phase == TradeJournalPhase::delivered) {
        const auto recovery = pryltradestorage::TradeCommittedPlanRecovery::make(debt.requestID, debt.tradeID,
            snapshot.baseline.serverSave, journalUuid(selection.token), identity.nativeGeneration());
        sealed = m_journal->recordRecoveryPlan(plan, recovery, snapshot.scope, snapshot.token);
    } else {
        // Phases such as synchronized or collected accept no further plan.
        throw TradeDeliveryError(SealCase::recoveryRequired);
    }
    // The plan stays journaled even when the game is no longer ours: recovery resumes from it.
    co_await owns(recovered, revision);
    co_return sealed;
}

// Builds the receipt only after linking plan, game memory, completed save and battery to one
// another; it reads the snapshot but writes nothing to the journal. The first failed link throws.
pryltradestorage::TradeDeliveredSaveReceipt TradeDeliveryCoordinator::localReceipt(
    const ControlledSaveCompletion& completion, const RecoveredTradeSession& recovered,
    const TradeJournalSnapshot& snapshot)
{
    // These optionals are dereferenced below, so they are tested first.
    requireSealing(completion.plan && completion.ramReceipt && snapshot.plan, SealCase::unsealedPlan);
    const auto& plan = *completion.plan;
    requireSealing(pryltradestorage::TradeJournalPlan::of(plan) == *snapshot.plan, SealCase::unsealedPlan);

    const auto proven = [](bool condition) { requireSealing(condition, SealCase::invalidCompletion); };
    const auto& selection = recovered.selection();
    const auto& scope = snapshot.scope;
    const auto& identity = completion.identity;
    const auto generation = identity.nativeGeneration();
    proven(identity == plan.identity);
    proven(SaveReconciliationSelection::tokenOf(identity.cartridgeToken()) == selection.token);
    proven(generation == selection.generation);
    proven(identity.romSHA1() == scope.romSHA1 && identity.lineage() == scope.lineage);

    // The party in the game must be exactly what the plan said it would become, and the received
    // record must still be the debt's.
    proven(completion.party == plan.postimage);
    proven(receivesDebt(plan.received, recovered.recovery.debt));
    const auto otName = plan.received.otName();
    // A single byte other than 0xFF in otName fails the completion, even where the record matches
    // the debt.
    proven(std::ranges::all_of(otName, [](std::uint8_t byte) { return byte == 0xFF; }));

    const auto& ram = *completion.ramReceipt;
    proven(ram.generation == generation && ram.romID == selection.romSHA1);

    const auto& proof = completion.proof;
    const auto& baseline = snapshot.baseline;
    proven(proof.sessionGeneration == generation && proof.frameSequence != 0);
    proven(proof.image.romSHA1 == selection.romSHA1);
    // Exactly one save may lie between baseline and proof: a baseline counter of 7 demands 8. The
    // cast keeps the sum in 32 bits, so 4294967295 is followed by 0.
    proven(proof.image.generation == static_cast<std::uint32_t>(baseline.saveCounter + 1u));
    // Together with the counter this ties the new save directly to the baseline image.
    proven(proof.previousDigest == baseline.rawImageDigest);
    proven(proof.previousLineage == proof.image.lineage);

    const auto& battery = completion.battery;
    proven(battery.completed.sessionGeneration == generation);
    // The battery may be committed at the frame of the proof or a later one, but its bytes must
    // still be those of the proven image.
    proven(battery.completed.frameSequence >= proof.frameSequence);
    proven(battery.completed.image.romSHA1() == selection.romSHA1);
    proven(battery.completed.image.bytes() == proof.image.bytes);
    proven(battery.stored.image == battery.completed.image);

    // Lineage, generation and digest are derived again from the image bytes, so the fields carried
    // by the proof are not taken at their word.
    const auto saved = prylruntime::GameSaveProfile::savedIdentity(selection.romSHA1, proof.image.bytes);
    proven(saved.lineage == scope.lineage && saved.generation == proof.image.generation
        && saved.imageDigest == proof.image.digest);
    // The party is read back out of the saved image; without this a save could pass that lacks the
    // party gameplay reported.
    const prylruntime::FireRedSavedParty party(proof.image, *proof.previousLineage);
    proven(party.bytes() == completion.party.bytes() && party.countByte() == completion.party.countByte());

    return pryltradestorage::TradeDeliveredSaveReceipt::make(proof.image.digest,
        battery.stored.image.digest(), proof.image.generation, completion.party, journalUuid(selection.token),
        generation, proof.frameSequence, journalUuid(ram.id), journalUuid(battery.commitID));
}

// Can be repeated for the same save: it then returns the deliver intent already journaled instead
// of making a second one.
TradeDeliveryPendingSave TradeDeliveryCoordinator::persist(const ControlledSaveCompletion& completion,
    const RecoveredTradeSession& recovered, TradeJournalSnapshot snapshot)
{
    const auto recoveryRequired = [] { return TradeDeliveryError(SealCase::recoveryRequired); };
    auto receipt = localReceipt(completion, recovered, snapshot);
    auto s = std::move(snapshot);
    switch (s.phase) {
    // Only deliveryPrepared records the save. In the later phases the journaled receipt must equal
    // this one, so another save cannot take its place.
    case TradeJournalPhase::deliveryPrepared:
        s = m_journal->recordDeliveredSave(receipt, s.scope, s.token);
        break;
    case TradeJournalPhase::delivered:
    case TradeJournalPhase::synchronized:
    case TradeJournalPhase::collected:
        if (s.deliveredSave != receipt)
            throw recoveryRequired();
        break;
    default:
        throw recoveryRequired();
    }

    const auto& debt = recovered.recovery.debt;
    const auto& image = completion.proof.image.bytes;
    // An aborted deliver is never sent again, even of the very same save.
    const auto last = std::find_if(s.actions.rbegin(), s.actions.rend(), [&](const auto& record) {
        return record.intent.action == pryltradestorage::TradeJournalAction::deliver
            && !s.hasAbortProof(record.intent.operationID);
    });
    // The search runs backwards, so this is the newest deliver without an abort proof.
    if (last != s.actions.rend()) {
        const auto mutation = last->recoveredMutation();
        const auto* deliver = std::get_if<pryltrade::ServiceLedgerTradeMutation::Deliver>(&mutation.value());
        // With the same debt and image the earlier intent is reused, operation id included, so a
        // retry repeats one operation.
        if (deliver && deliver->debt == debt && deliver->image == image) {
            // In these phases the journal must also hold the service's answer: the delivered
            // outcome, the recorded server save and this receipt have to agree on one save.
            if (s.phase == TradeJournalPhase::synchronized || s.phase == TradeJournalPhase::collected) {
                const auto& server = s.deliveredServerSave;
                const auto* answered = last->completion
                    ? std::get_if<pryltradestorage::TradeJournalActionOutcome::Delivered>(
                        &last->completion->outcome.value)
                    : nullptr;
                if (!server || server->rawImageDigest != receipt.rawImageDigest
                    || server->saveCounter != receipt.saveCounter || !answered
                    || answered->receipt != *server)
                    throw recoveryRequired();
            }
            // Copied before s is moved from, because last points into the actions of s.
            auto intent = last->intent;
            return { std::move(s), std::move(receipt), std::move(intent) };
        }
    }
    // A new deliver may start only from delivered; a later phase without a matching deliver
    // contradicts itself.
    if (s.phase != TradeJournalPhase::delivered)
        throw recoveryRequired();
    const pryltrade::ServiceLedgerTradeMutation mutation(
        pryltrade::ServiceLedgerTradeMutation::Deliver { debt, image, m_ports.newOperationID() });
    auto intent = pryltradestorage::TradeJournalActionIntent::make(s.scope, mutation);
    // The intent is journaled before it is returned, so its operation id is on record by the time
    // the caller can send it.
    auto prepared = m_journal->prepareAction(intent, s.scope, s.token);
    return { std::move(prepared), std::move(receipt), std::move(intent) };
}

} // namespace prylsavecoordinator
