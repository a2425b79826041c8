/*
 * Builds the events of one sample trade, seen from player-a, and chains them into a journal in
 * memory. Small builders make the save images, checkpoints, mutations, plans and receipts; the
 * public functions wrap them into single events or whole sequences. The builders return equal
 * values on every call, so a completion made separately still matches the intent that was
 * prepared. A journal turns events into records, each linked to the one before by revision and
 * digest, and keeps both the resulting snapshot and the encoded files.
 */
#include "PrylTradeStorage/tests/TradeJournalStory.hpp"

#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

namespace journalstory {
namespace {

namespace slf = pryltrade::ledgerfixtures;
using namespace pryltradestorage;
using StoryMutation = pryltrade::ServiceLedgerTradeMutation;
using StoryOutcome = TradeJournalActionOutcome;
using StoryBytes = std::vector<std::uint8_t>;

constexpr std::int64_t offeredSlot = 2;
// The request and trade IDs are shared by the journal's debt, plan, outcomes and receipts, which
// have to name the same trade.
const std::string requestID(32, 'e');
const std::string tradeID(32, 'f');
const std::string sealedToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
// The same 16 bytes that sealedToken spells out, so the committed plan and the delivered save name
// one cartridge.
const prylcore::Uuid sealedCartridge { 0x0F, 0x1E, 0x2D, 0x3C, 0x4B, 0x5A, 0x69, 0x78, 0x87, 0x96, 0xA5, 0xB4,
    0xC3, 0xD2, 0xE1, 0xF0 };
// Another cartridge identity, used by the re-plans to stand for a cartridge loaded again.
const prylcore::Uuid reloadedCartridge { 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x40, 0x71, 0x82, 0x93, 0xA4,
    0xB5, 0xC6, 0xD7, 0xE8, 0xF9 };

// Fills a full-size image with a pattern that wraps at 256: with seed 1, byte 0 is 1 and byte 37
// is 37 * 7 + 1 = 260, stored as 4. Images with different seeds differ in every byte, so their
// digests differ as well.
StoryBytes saveImage(std::uint8_t seed)
{
    StoryBytes bytes(TradeJournalBaseline::saveImageBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

const StoryBytes& baseImage()
{
    static const StoryBytes image = saveImage(1);
    return image;
}

const StoryBytes& deliveredImage()
{
    static const StoryBytes image = saveImage(3);
    return image;
}

pryltrade::PartyMon plainRecord(std::uint8_t fill)
{
    return pryltrade::PartyMon(
        StoryBytes(pryltrade::PartyMon::size, fill), pryltrade::PartyMon::Storage::plaintext);
}

// Two plain records and the offered one in slot 2.
pryltrade::TradePartyImage baseParty()
{
    // Six slots of 100 bytes, of which the first three are filled. Slot 2 starts at byte 200, and
    // the unused slots stay zero.
    StoryBytes bytes(600, 0);
    std::fill(bytes.begin(), bytes.begin() + 100, std::uint8_t { 0x11 });
    std::fill(bytes.begin() + 100, bytes.begin() + 200, std::uint8_t { 0x22 });
    std::ranges::copy(slf::record(25).bytes(), bytes.begin() + offeredSlot * 100);
    return { bytes, 3 };
}

// Player-a's checkpoint of the base image, revision 6.
pryltrade::ServiceSaveReceipt ownCheckpoint()
{
    pryltrade::ServiceSaveReceipt receipt = slf::checkpoint("a", 6, 'a');
    // The fixture's digest is replaced by that of the image the baseline really carries, so image
    // and receipt describe the same save.
    receipt.digest = JournalCodec::digest(baseImage());
    return receipt;
}

pryltrade::ServiceLedgerTradeDebt ledgerDebt()
{
    pryltrade::ServiceLedgerTradeDebt debt = slf::debt();
    debt.baseline = ownCheckpoint();
    return debt;
}

pryltrade::ServiceLedgerTradeRequest ownRequest()
{
    pryltrade::ServiceLedgerTradeRequest request = slf::request();
    request.from = ownCheckpoint();
    return request;
}

// The service's acceptance of the delivered image as revision 7, answering the deliver.
pryltrade::ServiceSaveReceipt deliveryCheckpoint()
{
    pryltrade::ServiceSaveReceipt receipt = slf::checkpoint("a", 7, 'd');
    receipt.digest = JournalCodec::digest(deliveredImage());
    // The counter is 41 here and in deliveredSave, one above the 40 of the baseline.
    receipt.counter = 41;
    // Operation '4' is the one deliverMutation sends, which ties this receipt to that deliver.
    receipt.transactionID = slf::operationID('4');
    receipt.purpose = pryltrade::ServiceSavePurpose::tradeDelivery;
    receipt.tradeID = tradeID;
    receipt.baseDigest = JournalCodec::digest(baseImage());
    return receipt;
}

TradeJournalBaseline baseline()
{
    return TradeJournalBaseline::make(baseImage(), std::string(64, 'd'), 40, baseParty(), slf::record(25),
        TradeServerSaveReceipt::make(scope(), ownCheckpoint()));
}

// The same saved state offering slot 0's record instead.
TradeJournalBaseline baselineOfferingAnother()
{
    // Fill 0x11 is what baseParty puts in slot 0, so the offered record does belong to the party.
    return TradeJournalBaseline::make(baseImage(), std::string(64, 'd'), 40, baseParty(), plainRecord(0x11),
        TradeServerSaveReceipt::make(scope(), ownCheckpoint()));
}

// Each mutation has its own operation ID: '1' reserve, '2' accept, '3' cancel, '4' deliver, '5'
// collect, and '6' to '8' for the aborts of reserve, accept and deliver. Completions and receipts
// refer to these IDs, so changing one means changing every place that names it.
StoryMutation reserveMutation()
{
    pryltrade::ServiceLedgerTradeQuote quote = slf::quote();
    quote.baseline = ownCheckpoint();
    return StoryMutation::Reserve { quote, slf::operationID('1'), std::nullopt };
}

// The fixture's request goes from player-a to the peer. Accepting reverses the roles, so both
// sides are swapped field by field, and only then is player-a's checkpoint set, now on the
// receiving side.
StoryMutation acceptMutation()
{
    pryltrade::ServiceLedgerTradeRequest request = slf::request();
    std::swap(request.from, request.to);
    std::swap(request.fromGiven, request.toGiven);
    std::swap(request.fromSlot, request.toSlot);
    std::swap(request.fromNickname, request.toNickname);
    request.to = ownCheckpoint();
    return StoryMutation::Accept { request, slf::operationID('2'), std::nullopt };
}

StoryMutation withdrawMutation()
{
    return StoryMutation::Cancel { ownRequest(), ownRequest().from.scope, slf::operationID('3') };
}

StoryMutation deliverMutation()
{
    return StoryMutation::Deliver { ledgerDebt(), deliveredImage(), slf::operationID('4') };
}

StoryMutation collectMutation()
{
    return StoryMutation::Collect { ledgerDebt(), deliveryCheckpoint(), slf::operationID('5') };
}

// An abort is built from the whole mutation it aborts but carries an operation ID of its own.
StoryMutation abortOfReserve()
{
    return StoryMutation::abort(reserveMutation(), slf::operationID('6'));
}

StoryMutation abortOfAccept()
{
    return StoryMutation::abort(acceptMutation(), slf::operationID('7'));
}

StoryMutation abortOfDeliver()
{
    return StoryMutation::abort(deliverMutation(), slf::operationID('8'));
}

TradeJournalActionIntent intentOf(const StoryMutation& mutation)
{
    return TradeJournalActionIntent::make(scope(), mutation);
}

JournalEvent preparing(const StoryMutation& mutation)
{
    return { JournalEvent::ActionPrepared { intentOf(mutation) } };
}

// The intent is built again from the mutation instead of being taken from the prepared event; the
// two match because the builders are deterministic.
TradeJournalActionCompletion completionOf(const StoryMutation& mutation, StoryOutcome outcome)
{
    return TradeJournalActionCompletion::make(intentOf(mutation), std::move(outcome));
}

// The ledger's proof that `abortMutation` aborted the mutation of `targetOperationID`.
TradeJournalActionCompletion abortCompletion(const StoryMutation& abortMutation, char targetOperationID)
{
    const TradeJournalActionIntent abort = intentOf(abortMutation);
    return TradeJournalActionCompletion::make(abort,
        { StoryOutcome::Aborted {
            slf::operationID(targetOperationID), abort.fields().at("intent_digest").get<std::string>() } });
}

TradeJournalActionCompletion abortCompletion()
{
    return abortCompletion(abortOfReserve(), '1');
}

TradeJournalActionCompletion withdrawCompletion()
{
    return completionOf(withdrawMutation(), { StoryOutcome::Cancelled { requestID } });
}

TradeJournalActionCompletion collectCompletion()
{
    // Names the deliver's operation '4', whose save was collected, and not the collect's own '5'.
    return completionOf(collectMutation(), { StoryOutcome::Collected { tradeID, slf::operationID('4') } });
}

TradeJournalDebt journalDebt()
{
    const pryltrade::ServiceLedgerTradeDebt debt = ledgerDebt();
    return TradeJournalDebt::make(requestID, tradeID, debt.incoming, debt.given, 9, std::nullopt);
}

// The planner's result for the committed trade on the cartridge loaded as `cartridge`, `generation`:
// the received record replaces the offered one in its slot.
pryltrade::TradeDeliveryPlan planOn(const prylcore::Uuid& cartridge, std::uint64_t generation)
{
    const pryltrade::PartyMon received = ledgerDebt().expectedReceived();
    StoryBytes postimage = baseParty().bytes();
    std::ranges::copy(received.bytes(), postimage.begin() + offeredSlot * 100);
    return { tradeID,
        pryltrade::TradeDeliveryIdentity(scope().romSHA1, scope().lineage, cartridge, generation),
        baseParty(), pryltrade::TradePartyImage(postimage, 3),
        { pryltrade::TradeDeliveryPlan::Disposition::Kind::replace, offeredSlot }, received, {} };
}

// Made once: every story record that carries the plan asks for it, and building it checks both parties.
TradeJournalPlan plan()
{
    // Takes deliveryPlan, the plan for sealedCartridge at generation 1. Re-plans do not pass
    // through this cached value.
    static const TradeJournalPlan committed = TradeJournalPlan::of(deliveryPlan());
    return committed;
}

TradeDeliveredSaveReceipt deliveredSave()
{
    // Takes the party from the plan's postimage and the digest from the delivered image, so this
    // receipt agrees with both the Prepared event and the service's checkpoint.
    return TradeDeliveredSaveReceipt::make(JournalCodec::digest(deliveredImage()), std::string(64, 'e'), 41,
        plan().postimage.image(), sealedToken, 1, 100, "5A6B7C8D-9E0F-4A1B-8C2D-3E4F5A6B7C8D",
        "6B7C8D9E-0F1A-4B2C-9D3E-4F5A6B7C8D9E");
}

const StoryBytes& laterImage()
{
    static const StoryBytes image = saveImage(5);
    return image;
}

// Player-a's checkpoint two revisions after the delivery.
pryltrade::ServiceSaveReceipt laterCheckpoint()
{
    pryltrade::ServiceSaveReceipt later = slf::checkpoint("a", 9, 'c');
    later.digest = JournalCodec::digest(laterImage());
    // laterBaseline passes the same 50; the two have to be changed together.
    later.counter = 50;
    return later;
}

TradeJournalBaseline laterBaseline()
{
    return TradeJournalBaseline::make(laterImage(), std::string(64, 'd'), 50, baseParty(), slf::record(25),
        TradeServerSaveReceipt::make(scope(), laterCheckpoint()));
}

JournalEvent reservation(const TradeJournalIntent& intent)
{
    return { JournalEvent::Reserved { firstReservation(), intent, baseline() } };
}

} // namespace

// The one scope all records and receipts here are made for. Its values are fixed, so its storage
// key is the same on each call.
TradeJournalScope scope()
{
    return TradeJournalScope::make("account-a", "https://trade.example.net", "/api/v3", "player-a",
        std::string(pryltrade::ServiceLedgerTradeROMs::fireRed), std::string(32, '1'), "0000000a");
}

const std::string& firstReservation()
{
    static const std::string id = "0F3C2A55-8E0B-4D6A-9C51-6B1F7E2D9A40";
    return id;
}

const std::string& nextReservation()
{
    static const std::string id = "7D1E4B22-3C5F-4A6E-8B90-1C2D3E4F5A6B";
    return id;
}

// Opens the story as the requesting side; reservedAccepting opens it with the same reservation ID
// and baseline as the accepting side.
JournalEvent reserved()
{
    return reservation(TradeJournalIntent::request("player-b", 4));
}

JournalEvent prepareReserve()
{
    return preparing(reserveMutation());
}

JournalEvent completeReserve()
{
    return { JournalEvent::ActionCompleted {
        completionOf(reserveMutation(), { StoryOutcome::Reserved { requestID } }) } };
}

JournalEvent requested()
{
    return { JournalEvent::Requested { requestID } };
}

// Besides the debt, this carries the operation ID and request digest of the reserve, which link
// the peer's commitment to the request that player-a prepared.
JournalEvent peerCommitted()
{
    return { JournalEvent::PeerCommitted {
        journalDebt(), slf::operationID('1'), intentOf(reserveMutation()).requestDigest } };
}

JournalEvent prepared()
{
    return { JournalEvent::Prepared { plan() } };
}

JournalEvent delivered()
{
    return { JournalEvent::Delivered { deliveredSave() } };
}

JournalEvent prepareDeliver()
{
    return preparing(deliverMutation());
}

JournalEvent completeDeliver()
{
    return { JournalEvent::ActionCompleted { completionOf(deliverMutation(),
        { StoryOutcome::Delivered { TradeServerSaveReceipt::make(scope(), deliveryCheckpoint()) } }) } };
}

JournalEvent synchronized()
{
    return { JournalEvent::Synchronized { TradeServerSaveReceipt::make(scope(), deliveryCheckpoint()) } };
}

JournalEvent prepareCollect()
{
    return preparing(collectMutation());
}

JournalEvent completeCollect()
{
    return { JournalEvent::ActionCompleted { collectCompletion() } };
}

JournalEvent collected()
{
    return { JournalEvent::Collected {} };
}

// The full path of a requested trade, 13 records long. Each action is prepared before it is
// completed, and the event that moves the trade on, such as requested or synchronized, comes after
// the completion.
std::vector<JournalEvent> collectedTrade()
{
    return { reserved(), prepareReserve(), completeReserve(), requested(), peerCommitted(), prepared(),
        delivered(), prepareDeliver(), completeDeliver(), synchronized(), prepareCollect(), completeCollect(),
        collected() };
}

JournalEvent reservedAccepting()
{
    return reservation(TradeJournalIntent::accept("player-b", requestID));
}

JournalEvent prepareAccept()
{
    return preparing(acceptMutation());
}

JournalEvent completeAccept()
{
    return { JournalEvent::ActionCompleted {
        completionOf(acceptMutation(), { StoryOutcome::Accepted { requestID, tradeID } }) } };
}

JournalEvent committed()
{
    return { JournalEvent::Committed { journalDebt() } };
}

// Starts from a debt the ledger already holds, without a reserve or accept before it. The caller
// picks the reservation ID.
JournalEvent adopted(const std::string& reservationID)
{
    return { JournalEvent::Adopted { reservationID, "player-b", baseline(), journalDebt() } };
}

JournalEvent adoptedDelivered(const std::string& reservationID)
{
    // Here the save already contains the delivery: the party is the plan's postimage and the
    // record is the received one, backed by the revision 7 checkpoint instead of revision 6.
    const TradeJournalBaseline delivered = TradeJournalBaseline::makeCollected(deliveredImage(),
        std::string(64, 'e'), plan().postimage.image(), ledgerDebt().expectedReceived(),
        TradeServerSaveReceipt::make(scope(), deliveryCheckpoint()));
    return { JournalEvent::AdoptedDelivered { reservationID, "player-b", delivered, journalDebt() } };
}

JournalEvent released(TradeJournalReleaseReason reason)
{
    return { JournalEvent::Released { reason } };
}

JournalEvent prepareAbortOfReserve()
{
    return preparing(abortOfReserve());
}

JournalEvent completeAbortOfReserve()
{
    return { JournalEvent::ActionCompleted { abortCompletion() } };
}

JournalEvent prepareAbortOfAccept()
{
    return preparing(abortOfAccept());
}

JournalEvent completeAbortOfAccept()
{
    return { JournalEvent::ActionCompleted { abortCompletion(abortOfAccept(), '2') } };
}

JournalEvent prepareAbortOfDeliver()
{
    return preparing(abortOfDeliver());
}

JournalEvent completeAbortOfDeliver()
{
    return { JournalEvent::ActionCompleted { abortCompletion(abortOfDeliver(), '4') } };
}

JournalEvent prepareWithdraw()
{
    return preparing(withdrawMutation());
}

JournalEvent completeWithdraw()
{
    return { JournalEvent::ActionCompleted { withdrawCompletion() } };
}

// Ends with the completed abort and has no Released event, unlike the cancelled and declined
// trades.
std::vector<JournalEvent> abortedTrade()
{
    return { reserved(), prepareReserve(), prepareAbortOfReserve(), completeAbortOfReserve() };
}

// The withdrawal is prepared and completed before the release, so the journal holds the proof of
// the cancel by the time it lets the reservation go.
std::vector<JournalEvent> cancelledTrade()
{
    return { reserved(), prepareReserve(), completeReserve(), requested(), prepareWithdraw(),
        completeWithdraw(), released(TradeJournalReleaseReason::cancelled) };
}

// Released straight after the reservation, with no action prepared in between.
std::vector<JournalEvent> declinedTrade()
{
    return { reserved(), released(TradeJournalReleaseReason::declined) };
}

pryltrade::TradeDeliveryPlan deliveryPlan()
{
    static const pryltrade::TradeDeliveryPlan committed = planOn(sealedCartridge, 1);
    return committed;
}

// The generation is left to the caller, so several distinct re-plans can be made for the same
// reloaded cartridge.
pryltrade::TradeDeliveryPlan redeliveryPlan(std::uint64_t generation)
{
    return planOn(reloadedCartridge, generation);
}

JournalEvent reprepared(std::uint64_t generation)
{
    const TradeJournalPlan fresh = TradeJournalPlan::of(redeliveryPlan(generation));
    // The recovery takes its cartridge token from the fresh plan and uses the same generation,
    // because both parts must describe one loaded cartridge. It starts from the baseline's save,
    // the one before the delivery.
    return { JournalEvent::Reprepared { fresh,
        TradeCommittedPlanRecovery::make(
            requestID, tradeID, baseline().serverSave, fresh.cartridgeToken, generation) } };
}

JournalEvent reservedOnLaterSave()
{
    return { JournalEvent::Reserved {
        nextReservation(), TradeJournalIntent::request("player-b", 4), laterBaseline() } };
}

// Quotes the later checkpoint, to match the baseline of reservedOnLaterSave. The operation ID is a
// parameter, so a caller can use a new one or repeat one.
JournalEvent prepareReserveOnLaterSave(const std::string& operationID)
{
    pryltrade::ServiceLedgerTradeQuote quote = slf::quote();
    quote.baseline = laterCheckpoint();
    return preparing(StoryMutation::Reserve { quote, operationID, std::nullopt });
}

JournalEvent reservedAfterCollected()
{
    // One receipt serves as both the new baseline's save and the head in the proof, so the new
    // reservation starts exactly where the collected trade ended.
    const TradeServerSaveReceipt head = TradeServerSaveReceipt::make(scope(), deliveryCheckpoint());
    return { JournalEvent::ReservedAfterCollected { nextReservation(),
        TradeJournalIntent::request("player-b", 4),
        TradeJournalBaseline::makeCollected(
            deliveredImage(), std::string(64, 'e'), plan().postimage.image(), plainRecord(0x11), head),
        { collectCompletion(), head, "8E2F5C33-4D6A-4B7F-9CA1-2D3E4F5A6B7C" } } };
}

JournalEvent reservedAfterAborted()
{
    // The proof's save equals the baseline's: an aborted reserve changed nothing, so the next
    // reservation starts from the same revision 6 with another record on offer.
    return { JournalEvent::ReservedAfterAborted { nextReservation(),
        TradeJournalIntent::request("player-b", 4), baselineOfferingAnother(),
        { abortCompletion(), baseline().serverSave, "9F3A6D44-5E7B-4C8A-8DB2-3E4F5A6B7C8D" } } };
}

JournalEvent reservedAfterAbortedAccept()
{
    // Like reservedAfterAborted, but the proof concerns the accept, so the abort and the target ID
    // '2' have to be passed explicitly.
    return { JournalEvent::ReservedAfterAborted { nextReservation(),
        TradeJournalIntent::request("player-b", 4), baselineOfferingAnother(),
        { abortCompletion(abortOfAccept(), '2'), baseline().serverSave,
            "B15C8F66-7A9D-4EAC-AFD4-5A6B7C8D9EAF" } } };
}

JournalEvent reservedAfterCancelled()
{
    return { JournalEvent::ReservedAfterCancelled { nextReservation(),
        TradeJournalIntent::request("player-b", 4), baselineOfferingAnother(),
        { withdrawCompletion(), baseline().serverSave, "A04B7E55-6F8C-4D9B-9EC3-4F5A6B7C8D9E" } } };
}

// Grows the trade to the wanted number of records by repeating re-plans. The first six are fixed,
// so a smaller number still gives six.
Journal replannedTrade(std::size_t records)
{
    Journal journal;
    journal.applyAll(
        { reserved(), prepareReserve(), completeReserve(), requested(), peerCommitted(), prepared() });
    // Built once before the loop, since making a plan checks both parties and the loop may run
    // many times.
    const JournalEvent replans[] { reprepared(3), reprepared(4) };
    // The file count picks the re-plan: at 6 it is generation 3, at 7 generation 4, and so on, so
    // no re-plan repeats the one just before it.
    while (journal.files().size() < records)
        journal.apply(replans[journal.files().size() % 2]);
    return journal;
}

// The digest covers the payload, not the framed file; it is the same value that the following
// record stores as previousDigest.
std::string digestOf(const JournalRecord& record)
{
    return JournalCodec::digest(record.encoded().payload);
}

// Makes the record that would follow, without changing the journal, so a test can alter it before
// applying it. The first record has revision 1 and no previous digest; after six records the next
// has revision 7 and the digest of the sixth.
JournalRecord Journal::next(JournalEvent event) const
{
    JournalRecord record;
    record.scope = scope();
    record.revision = m_snapshot ? m_snapshot->token.revision + 1 : 1;
    if (m_snapshot)
        record.previousDigest = m_snapshot->token.digest;
    record.event = std::move(event);
    return record;
}

void Journal::apply(const JournalRecord& record)
{
    const JournalRecord::Encoded encoded = record.encoded();
    // The digest passed in ends up in the snapshot's token, where next reads it for the following
    // link. The file is added only after applying returns, so a record that makes it throw adds no
    // file.
    m_snapshot = record.applying(std::move(m_snapshot), JournalCodec::digest(encoded.payload));
    m_files.push_back(encoded.file);
}

// Order matters, because each event is applied to the snapshot left by the one before it.
void Journal::applyAll(const std::vector<JournalEvent>& events)
{
    for (const JournalEvent& event : events)
        apply(event);
}

} // namespace journalstory
