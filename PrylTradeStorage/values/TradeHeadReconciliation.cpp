/*
 * Writes and reads the three kinds of head reconciliation through one shared form. They differ in
 * their type and in the key of their completion, so each public function passes its key to a
 * common helper. The result is checked for form only, not for whether the completion's action
 * suits the kind.
 */
#include "PrylTradeStorage/values/TradeHeadReconciliation.hpp"

#include "Platform/UuidText.hpp"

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
Reconciliation reconciliationFromJson(JournalObjectReader object, std::string_view completionKey)
{
    // Read first for each of the three kinds: "abort", "cancellation" and "collection" all sort
    // before "currentServerHead". A kind whose key sorted later would need another order to be
    // readable from text.
    TradeJournalActionCompletion completion = completionFromJson(object.object(completionKey));
    TradeServerSaveReceipt head = receiptFromJson(object.object("currentServerHead"));
    std::string id = object.text("reconciliationID");
    if (!platform::isUppercaseUuid(id))
        throw nlohmann::json::other_error::create(501, "reconciliationID is not a UUID", nullptr);
    object.end();
    // Fills the struct by position, so each reconciliation type must declare its completion, head
    // and id in this order.
    return { std::move(completion), std::move(head), std::move(id) };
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

TradeCollectedHeadReconciliation collectedReconciliationFromJson(JournalObjectReader object)
{
    // The reader is copied, but in text both copies share one cursor. The helper reads the object
    // to its end, and this copy must not be used afterwards.
    return reconciliationFromJson<TradeCollectedHeadReconciliation>(object, "collection");
}

TradeAbortedHeadReconciliation abortedReconciliationFromJson(JournalObjectReader object)
{
    return reconciliationFromJson<TradeAbortedHeadReconciliation>(object, "abort");
}

TradeCancelledHeadReconciliation cancelledReconciliationFromJson(JournalObjectReader object)
{
    return reconciliationFromJson<TradeCancelledHeadReconciliation>(object, "cancellation");
}

} // namespace pryltradestorage
