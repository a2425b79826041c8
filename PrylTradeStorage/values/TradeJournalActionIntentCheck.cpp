/*
 * Decides whether a proven intent may join a journal in its present state, and hands out the
 * proofs that later readers share. prepared() checks that the intent belongs to the journal,
 * proves it, then calls validate(), which compares the mutation with the snapshot's baseline,
 * debt, plan and earlier actions. Kinds differ in path: an abort is judged against its target
 * alone, while the others are matched to the own save and offered record and finish with the phase
 * and request fields. Earlier actions are read through proven(), which reuses a stored proof while
 * it fits the intent. Nothing here changes the snapshot.
 */
#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalActionIntent.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace pryltradestorage {
namespace {

using CheckedMutation = pryltrade::ServiceLedgerTradeMutation;
// The size of one party record and so the distance between slots: slot 2 covers bytes 200 to 299
// of the party.
constexpr std::size_t checkedRecordBytes = 100;

void requireTransition(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidTransition);
}

bool sameRecordBytes(const std::vector<std::uint8_t>& bytes, const pryltrade::PartyMon& record)
{
    // Compares lengths as well as contents, so a journaled record of another size is unequal.
    return std::ranges::equal(bytes, record.bytes());
}

// Whether the baseline party holds the offered record in `slot`, below its count.
bool slotHoldsOffered(const TradeJournalBaseline& baseline, std::int64_t slot)
{
    // The sign is tested before the cast below; a negative slot turned into an unsigned size would
    // become a huge offset.
    if (slot < 0 || slot >= baseline.party.countByte)
        return false;
    const auto start = static_cast<std::size_t>(slot) * checkedRecordBytes;
    // A count byte may promise more than the bytes hold, so the full record must fit before it is
    // compared. Slot 5 needs at least 600 bytes.
    if (baseline.offered.size() != checkedRecordBytes
        || baseline.party.bytes.size() < start + checkedRecordBytes)
        return false;
    return std::equal(baseline.offered.begin(), baseline.offered.end(), baseline.party.bytes.begin() + start);
}

// Meant for fields that checked() has already proven present and of the right type. On any other
// object, at() and get() throw the JSON library's errors instead of invalidTransition.
std::string textField(const nlohmann::json& fields, const char* key)
{
    return fields.at(key).get<std::string>();
}

std::int64_t integerField(const nlohmann::json& fields, const char* key)
{
    return platform::getJsonInteger<std::int64_t>(fields.at(key));
}

// A cancel, deliver or collect names the peer save, incoming record and own slot of the reserve or accept
// that opened the trade here; a declined request that was never accepted has no such action, nor has a
// trade taken over from the service, whose journaled debt stands for it.
void validateOriginalCompanion(const pryltrade::ServiceSaveReceipt& peer,
    const std::vector<std::uint8_t>& incoming, std::int64_t slot, const TradeJournalSnapshot& snapshot,
    TradeJournalAction checkedAction)
{
    const bool accepting = snapshot.intent.intentCase == TradeJournalIntent::Case::accept;
    const TradeJournalAction companionAction
        = accepting ? TradeJournalAction::accept : TradeJournalAction::reserve;
    // Searches from the newest action back, so when the journal holds several reserves or accepts
    // the latest one is the companion.
    const auto companion = std::find_if(snapshot.actions.rbegin(), snapshot.actions.rend(),
        [&](const TradeJournalActionRecord& record) { return record.intent.action == companionAction; });
    // Without a companion a requester is refused outright. An accepting side passes for a cancel,
    // or for a deliver or collect backed by a journaled debt, if the peer is the expected one and
    // the slot holds the offered record.
    if (companion == snapshot.actions.rend()) {
        const bool takenOver = snapshot.debt && checkedAction != TradeJournalAction::cancel;
        requireTransition(accepting && (checkedAction == TradeJournalAction::cancel || takenOver)
            && peer.scope.playerID == snapshot.intent.peer && slotHoldsOffered(snapshot.baseline, slot));
        return;
    }
    // The local pointer must outlive `mutation`, which refers into it: proven() may have built a
    // fresh proof that nobody else holds.
    const auto proof = companion->proven();
    const CheckedMutation& mutation = proof->checked.mutation;
    if (const auto* reserve = std::get_if<CheckedMutation::Reserve>(&mutation.value())) {
        requireTransition(reserve->quote.peer == peer
            && std::ranges::equal(reserve->quote.incoming.bytes(), incoming) && reserve->quote.slot == slot);
        return;
    }
    // An accept is written from the requester's side, so the peer here is `from`, the incoming
    // record is `fromGiven` and the own slot is `toSlot`.
    const auto* accept = std::get_if<CheckedMutation::Accept>(&mutation.value());
    requireTransition(accept && accept->request.from == peer
        && std::ranges::equal(accept->request.fromGiven.bytes(), incoming) && accept->request.toSlot == slot);
}

