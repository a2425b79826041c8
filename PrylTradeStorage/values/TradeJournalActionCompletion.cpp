#include "PrylTradeStorage/values/TradeJournalActionCompletion.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <array>
#include <utility>

namespace pryltradestorage {
namespace {

using Outcome = TradeJournalActionOutcome;

constexpr std::array<const char*, 6> outcomeCaseNames { "reserved", "accepted", "cancelled", "delivered",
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
    requireCompletion(requestText(fields, key) == expected);
}

template <typename Case> const Case& pairedOutcome(const Outcome& outcome)
{
    const Case* value = std::get_if<Case>(&outcome.value);
    requireCompletion(value != nullptr);
    return *value;
}

void requireDeliveredReceipt(const TradeServerSaveReceipt& receipt,
    const TradeJournalActionCompletion& completion, const TradeJournalActionIntent::Checked& proven)
{
    const nlohmann::json& fields = proven.fields;
    receipt.validate();
    requireCompletion(receipt.scope == completion.scope);
    requireCompletion(receipt.purpose == TradeServerSavePurpose::tradeDelivery);
    requireCompletion(receipt.transactionID == completion.operationID);
    requireCompletion(receipt.tradeID == requestText(fields, "trade"));
    const auto revision = fields.find("revision");
    requireCompletion(revision != fields.end()
        && platform::jsonInteger<std::int64_t>(*revision) == receipt.previousRevision);
    requireCompletion(receipt.baseDigest == requestText(fields, "digest"));
    // The request's image as proving the intent decoded it.
    const auto* deliver
        = std::get_if<pryltrade::ServiceLedgerTradeMutation::Deliver>(&proven.mutation.value());
    requireCompletion(deliver != nullptr);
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
        requireCompletion(
            JournalCodec::hex(pairedOutcome<Outcome::Reserved>(completion.outcome).requestID, 32));
        break;
    case TradeJournalAction::accept: {
        const auto& accepted = pairedOutcome<Outcome::Accepted>(completion.outcome);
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
        requireRequestText(fields, "trade", collected.tradeID);
        requireRequestText(fields, "receipt_operation", collected.receiptOperationID);
        break;
    }
    case TradeJournalAction::abort: {
        const auto& aborted = pairedOutcome<Outcome::Aborted>(completion.outcome);
        requireRequestText(fields, "target_operation", aborted.targetOperationID);
        requireRequestText(fields, "intent_digest", aborted.intentDigest);
        requireCompletion(aborted.targetOperationID != completion.operationID);
        break;
    }
    }
}

std::string payloadText(const nlohmann::json& payload, const char* key)
{
    return payload.at(key).get<std::string>();
}

// The members of each outcome's payload, in the order of the outcome's cases.
constexpr std::array<std::size_t, 6> outcomeMemberCounts { 1, 2, 1, 1, 2, 2 };

} // namespace

TradeJournalActionCompletion TradeJournalActionCompletion::make(
    const TradeJournalActionIntent& intent, TradeJournalActionOutcome outcome)
{
    TradeJournalActionCompletion completion { intent.scope, intent.action, intent.operationID,
        intent.requestDigest, std::move(outcome) };
    completion.validate(intent);
    return completion;
}

TradeJournalActionCompletion TradeJournalActionCompletion::make(
    const TradeJournalProvenIntent& proven, TradeJournalActionOutcome outcome)
{
    const TradeJournalActionIntent& intent = proven.intent;
    TradeJournalActionCompletion completion { intent.scope, intent.action, intent.operationID,
        intent.requestDigest, std::move(outcome) };
    requireAnswers(completion, proven.checked);
    return completion;
}

TradeJournalActionIntent::Checked TradeJournalActionCompletion::validate(
    const TradeJournalActionIntent& intent) const
{
    requireSameIdentity(*this, intent);
    TradeJournalActionIntent::Checked proven = intent.checked();
    requireAnswers(*this, proven);
    return proven;
}

std::shared_ptr<const TradeJournalProvenIntent> TradeJournalActionCompletion::validate(
    const TradeJournalActionRecord& record) const
{
    requireSameIdentity(*this, record.intent);
    std::shared_ptr<const TradeJournalProvenIntent> proof = record.proven();
    requireAnswers(*this, proof->checked);
    return proof;
}

nlohmann::json toJson(const TradeJournalActionOutcome& outcome)
{
    const nlohmann::json payload = std::visit(
        [](const auto& value) -> nlohmann::json {
            using Case = std::decay_t<decltype(value)>;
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
    return { { outcomeCaseNames[outcome.value.index()], payload } };
}

TradeJournalActionOutcome outcomeFromJson(const nlohmann::json& object)
{
    std::size_t found = outcomeCaseNames.size();
    std::size_t count = 0;
    for (std::size_t index = 0; index < outcomeCaseNames.size(); ++index) {
        if (object.is_object() && object.contains(outcomeCaseNames[index])) {
            found = index;
            ++count;
        }
    }
    if (count != 1)
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", &object);
    JournalCodec::requireMembers(object, 1);
    const nlohmann::json& payload = object.at(outcomeCaseNames[found]);
    JournalCodec::requireMembers(payload, outcomeMemberCounts[found]);
    switch (found) {
    case 0:
        return { Outcome::Reserved { payloadText(payload, "requestID") } };
    case 1:
        return { Outcome::Accepted { payloadText(payload, "requestID"), payloadText(payload, "tradeID") } };
    case 2:
        return { Outcome::Cancelled { payloadText(payload, "requestID") } };
    case 3:
        return { Outcome::Delivered { receiptFromJson(payload.at("_0")) } };
    case 4:
        return { Outcome::Collected {
            payloadText(payload, "tradeID"), payloadText(payload, "receiptOperationID") } };
    default:
        return { Outcome::Aborted {
            payloadText(payload, "targetOperationID"), payloadText(payload, "intentDigest") } };
    }
}

nlohmann::json toJson(const TradeJournalActionCompletion& completion)
{
    return { { "scope", toJson(completion.scope) }, { "action", std::string(rawValue(completion.action)) },
        { "operationID", completion.operationID }, { "requestDigest", completion.requestDigest },
        { "outcome", toJson(completion.outcome) } };
}

TradeJournalActionCompletion completionFromJson(const nlohmann::json& object)
{
    JournalCodec::requireMembers(object, 5);
    const auto action = tradeJournalAction(object.at("action").get<std::string>());
    if (!action)
        throw nlohmann::json::type_error::create(302, "unknown journal action", &object);
    return { scopeFromJson(object.at("scope")), *action, object.at("operationID").get<std::string>(),
        object.at("requestDigest").get<std::string>(), outcomeFromJson(object.at("outcome")) };
}

} // namespace pryltradestorage
