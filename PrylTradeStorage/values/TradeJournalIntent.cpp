/*
 * Checks a reservation's reason and converts it to and from a JSON object whose single key names
 * the case. Which of requestID and wantSlot counts depends on intentCase, in validation and in
 * both conversions.
 */
#include "PrylTradeStorage/values/TradeJournalIntent.hpp"

#include "PrylTradeStorage/values/JournalCodec.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

namespace pryltradestorage {
namespace {

constexpr std::int64_t partySlots = 6;

void requireIntent(bool condition)
{
    if (!condition)
        throw TradeJournalError(TradeJournalError::Case::invalidInput);
}

} // namespace

void TradeJournalIntent::validate(const TradeJournalScope& scope) const
{
    if (intentCase == Case::accept)
        requireIntent(JournalCodec::hex(requestID, 32));
    else
        requireIntent(wantSlot >= 0 && wantSlot < partySlots);
    requireIntent(JournalCodec::identifier(peer, 64));
    requireIntent(peer != scope.playerID);
}

nlohmann::json toJson(const TradeJournalIntent& intent)
{
    // The outer brace pair matters: without it nlohmann::json would build an array holding
    // "accept" and the object, not an object with one key.
    if (intent.intentCase == TradeJournalIntent::Case::accept)
        return { { "accept", { { "peer", intent.peer }, { "requestID", intent.requestID } } } };
    return { { "request", { { "peer", intent.peer }, { "wantSlot", intent.wantSlot } } } };
}

TradeJournalIntent intentFromJson(JournalObjectReader object)
{
    const std::string_view key = object.caseKey();
    if (key != "accept" && key != "request")
        throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", nullptr);
    JournalObjectReader fields = object.object(key);
    std::string peer = fields.text("peer");
    // The conditional runs one branch, so just the member belonging to the case is read.
    TradeJournalIntent intent = key == "accept"
        ? TradeJournalIntent::accept(std::move(peer), fields.text("requestID"))
        : TradeJournalIntent::request(std::move(peer), fields.integer<std::int64_t>("wantSlot"));
    fields.end();
    object.end();
    return intent;
}

} // namespace pryltradestorage