// An abort may name an operation of this journal that is still unanswered, has not been aborted
// already and is not itself an abort. It carries the original mutation, which must match the
// journaled one byte for byte in its stored form, so an equal operation ID is not enough.
void validateAbort(const CheckedMutation::Abort& abort, const TradeJournalSnapshot& snapshot)
{
    const CheckedMutation& original = *abort.original;
    const auto target = std::find_if(
        snapshot.actions.begin(), snapshot.actions.end(), [&](const TradeJournalActionRecord& record) {
            return record.intent.operationID == original.operationID();
        });
    // Throws when nothing was found, which is what allows `target` to be dereferenced on the
    // following lines.
    requireTransition(target != snapshot.actions.end());
    requireTransition(!target->completion);
    requireTransition(!snapshot.hasAbortProof(original.operationID()));
    requireTransition(original.persistenceData() == target->intent.persistenceData);
    requireTransition(target->intent.action != TradeJournalAction::abort);
    // Once the trade is collected or the reservation released, no abort is accepted, even for an
    // action without an answer.
    requireTransition(
        snapshot.phase != TradeJournalPhase::collected && snapshot.phase != TradeJournalPhase::released);
}

// The delivery or collection is of the journaled debt, its companion and its sealed plan.
void validateDebtFacts(const pryltrade::ServiceLedgerTradeDebt& debt, const TradeJournalSnapshot& snapshot,
    TradeJournalAction action)
{
    // The presence of a debt is tested first and throws if there is none; the lines below
    // dereference it without asking again.
    requireTransition(snapshot.debt && snapshot.debt->requestID == debt.requestID);
    requireTransition(snapshot.debt->tradeID == debt.tradeID);
    requireTransition(sameRecordBytes(snapshot.debt->incoming, debt.incoming));
    requireTransition(snapshot.debt->evolution == debt.evolution);
    const std::vector<std::uint8_t> incoming(debt.incoming.bytes().begin(), debt.incoming.bytes().end());
    validateOriginalCompanion(debt.peer, incoming, debt.slot, snapshot, action);
    // Another device's delivery taken over has no plan or deliver here: the delivered save the reservation
    // stands on is what is collected.
    if (snapshot.deliveredElsewhere()) {
        requireTransition(action == TradeJournalAction::collect);
        return;
    }
    // From here on the delivery was planned on this device, so the plan must exist before its
    // record and slot are read.
    requireTransition(snapshot.plan.has_value());
    const auto nickname = debt.expectedReceived().nickname();
    const std::vector<std::uint8_t>& received = snapshot.plan->received;
    constexpr std::size_t nicknameStart = 8;
    // Compares only the nickname part of the planned record, starting at byte 8. The length test
    // guards the read: a 10-byte nickname would occupy bytes 8 to 17 and need a record of at least
    // 18 bytes.
    requireTransition(received.size() >= nicknameStart + nickname.size()
        && std::equal(nickname.begin(), nickname.end(), received.begin() + nicknameStart)
        && snapshot.plan->slot == debt.slot);
    // A deliver is finished at this point. A collect must also follow a deliver in this journal,
    // and the newest one must carry the very same debt.
    if (action != TradeJournalAction::collect)
        return;
    const auto lastDeliver = std::find_if(
        snapshot.actions.rbegin(), snapshot.actions.rend(), [](const TradeJournalActionRecord& record) {
            return record.intent.action == TradeJournalAction::deliver;
        });
    requireTransition(lastDeliver != snapshot.actions.rend());
    const auto proof = lastDeliver->proven();
    const auto* deliver = std::get_if<CheckedMutation::Deliver>(&proof->checked.mutation.value());
    requireTransition(deliver && deliver->debt == debt);
}

// The intent is of the snapshot's journal and its operation is not the baseline save's transaction.
void requireOwnJournal(const TradeJournalActionIntent& intent, const TradeJournalSnapshot& snapshot)
{
    // Both cases are wrongScope. Reusing the baseline save's transaction ID would give two
    // different operations one identity.
    if (intent.scope != snapshot.scope || intent.operationID == snapshot.baseline.serverSave.transactionID)
        throw TradeJournalError(TradeJournalError::Case::wrongScope);
}

