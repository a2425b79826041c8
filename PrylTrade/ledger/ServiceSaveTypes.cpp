/*
 * Builds checked save scopes and translates save purposes to and from the service's texts, both
 * ways through one table, so the two directions cannot drift apart.
 */
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace pryltrade {
namespace {

// A new purpose needs a row here and a larger array size; without a row rawValue gives empty text
// for it and serviceSavePurpose cannot return it.
constexpr std::array<std::pair<ServiceSavePurpose, std::string_view>, 5> servicePurposeTexts { {
    { ServiceSavePurpose::enrollment, "enrollment" },
    { ServiceSavePurpose::onlineCheckpoint, "online-checkpoint" },
    { ServiceSavePurpose::tradeDelivery, "trade-delivery" },
    { ServiceSavePurpose::ferryArrival, "ferry-arrival" },
    { ServiceSavePurpose::socialDelivery, "social-delivery" },
} };

} // namespace

// The tests come before the moves, while the parameters still hold their text. Brace
// initialisation of the struct skips these tests.
ServiceSaveScope ServiceSaveScope::make(std::string accountID, std::string playerID, std::string romSHA1,
    std::string campaignID, std::string lineage)
{
    if (!ServiceTradeCodec::identifier(accountID) || !ServiceTradeCodec::identifier(playerID)
        || !platform::isLowercaseHex(romSHA1, 40) || !platform::isLowercaseHex(campaignID, 32)
        || !platform::isLowercaseHex(lineage, 8))
        throw ServiceSaveError(ServiceSaveError::Case::invalidRequest);
    return { std::move(accountID), std::move(playerID), std::move(romSHA1), std::move(campaignID),
        std::move(lineage) };
}

// The view points at a literal, so it stays valid for the whole run.
std::string_view rawValue(ServiceSavePurpose purpose)
{
    for (const auto& [value, text] : servicePurposeTexts) {
        if (value == purpose)
            return text;
    }
    return {};
}

std::optional<ServiceSavePurpose> serviceSavePurpose(std::string_view rawValue)
{
    for (const auto& [value, text] : servicePurposeTexts) {
        if (text == rawValue)
            return value;
    }
    return std::nullopt;
}

} // namespace pryltrade
