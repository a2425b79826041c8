/*
 * Ties the answer to a journaled mutation back to the request that was sent. A completion first
 * has to name the same intent, then the intent is proven, which yields its decoded fields and
 * mutation, and then the outcome is compared with those. The `make` and `validate` overloads
 * differ in where that proof comes from and share `requireAnswers` for the comparison. The JSON
 * functions check form only, so a completion read back has not yet been matched with its intent.
 */
#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <array>
#include <utility>

namespace pryltradestorage {
namespace {

using Outcome = TradeJournalActionOutcome;

// The order must be that of the alternatives in the outcome's variant: `toJson` picks a name by
// the variant's index, and `outcomeFromJson` picks a case by the name's position here. Moving one
// entry would store outcomes under the wrong name.
constexpr std::array<std::string_view, 6> outcomeCaseNames { "reserved", "accepted", "cancelled", "delivered",
    "collected", "aborted" };

void requireCompletion(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

// The text under `key`, or none when it is missing or not text.
std::optional<std::string> requestText(const nlohmann::json& fields, const char* key)
{
    const auto found = fields.find(key);
    if (found == fields.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

void requireRequestText(const nlohmann::json& fields, const char* key, const std::string& expected)
{
    // A missing or non-text field gives an empty optional, which equals no string, so it fails
    // even when `expected` is empty.
    requireCompletion(requestText(fields, key) == expected);
}

template <typename Case> const Case& pairedOutcome(const Outcome& outcome)
{
    // An outcome of another case gives null, so an accept answered with a cancelled outcome is
    // refused here before its members are compared.
    const Case* value = std::get_if<Case>(&outcome.value);
    requireCompletion(value != nullptr);
    return *value;
}

void requireDeliveredReceipt(const TradeServerSaveReceipt& receipt,
    const TradeJournalActionCompletion& completion, const TradeJournalActionIntent::Checked& proven)
{
    const nlohmann::json& fields = proven.fields;
    // The receipt must hold up by itself before it is compared with the completion and the
    // request.
    receipt.validate();
    requireCompletion(receipt.scope == completion.scope);
    requireCompletion(receipt.purpose == TradeServerSavePurpose::tradeDelivery);
    requireCompletion(receipt.transactionID == completion.operationID);
    requireCompletion(receipt.tradeID == requestText(fields, "trade"));
    const auto revision = fields.find("revision");
    // The test for a missing field comes first, since the iterator may be dereferenced only when
    // the field was found.
    requireCompletion(revision != fields.end()
        && platform::jsonInteger<std::int64_t>(*revision) == receipt.previousRevision);
    requireCompletion(receipt.baseDigest == requestText(fields, "digest"));
    // The request's image as proving the intent decoded it.
    const auto* deliver
        = std::get_if<pryltrade::ServiceLedgerTradeMutation::Deliver>(&proven.mutation.value());
    requireCompletion(deliver != nullptr);
    // Hashing the image that was sent ties the receipt to those exact bytes; a receipt for another
    // image fails even if its ids and revision agree.
    requireCompletion(JournalCodec::digest(deliver->image) == receipt.rawImageDigest);
}

// The completion names `intent`: its scope, action, operation and request digest.
void requireSameIdentity(
    const TradeJournalActionCompletion& completion, const TradeJournalActionIntent& intent)
{
    requireCompletion(completion.scope == intent.scope);
    requireCompletion(completion.action == intent.action);
    requireCompletion(completion.operationID == intent.operationID);
    requireCompletion(completion.requestDigest == intent.requestDigest);
}

// The outcome is the case paired with the action and agrees with the proven request.
void requireAnswers(
    const TradeJournalActionCompletion& completion, const TradeJournalActionIntent::Checked& proven)
{
    const nlohmann::json& fields = proven.fields;
    switch (completion.action) {
    case TradeJournalAction::reserve:
        // The request id is checked for form only, as 32 hexadecimal digits; it is not compared
        // with a request field.
        requireCompletion(
            JournalCodec::hex(pairedOutcome<Outcome::Reserved>(completion.outcome).requestID, 32));
        break;
    case TradeJournalAction::accept: {
        const auto& accepted = pairedOutcome<Outcome::Accepted>(completion.outcome);
        // The request id must repeat the one that was sent, while the trade id is new in the
        // outcome and is checked for form alone.
        requireRequestText(fields, "request", accepted.requestID);
        requireCompletion(JournalCodec::hex(accepted.tradeID, 32));
        break;
    }
    case TradeJournalAction::cancel:
        requireRequestText(
            fields, "request", pairedOutcome<Outcome::Cancelled>(completion.outcome).requestID);
        break;
    case TradeJournalAction::deliver:
        requireDeliveredReceipt(
            pairedOutcome<Outcome::Delivered>(completion.outcome).receipt, completion, proven);
        break;
    case TradeJournalAction::collect: {
        const auto& collected = pairedOutcome<Outcome::Collected>(completion.outcome);
        // Both ids must repeat the request's: the trade, and the operation named as its receipt.
        requireRequestText(fields, "trade", collected.tradeID);
        requireRequestText(fields, "receipt_operation", collected.receiptOperationID);
        break;
    }
    case TradeJournalAction::abort: {
        const auto& aborted = pairedOutcome<Outcome::Aborted>(completion.outcome);
        requireRequestText(fields, "target_operation", aborted.targetOperationID);
        requireRequestText(fields, "intent_digest", aborted.intentDigest);
        // An abort may not name itself: a completion with operation id A and target A is refused,
        // even if the request's field says A too.
        requireCompletion(aborted.targetOperationID != completion.operationID);
        break;
    }
    }
}

} // namespace

TradeJournalActionCompletion TradeJournalActionCompletion::make(
    const TradeJournalActionIntent& intent, TradeJournalActionOutcome outcome)
{
    TradeJournalActionCompletion completion { intent.scope, intent.action, intent.operationID,
        intent.requestDigest, std::move(outcome) };
    // `validate` repeats the identity check, which holds because the fields were just copied, and
    // proves the intent to check the outcome. Its returned proof is dropped.
    completion.validate(intent);
    return completion;
}

TradeJournalActionCompletion TradeJournalActionCompletion::make(
    const TradeJournalProvenIntent& proven, TradeJournalActionOutcome outcome)
{
    const TradeJournalActionIntent& intent = proven.intent;
    TradeJournalActionCompletion completion { intent.scope, intent.action, intent.operationID,
        intent.requestDigest, std::move(outcome) };
    // The intent comes with its proof, so the outcome is compared directly, without proving the
    // intent again. The identity check is left out because the four fields are copies of the
    // intent's own.
    requireAnswers(completion, proven.checked);
    return completion;
}

TradeJournalActionIntent::Checked TradeJournalActionCompletion::validate(
    const TradeJournalActionIntent& intent) const
{
    // Comes before the proof, so a completion for another intent fails without the request being
    // decoded.
    requireSameIdentity(*this, intent);
    TradeJournalActionIntent::Checked proven = intent.checked();
    requireAnswers(*this, proven);
    // Handed back so that the caller can go on with the decoded request instead of proving the
    // intent a second time.
    return proven;
}

std::shared_ptr<const TradeJournalProvenIntent> TradeJournalActionCompletion::validate(
    const TradeJournalActionRecord& record) const
{
    requireSameIdentity(*this, record.intent);
    // Takes the proof from the record and shares its ownership with the caller, so the result
    // stays valid even if the record goes away.
    std::shared_ptr<const TradeJournalProvenIntent> proof = record.proven();
    requireAnswers(*this, proof->checked);
    return proof;
}

nlohmann::json toJson(const TradeJournalActionOutcome& outcome)
{
    const nlohmann::json payload = std::visit(
        [](const auto& value) -> nlohmann::json {
            using Case = std::decay_t<decltype(value)>;
            // These two cases have the same payload, so only the case name around it tells them
            // apart when it is read back.
            if constexpr (std::is_same_v<Case, Outcome::Reserved> || std::is_same_v<Case, Outcome::Cancelled>)
                return { { "requestID", value.requestID } };
            else if constexpr (std::is_same_v<Case, Outcome::Accepted>)
                return { { "requestID", value.requestID }, { "tradeID", value.tradeID } };
            else if constexpr (std::is_same_v<Case, Outcome::Delivered>)
                return { { "_0", toJson(value.receipt) } };
            else if constexpr (std::is_same_v<Case, Outcome::Collected>)
                return { { "tradeID", value.tradeID }, { "receiptOperationID", value.receiptOperationID } };
            else
                return { { "targetOperationID", value.targetOperationID },
                    { "intentDigest", value.intentDigest } };
        },
        outcome.value);
    // Gives an object of one member, such as `{"cancelled":{"requestID":"..."}}`, the form that
    // `caseKey` expects.
    return { { outcomeCaseNames[outcome.value.index()], payload } };
}

TradeJournalActionOutcome outcomeFromJson(JournalObjectReader object)
{
    // Only looks at the key; the `object` call below is what moves past it.
    const std::string_view key = object.caseKey();
    const auto found = std::ranges::find(outcomeCaseNames, key);
    // An unknown name is a refused value, not another way of writing, so it throws a JSON error
    // from text as well as from a tree.
    if (found == outcomeCaseNames.end())
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", nullptr);
    JournalObjectReader payload = object.object(key);
    // Each case's members in key order.
    const auto outcome = [&]() -> TradeJournalActionOutcome {
        switch (found - outcomeCaseNames.begin()) {
        case 0:
            return { Outcome::Reserved { payload.text("requestID") } };
        case 1:
            // Braces evaluate their members from left to right, so the request id is read before
            // the trade id, which is also their key order.
            return { Outcome::Accepted { payload.text("requestID"), payload.text("tradeID") } };
        case 2:
            return { Outcome::Cancelled { payload.text("requestID") } };
        case 3:
            return { Outcome::Delivered { receiptFromJson(payload.object("_0")) } };
        case 4: {
            // Read ahead into a local because `receiptOperationID` sorts before `tradeID`, while
            // the struct takes the trade id first. The aborted case below does the same with
            // `intentDigest`.
            std::string receiptOperationID = payload.text("receiptOperationID");
            return { Outcome::Collected { payload.text("tradeID"), std::move(receiptOperationID) } };
        }
        // Position 5, "aborted": a name that was not found has already thrown above.
        default: {
            std::string intentDigest = payload.text("intentDigest");
            return { Outcome::Aborted { payload.text("targetOperationID"), std::move(intentDigest) } };
        }
        }
    }();
    // The inner object is closed before the outer one. In text each call takes one closing brace
    // from the same cursor, and an extra member in either object is refused.
    payload.end();
    object.end();
    return outcome;
}

nlohmann::json toJson(const TradeJournalActionCompletion& completion)
{
    return { { "scope", toJson(completion.scope) }, { "action", std::string(rawValue(completion.action)) },
        { "operationID", completion.operationID }, { "requestDigest", completion.requestDigest },
        { "outcome", toJson(completion.outcome) } };
}

TradeJournalActionCompletion completionFromJson(JournalObjectReader object)
{
    // The action is not compared with the outcome's case here, so a "cancel" beside a "delivered"
    // outcome can be read; `validate` refuses that pair.
    const auto action = tradeJournalAction(object.text("action"));
    if (!action)
        throw nlohmann::json::type_error::create(302, "unknown journal action", nullptr);
    // Key order again: `operationID` before `outcome`, as p sorts before u, and `scope` last
    // although it is the struct's first field.
    std::string operationID = object.text("operationID");
    TradeJournalActionOutcome outcome = outcomeFromJson(object.object("outcome"));
    std::string requestDigest = object.text("requestDigest");
    TradeJournalScope scope = scopeFromJson(object.object("scope"));
    object.end();
    return { std::move(scope), *action, std::move(operationID), std::move(requestDigest),
        std::move(outcome) };
}

} // namespace pryltradestorage