// The phase the action needs and the request fields that must agree with the journaled facts.
void validateRequestFields(const TradeJournalActionIntent& intent,
    const TradeJournalActionIntent::Checked& proven, const TradeJournalSnapshot& snapshot)
{
    // The keys read below exist and have their types because checked() matched them to this same
    // action.
    const nlohmann::json& fields = proven.fields;
    const TradeJournalBaseline& baseline = snapshot.baseline;
    const auto requirePhase = [&](std::initializer_list<TradeJournalPhase> allowed) {
        requireTransition(std::ranges::find(allowed, snapshot.phase) != allowed.end());
    };
    // Compares the revision and digest sent in the request with the save the reservation stands
    // on, so a request built from an older or newer save is refused.
    const auto requireBaselineSave = [&] {
        requireTransition(integerField(fields, "revision") == baseline.serverSave.acceptedRevision
            && textField(fields, "digest") == baseline.rawImageDigest);
    };
    const auto requireTrade
        = [&] { requireTransition(snapshot.debt && textField(fields, "trade") == snapshot.debt->tradeID); };
    switch (intent.action) {
    case TradeJournalAction::reserve:
        requirePhase({ TradeJournalPhase::reserved });
        requireTransition(snapshot.intent.intentCase == TradeJournalIntent::Case::request
            && textField(fields, "peer") == snapshot.intent.peer
            && integerField(fields, "peer_slot") == snapshot.intent.wantSlot);
        requireBaselineSave();
        requireTransition(slotHoldsOffered(baseline, integerField(fields, "slot")));
        return;
    case TradeJournalAction::accept:
        requirePhase({ TradeJournalPhase::reserved });
        requireTransition(snapshot.intent.intentCase == TradeJournalIntent::Case::accept
            && textField(fields, "request") == snapshot.intent.requestID);
        return;
    case TradeJournalAction::cancel:
        // Cancelling ends with these two phases; later ones such as delivered or synchronized
        // refuse it.
        requirePhase({ TradeJournalPhase::reserved, TradeJournalPhase::requested });
        requireTransition(snapshot.requestID && textField(fields, "request") == *snapshot.requestID);
        return;
    case TradeJournalAction::deliver: {
        requirePhase({ TradeJournalPhase::delivered });
        requireTransition(snapshot.deliveredSave.has_value());
        requireTrade();
        // A deliver names the save it starts from, so its revision and digest are the baseline's.
        // The image it sends is the new save and is compared with deliveredSave below.
        requireBaselineSave();
        // The request's image as proving the intent decoded it.
        const auto* deliver = std::get_if<CheckedMutation::Deliver>(&proven.mutation.value());
        requireTransition(
            deliver && JournalCodec::digest(deliver->image) == snapshot.deliveredSave->rawImageDigest);
        return;
    }
    case TradeJournalAction::collect:
        requirePhase({ TradeJournalPhase::synchronized });
        requireTransition(snapshot.deliveredServerSave.has_value());
        requireTrade();
        // The request points at the delivery's transaction as its receipt, while the collect
        // itself needs an operation ID of its own. If the delivery ran as operation A, the collect
        // names A and must not be A.
        requireTransition(
            textField(fields, "receipt_operation") == snapshot.deliveredServerSave->transactionID
            && intent.operationID != snapshot.deliveredServerSave->transactionID);
        return;
    case TradeJournalAction::abort:
        // validate() returns right after validateAbort(), so an abort does not arrive here on that
        // path; any other caller gets invalidTransition.
        requireTransition(false);
    }
}

} // namespace

// The journal check runs before the proof so that an intent of another journal is reported as
// wrongScope even if its contents are broken too. validate() repeats that check because it can
// also be called by itself.
TradeJournalActionRecord TradeJournalActionRecord::prepared(
    const TradeJournalActionIntent& intent, const TradeJournalSnapshot& snapshot)
{
    requireOwnJournal(intent, snapshot);
    auto proof = std::make_shared<const TradeJournalProvenIntent>(intent);
    intent.validate(snapshot, proof->checked);
    return { intent, std::nullopt, std::move(proof) };
}

std::shared_ptr<const TradeJournalProvenIntent> TradeJournalActionRecord::proven() const
{
    // Compares by value, so a record whose intent was changed after proving does not get the old
    // proof. The replacement is not stored, and each later call on such a record proves it again.
    if (proof && proof->intent == intent)
        return proof;
    return std::make_shared<const TradeJournalProvenIntent>(intent);
}

// Hands back a copy, since the proof is shared and constant.
CheckedMutation TradeJournalActionRecord::recoveredMutation() const
{
    return proven()->checked.mutation;
}

bool TradeJournalActionRecord::matchesObservedDebt(const TradeJournalDebt& debt) const
{
    return TradeJournalActionIntent::matchesObservedDebt(proven()->checked.mutation, debt);
}

// Finds a journaled intent equal in every field and borrows its proof; an intent that is not in
// the journal is proven from the start. If equal ones are journaled twice, the first is used.
std::shared_ptr<const TradeJournalProvenIntent> TradeJournalSnapshot::proven(
    const TradeJournalActionIntent& intent) const
{
    const auto journaled = std::ranges::find(actions, intent, &TradeJournalActionRecord::intent);
    if (journaled == actions.end())
        return std::make_shared<const TradeJournalProvenIntent>(intent);
    return journaled->proven();
}

