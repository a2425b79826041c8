#include "PrylTradeStorage/values/TradeHeadReconciliation.hpp"

#include "Platform/UuidText.hpp"
#include "PrylTradeStorage/values/JournalCodec.hpp"

namespace pryltradestorage {
namespace {

nlohmann::json reconciliationJson(const char* completionKey, const TradeJournalActionCompletion& completion,
    const TradeServerSaveReceipt& head, const std::string& reconciliationID)
{
    return { { completionKey, toJson(completion) }, { "currentServerHead", toJson(head) },
        { "reconciliationID", reconciliationID } };
}

// The three members of any reconciliation, the completion read under `completionKey`.
template <typename Reconciliation>
Reconciliation reconciliationFromJson(const nlohmann::json& object, const char* completionKey)
{
    JournalCodec::requireMembers(object, 3);
    std::string id = object.at("reconciliationID").get<std::string>();
    if (!platform::isUppercaseUuid(id))
        throw nlohmann::json::other_error::create(501, "reconciliationID is not a UUID", &object);
    const nlohmann::json& completion = object.at(completionKey);
    const nlohmann::json& head = object.at("currentServerHead");
    if (!completion.is_object() || !head.is_object())
        throw nlohmann::json::type_error::create(302, "a reconciliation holds objects", &object);
    return { completionFromJson(completion), receiptFromJson(head), std::move(id) };
}

} // namespace

nlohmann::json toJson(const TradeCollectedHeadReconciliation& reconciliation)
{
    return reconciliationJson("collection", reconciliation.collection, reconciliation.currentServerHead,
        reconciliation.reconciliationID);
}

nlohmann::json toJson(const TradeAbortedHeadReconciliation& reconciliation)
{
    return reconciliationJson(
        "abort", reconciliation.abort, reconciliation.currentServerHead, reconciliation.reconciliationID);
}

nlohmann::json toJson(const TradeCancelledHeadReconciliation& reconciliation)
{
    return reconciliationJson("cancellation", reconciliation.cancellation, reconciliation.currentServerHead,
        reconciliation.reconciliationID);
}

TradeCollectedHeadReconciliation collectedReconciliationFromJson(const nlohmann::json& object)
{
    return reconciliationFromJson<TradeCollectedHeadReconciliation>(object, "collection");
}

TradeAbortedHeadReconciliation abortedReconciliationFromJson(const nlohmann::json& object)
{
    return reconciliationFromJson<TradeAbortedHeadReconciliation>(object, "abort");
}

TradeCancelledHeadReconciliation cancelledReconciliationFromJson(const nlohmann::json& object)
{
    return reconciliationFromJson<TradeCancelledHeadReconciliation>(object, "cancellation");
}

} // namespace pryltradestorage
