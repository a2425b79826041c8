#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/DurableFile.hpp"

namespace prylsavecoordinator {

namespace {

using RestoreValue = prylservices::social::SocialJSON;
using RestoreRequest = prylservices::social::ServiceSocialExchangeRequest;

} // namespace

QCoro::Task<bool> SaveTradeCoordinator::restoreSocialDelivery(SaveReconciliationSelection selection)
{
    if (m_admission || m_socialRestoring
        || !pryltrade::ServiceLedgerTradeROMs::isReplacement(selection.romSHA1))
        co_return true;
    const RestoreValue work
        = co_await socialRequest(RestoreRequest::make("work", {}, platform::freshIdentifier()));
    const RestoreValue::Array exchanges = work["exchanges"].array();
    if (exchanges.empty())
        co_return true;
    const RestoreValue& first = exchanges.front();
    const std::optional<std::string> stage = first["stage"].string();
    if (stage == "committed" || stage == "staged" || stage == "delivered") {
        const RestoreValue finished = co_await finishSocialDelivery(first);
        const std::optional<std::string> after = finished["stage"].string();
        if (after == "collected" || after == "complete") {
            // The exchange used its preparation up: it holds the game no longer and serves no trade.
            endSocialPreparation();
            co_return true;
        }
        publish("Your exchange is saved. Waiting for the other player's confirmation.");
        co_return false;
    }
    if (const std::optional<std::string> exchange = first["exchange"].string();
        stage == "offered" && exchange) {
        // Made outside the co_await: GCC 12 cannot keep a braced list across a suspension.
        auto cancel = RestoreRequest::make(
            "cancel", { { "exchange", RestoreValue(*exchange) } }, platform::freshIdentifier());
        co_await socialRequest(std::move(cancel));
    }
    co_return true;
}

} // namespace prylsavecoordinator
