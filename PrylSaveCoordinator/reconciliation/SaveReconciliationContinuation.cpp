/*
 * Proves, without waiting or touching a port, that a settlement and a recovered trade describe the
 * same finished trade. Each record is tied to the next by equality: recovery to journal, journal
 * to plan and receipt, receipt to proven image, image to battery commit, and finally image to
 * party. The early steps prove that the optional parts exist, and the later ones dereference them,
 * so the order matters. `collectedSteps` runs it before its first await; a normal return is the
 * only sign of success.
 */
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"
#include "PrylTradeStorage/values/TradeJournalPlan.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <optional>

namespace prylsavecoordinator {
namespace {

// A UUID as the trade journal writes it: upper-case text without braces.
std::string continuationUuidText(const prylcore::Uuid& bytes)
{
    // Qt prints UUIDs in lower case, and the journal's ids are compared as plain strings, so
    // without the upper-casing an id containing a letter would not match.
    return SaveReconciliationSelection::tokenOf(bytes).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::string continuationUuidText(const QUuid& token)
{
    return token.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace

void SaveReconciliation::validateCollectedContinuation(
    const TradeDeliverySettlement& settlement, const RecoveredTradeSession& recovered)
{
    // Gives each mismatch below the same reason, so the error doesn't tell which one failed.
    const auto proven = [](bool condition) { require(condition, Reason::invalidReply); };
    const pryltrade::ServiceSaveReceipt& receipt = settlement.receipt;
    const pryltradestorage::TradeJournalSnapshot& journal = settlement.journal;
    const pryltradestorage::TradeJournalSnapshot& recoveredJournal = recovered.recovery.journal;
    const pryltrade::ServiceLedgerTradeDebt& debt = recovered.recovery.debt;
    const SaveReconciliationSelection& selection = recovered.selection();
    const SaveReconciliationAccount& account = recovered.account;

    // This is the stage recorded with the recovery. That the trade has since been collected is
    // proven from the settlement's journal below.
    proven(recovered.recovery.stage == pryltrade::ServiceLedgerTradeStage::committed);
    // Everything dereferenced just below is tested here first; moving a reference above this line
    // could read an empty value.
    proven(settlement.completion && journal.deliveredSave && settlement.completion->ramReceipt
        && settlement.completion->plan);
    const ControlledSaveCompletion& completion = *settlement.completion;
    const prylruntime::CompletedGameSave& proof = completion.proof;
    const prylruntime::ValidatedSaveImage& image = proof.image;
    const ControlledBatteryCommit& battery = completion.battery;
    const pryltrade::TradeDeliveryPlan& plan = *completion.plan;
    const prylruntime::RAMTransactionReceipt& ram = *completion.ramReceipt;
    const pryltradestorage::TradeDeliveredSaveReceipt& delivered = *journal.deliveredSave;

    proven(journal.phase == pryltradestorage::TradeJournalPhase::collected);
    // Only the fields that must stay fixed are compared, not the whole snapshots, so the
    // settlement's journal may have moved on in phase and delivery records.
    proven(journal.scope == recoveredJournal.scope && journal.reservationID == recoveredJournal.reservationID
        && journal.baseline == recoveredJournal.baseline && journal.debt == recoveredJournal.debt);
    proven(journal.requestID == debt.requestID);
    proven(journal.debt && journal.debt->tradeID == debt.tradeID);
    const std::string& tradeID = debt.tradeID;

    // The journal keeps the receipt in its own form, so that form is built again from the
    // service's receipt and compared whole. The plan is treated the same way.
    proven(journal.deliveredServerSave
        == pryltradestorage::TradeServerSaveReceipt::make(journal.scope, receipt));
    proven(journal.plan == pryltradestorage::TradeJournalPlan::of(plan));

    // The completed party is matched twice: directly with the plan's result, and in journal form
    // with the delivered record.
    proven(plan.identity == completion.identity && plan.tradeID == tradeID
        && completion.party == plan.postimage
        && pryltradestorage::TradeJournalParty::of(completion.party) == delivered.party);

    proven(delivered.cartridgeToken == continuationUuidText(selection.token));
    proven(delivered.nativeGeneration == selection.generation);
    // Already equal to the selection's generation; the proof, the battery write and the RAM
    // transaction are all measured against it.
    const std::uint64_t generation = delivered.nativeGeneration;

    const pryltrade::TradeDeliveryIdentity& identity = completion.identity;
    // The lineage comes from the receipt's scope, which ties the delivered game to the campaign
    // the service knows.
    proven(SaveReconciliationSelection::tokenOf(identity.cartridgeToken()) == selection.token
        && identity.nativeGeneration() == generation && identity.romSHA1() == selection.romSHA1
        && identity.lineage() == receipt.scope.lineage);
    proven(journal.scope.origin == account.origin && journal.scope.pathPrefix == account.pathPrefix
        && journal.scope.playerID == account.playerID && journal.scope.romSHA1 == selection.romSHA1);
    // The connection's own generations are left to the caller, which compares the whole presence.
    proven(presenceNames(recovered.presence(), selection, account));

    TradeRecoveryValidation::selected(
        receipt, debt, pryltrade::ServiceLedgerTradeStage::delivered, journal.scope);

    // The image's generation is its save counter, so it has to equal the receipt's counter.
    proven(proof.sessionGeneration == generation && image.romSHA1 == selection.romSHA1
        && image.digest == receipt.digest && image.generation == receipt.counter);
    // The save the proven one replaced is the trade's baseline.
    proven(proof.previousDigest == debt.baseline.digest);
    proven(proof.previousLineage == image.lineage);

    // The battery write may complete at or after the proof's frame. With the proof at frame 880
    // and the write at 900, this passes, and `collectedSteps` then needs a boundary of 900 or
    // later.
    proven(battery.completed.sessionGeneration == generation
        && battery.completed.image.romSHA1() == selection.romSHA1
        && battery.completed.frameSequence >= proof.frameSequence
        && image.bytes == battery.completed.image.bytes());
    // What was read back after the write is what was written.
    proven(battery.stored.image == battery.completed.image);

    // Two digests are recorded, one of the proven image and one of the stored image, and each is
    // compared with its own source. The completion frame is the proof's, not the battery write's.
    proven(delivered.rawImageDigest == image.digest
        && delivered.storageDigest == battery.stored.image.digest()
        && delivered.saveCounter == image.generation && delivered.completionFrame == proof.frameSequence
        && delivered.diskCommitID == continuationUuidText(battery.commitID)
        && delivered.ramTransactionID == continuationUuidText(ram.id));
    proven(ram.generation == generation && ram.romID == selection.romSHA1);

    // The receipt authorises exactly the proven bytes; nothing is written.
    prylruntime::AuthoritativeBatteryReplacement(image.bytes, context(receipt), std::nullopt);

    // Reads the party out of the proven image itself instead of relying on the record of it.
    const prylruntime::FireRedSavedParty party(image, *proof.previousLineage);
    // As `completion.party` equals the plan's result, this shows that the saved bytes really hold
    // the party the trade was to deliver.
    proven(party.bytes() == completion.party.bytes() && party.countByte() == completion.party.countByte());
}

} // namespace prylsavecoordinator
