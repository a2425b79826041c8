/*
 * Converts the phases and release reasons of a reservation to their stored texts and back. Each
 * enum has one constant table that serves both directions, so writing and reading can't drift
 * apart; the public functions merely choose the table. Reading from JSON goes through caseOfJson,
 * which reports an unknown text as an exception instead of an empty optional.
 */
#include "PrylTradeStorage/values/TradeJournalSnapshot.hpp"

#include <array>
#include <utility>

namespace pryltradestorage {
namespace {

// The row count is fixed by hand. With a row too few, the spare one would be value-initialised and
// pair the first phase with an empty text.
constexpr std::array<std::pair<TradeJournalPhase, std::string_view>, 8> phaseTexts { {
    { TradeJournalPhase::reserved, "reserved" },
    { TradeJournalPhase::requested, "requested" },
    { TradeJournalPhase::committed, "committed" },
    { TradeJournalPhase::deliveryPrepared, "deliveryPrepared" },
    { TradeJournalPhase::delivered, "delivered" },
    { TradeJournalPhase::synchronized, "synchronized" },
    { TradeJournalPhase::collected, "collected" },
    { TradeJournalPhase::released, "released" },
} };

// toJson writes these texts, so changing one makes values already written unreadable to
// releaseReasonFromJson.
constexpr std::array<std::pair<TradeJournalReleaseReason, std::string_view>, 5> releaseReasonTexts { {
    { TradeJournalReleaseReason::cancelled, "cancelled" },
    { TradeJournalReleaseReason::declined, "declined" },
    { TradeJournalReleaseReason::expired, "expired" },
    { TradeJournalReleaseReason::aborted, "aborted" },
    { TradeJournalReleaseReason::collectedElsewhere, "collectedElsewhere" },
} };

// The view points at a string literal and stays valid for the whole run; a value without a row
// gives an empty view.
template <typename Value, std::size_t count>
std::string_view textOfCase(const std::array<std::pair<Value, std::string_view>, count>& texts, Value value)
{
    for (const auto& [candidate, text] : texts) {
        if (candidate == value)
            return text;
    }
    return {};
}

template <typename Value, std::size_t count>
std::optional<Value> caseOfText(
    const std::array<std::pair<Value, std::string_view>, count>& texts, std::string_view rawValue)
{
    for (const auto& [value, text] : texts) {
        if (text == rawValue)
            return value;
    }
    return std::nullopt;
}

template <typename Value, std::size_t count>
Value caseOfJson(const std::array<std::pair<Value, std::string_view>, count>& texts,
    const nlohmann::json& text, const char* what)
{
    // A JSON value that isn't a string throws type_error 302 from get; an unknown text throws the
    // same type and id, so one handler covers both.
    const auto value = caseOfText(texts, text.get<std::string>());
    if (!value)
        throw nlohmann::json::type_error::create(302, std::string("unknown ") + what, &text);
    return *value;
}

} // namespace

std::string_view rawValue(TradeJournalPhase phase)
{
    return textOfCase(phaseTexts, phase);
}

std::string_view rawValue(TradeJournalReleaseReason reason)
{
    return textOfCase(releaseReasonTexts, reason);
}

std::optional<TradeJournalPhase> tradeJournalPhase(std::string_view rawValue)
{
    return caseOfText(phaseTexts, rawValue);
}

std::optional<TradeJournalReleaseReason> tradeJournalReleaseReason(std::string_view rawValue)
{
    return caseOfText(releaseReasonTexts, rawValue);
}

nlohmann::json toJson(TradeJournalPhase phase)
{
    return std::string(rawValue(phase));
}

nlohmann::json toJson(TradeJournalReleaseReason reason)
{
    return std::string(rawValue(reason));
}

TradeJournalPhase phaseFromJson(const nlohmann::json& text)
{
    return caseOfJson(phaseTexts, text, "trade journal phase");
}

TradeJournalReleaseReason releaseReasonFromJson(const nlohmann::json& text)
{
    return caseOfJson(releaseReasonTexts, text, "release reason");
}

} // namespace pryltradestorage