CheckedMutation TradeJournalSnapshot::recoveredMutation(const TradeJournalActionIntent& intent) const
{
    return proven(intent)->checked.mutation;
}

// The wrongScope test comes before any comparison with journaled facts. `proven` must be the
// result of this intent's own checked(): the kind is taken from it, while the action is taken from
// this object.
void TradeJournalActionIntent::validate(const TradeJournalSnapshot& snapshot, const Checked& proven) const
{
    requireOwnJournal(*this, snapshot);
    const CheckedMutation& mutation = proven.mutation;

    // These point into `proven`. The branches that do not return fill both in, and the shared
    // comparison after them relies on that.
    const pryltrade::ServiceSaveReceipt* ownReceipt = nullptr;
    const pryltrade::PartyMon* given = nullptr;
    if (const auto* abort = std::get_if<CheckedMutation::Abort>(&mutation.value())) {
        validateAbort(*abort, snapshot);
        return;
    }
    if (const auto* reserve = std::get_if<CheckedMutation::Reserve>(&mutation.value())) {
        ownReceipt = &reserve->quote.baseline;
        given = &reserve->quote.given;
    } else if (const auto* accept = std::get_if<CheckedMutation::Accept>(&mutation.value())) {
        // Tested here because the request body of an accept carries the request ID but no peer
        // field that could be compared later.
        requireTransition(snapshot.intent.intentCase == TradeJournalIntent::Case::accept
            && snapshot.intent.peer == accept->request.from.scope.playerID);
        ownReceipt = &accept->request.to;
        given = &accept->request.toGiven;
    } else if (const auto* cancel = std::get_if<CheckedMutation::Cancel>(&mutation.value())) {
        const pryltrade::ServiceLedgerTradeRequest& request = cancel->request;
        // Either side may cancel, and the scope tells which one this is. For the `from` side the
        // own values are `from`, `fromGiven` and `fromSlot`, and the peer's are `to` and
        // `toGiven`; for the other side they swap.
        const bool fromSide = cancel->scope == request.from.scope;
        ownReceipt = fromSide ? &request.from : &request.to;
        given = fromSide ? &request.fromGiven : &request.toGiven;
        const pryltrade::PartyMon& other = fromSide ? request.toGiven : request.fromGiven;
        validateOriginalCompanion(fromSide ? request.to : request.from,
            std::vector<std::uint8_t>(other.bytes().begin(), other.bytes().end()),
            fromSide ? request.fromSlot : request.toSlot, snapshot, action);
    } else {
        // Deliver and collect remain. Both carry a debt, so they share the checks below whichever
        // of the two it is.
        const auto* deliver = std::get_if<CheckedMutation::Deliver>(&mutation.value());
        const pryltrade::ServiceLedgerTradeDebt& debt
            = deliver ? deliver->debt : std::get<CheckedMutation::Collect>(mutation.value()).debt;
        validateDebtFacts(debt, snapshot, action);
        if (snapshot.deliveredElsewhere()) {
            // The reservation stands on the delivery made from the debt's baseline, not on the baseline.
            const TradeServerSaveReceipt started = TradeServerSaveReceipt::make(scope, debt.baseline);
            const TradeServerSaveReceipt& delivered = snapshot.baseline.serverSave;
            // Links the two saves instead of equating them: if the debt started from revision 7,
            // the delivered save must name 7 as its previous revision and that save's digest as
            // its base. The comparison after the branches would fail here, as the baseline has
            // already moved on.
            requireTransition(delivered.previousRevision == started.acceptedRevision
                && delivered.baseDigest == started.rawImageDigest);
            validateRequestFields(*this, proven, snapshot);
            return;
        }
        ownReceipt = &debt.baseline;
        given = &debt.given;
    }
    // The ledger's receipt is converted with this scope first, so both sides are compared as the
    // same type. Together with the next line it ties the mutation to the reservation's save and to
    // the record offered from it.
    requireTransition(TradeServerSaveReceipt::make(scope, *ownReceipt) == snapshot.baseline.serverSave);
    requireTransition(sameRecordBytes(snapshot.baseline.offered, *given));
    validateRequestFields(*this, proven, snapshot);
}

// An abort counts once its answer is journaled. One that is merely prepared has no completion and
// is skipped, so its target is not yet treated as aborted.
bool TradeJournalSnapshot::hasAbortProof(std::string_view operationID) const
{
    return std::ranges::any_of(actions, [&](const TradeJournalActionRecord& record) {
        if (!record.completion)
            return false;
        const auto* aborted
            = std::get_if<TradeJournalActionOutcome::Aborted>(&record.completion->outcome.value);
        return aborted && aborted->targetOperationID == operationID;
    });
}

} // namespace pryltradestorage
