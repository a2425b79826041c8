#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylServices/social/SocialExchangeRecord.hpp"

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
    // Every exchange listed is settled, whatever its place: one this player already collected lists before
    // another as readily as after it, and the save of one still to deliver must land before the game plays.
    const RestoreValue::Array exchanges = work["exchanges"].array();
    for (const RestoreValue& listed : exchanges) {
        settleExchangeAccept(listed);
        const std::optional<std::string> stage = listed["stage"].string();
        if (prylservices::social::awaitsDelivery(listed)) {
            const RestoreValue finished = co_await finishSocialDelivery(listed);
            if (!prylservices::social::settledForThisPlayer(finished)) {
                publish("Your exchange is saved. Waiting for the other player's confirmation.");
                co_return false;
            }
            // The exchange used its preparation up: it holds the game no longer and serves no trade.
            endSocialPreparation();
        } else if (const std::optional<std::string> exchange = listed["exchange"].string();
                   stage == "offered" && exchange) {
            // Made outside the co_await: GCC 12 cannot keep a braced list across a suspension.
            auto cancel = RestoreRequest::make(
                "cancel", { { "exchange", RestoreValue(*exchange) } }, platform::freshIdentifier());
            co_await socialRequest(std::move(cancel));
        }
    }
    co_await recallUntoldExchanges(exchanges, currentAccount());
    co_await recallExchangeAccepts(exchanges, currentAccount());
    co_return true;
}

} // namespace prylsavecoordinator
