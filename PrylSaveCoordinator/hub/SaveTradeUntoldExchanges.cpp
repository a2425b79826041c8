#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include "Platform/Digest.hpp"
#include "PrylSaveCoordinator/hub/LateWordFiles.hpp"
#include "PrylServices/social/SocialExchangeRecord.hpp"

#include <algorithm>

namespace prylsavecoordinator {

namespace {

using UntoldValue = prylservices::social::SocialJSON;
using pryltradestorage::UntoldExchange;

bool endedWithNothingMoved(const UntoldValue& exchange)
{
    const std::optional<std::string> stage = exchange["stage"].string();
    return stage == "cancelled" || stage == "expired";
}

bool sameAccount(const UntoldExchange& exchange, const SaveReconciliationAccount& account)
{
    return exchange.profile == account.playerID && exchange.origin == account.origin + account.pathPrefix;
}

} // namespace

UntoldExchange SaveTradeCoordinator::keepUntoldExchange(
    const SocialJSON& exchange, const SaveReconciliationAccount& account, const std::string& romSHA1)
{
    namespace social = prylservices::social;
    // The service's record names this player's participant by its side; its base is the save the exchange
    // follows. A game whose stored save is another one gives what it played since up for the share.
    const SocialJSON participants = exchange["review"]["participants"];
    const std::optional<std::string> base = participants.array().size() == 2
        ? participants.array()[exchange["side"].string() == "left" ? 0 : 1]["sha256"].string()
        : std::nullopt;
    bool leftBase = false;
    try {
        const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(romSHA1);
        leftBase = base && stored && platform::sha256Hex(stored->image.bytes()) != *base;
    } catch (const std::exception&) {
    }
    UntoldExchange untold { account.playerID, account.origin + account.pathPrefix,
        *exchange["exchange"].string(), exchange["peer"]["profile"].string().value_or(""),
        exchange["peer"]["name"].string(),
        social::exchangeLines(exchange, true).value_or(std::vector<std::string> {}),
        social::exchangeLines(exchange, false).value_or(std::vector<std::string> {}), leftBase };
    // An earlier run may have kept it already, before its game gave anything up.
    for (const UntoldExchange& kept : m_untoldExchanges.kept())
        if (kept.exchangeID == untold.exchangeID)
            untold.restoredExchangeSave = untold.restoredExchangeSave || kept.restoredExchangeSave;
    m_untoldExchanges.keep(untold);
    return untold;
}

void SaveTradeCoordinator::tellExchange(UntoldExchange exchange)
{
    if (std::ranges::none_of(m_finishedExchanges,
            [&](const UntoldExchange& told) { return told.exchangeID == exchange.exchangeID; }))
        m_finishedExchanges.push_back(std::move(exchange));
}

QCoro::Task<> SaveTradeCoordinator::recallUntoldExchanges(
    SocialJSON::Array listed, SaveReconciliationAccount account)
{
    const auto self = shared_from_this();
    std::vector<UntoldExchange> kept;
    tolerantly([&] { kept = m_untoldExchanges.kept(); });
    for (UntoldExchange& exchange : kept) {
        if (!sameAccount(exchange, account)
            || std::ranges::any_of(m_finishedExchanges,
                [&](const UntoldExchange& told) { return told.exchangeID == exchange.exchangeID; }))
            continue;
        const auto found = std::ranges::find(listed, UntoldValue(exchange.exchangeID),
            [](const UntoldValue& entry) { return entry["exchange"]; });
        std::optional<UntoldValue> current;
        if (found != listed.end()) {
            current = *found;
        } else {
            // Settled by both since: the service lists it no more.
            auto recover = prylservices::social::ServiceSocialExchangeRequest::make(
                "recover", { { "exchange", UntoldValue(exchange.exchangeID) } }, platform::freshIdentifier());
            try {
                current = co_await socialRequest(std::move(recover));
            } catch (const std::exception&) {
            }
        }
        if (!current)
            continue;
        if (prylservices::social::settledForThisPlayer(*current))
            tellExchange(std::move(exchange));
        else if (endedWithNothingMoved(*current))
            tolerantly([&] { m_untoldExchanges.forget(exchange.exchangeID); });
    }
}

std::vector<FinishedExchange> SaveTradeCoordinator::takeFinishedExchanges()
{
    std::vector<FinishedExchange> told;
    if (!m_admission)
        return told;
    for (UntoldExchange& exchange : std::exchange(m_finishedExchanges, {})) {
        // The word goes out all the same: an exchange whose record stays is told again at a later start
        // rather than not at all.
        tolerantly([&] { m_untoldExchanges.forget(exchange.exchangeID); });
        told.push_back({ std::move(exchange.peerPlayerID), std::move(exchange.peerName),
            std::move(exchange.given), std::move(exchange.received), exchange.restoredExchangeSave });
    }
    return told;
}

void SaveTradeCoordinator::exchangeTold(const std::string& exchangeID)
{
    std::erase_if(
        m_finishedExchanges, [&](const UntoldExchange& told) { return told.exchangeID == exchangeID; });
    tolerantly([&] { m_untoldExchanges.forget(exchangeID); });
}

} // namespace prylsavecoordinator
