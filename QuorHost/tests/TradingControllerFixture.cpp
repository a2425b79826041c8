#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>

#include <stdexcept>

namespace quorhost::testing {

using namespace prylsavecoordinator;

QCoro::Task<> ScriptedTradingHub::step(std::string call)
{
    calls.push_back(std::move(call));
    if (auto held = m_held)
        co_await held->future();
    if (const auto hook = std::exchange(during, nullptr))
        hook();
}

void ScriptedTradingHub::hold()
{
    m_held = std::make_shared<QPromise<void>>();
    m_held->start();
}

void ScriptedTradingHub::release()
{
    if (const auto held = std::exchange(m_held, nullptr))
        held->finish();
}

QCoro::Task<TradeRequestBaseline> ScriptedTradingHub::prepareLocalTradePicker(std::string peer)
{
    co_await step("prepareLocalTradePicker:" + peer);
    if (pickerFailure)
        std::rethrow_exception(pickerFailure);
    if (!pickerBaseline)
        throw std::logic_error("The test gave the picker no baseline to build.");
    baseline = pickerBaseline;
    co_return TradeRequestBaseline(*pickerBaseline);
}

QCoro::Task<TradePreparationProgress> ScriptedTradingHub::startTradePreparation(std::string peer)
{
    co_await step("startTradePreparation:" + peer);
    if (progress.empty() || !progress.front())
        throw std::logic_error("The test gave the preparation no progress.");
    auto next = *progress.front();
    progress.pop_front();
    co_return next;
}

QCoro::Task<std::optional<TradePreparationProgress>> ScriptedTradingHub::pollTradePreparation()
{
    co_await step("pollTradePreparation");
    if (progress.empty())
        co_return std::nullopt;
    auto next = progress.front();
    progress.pop_front();
    co_return next;
}

QCoro::Task<std::optional<TradePreparationProgress>> ScriptedTradingHub::cancelTradePreparation()
{
    co_await step("cancelTradePreparation");
    if (cancelFailure)
        std::rethrow_exception(cancelFailure);
    preparation = false;
    co_return std::nullopt;
}

QCoro::Task<TradeQuoteReview> ScriptedTradingHub::quoteTrade(std::string peer, int, int)
{
    co_await step("quoteTrade:" + peer);
    throw std::logic_error("The test gave no quote.");
}

QCoro::Task<TradeRequestReview> ScriptedTradingHub::confirmTrade(TradeQuoteReview)
{
    co_await step("confirmTrade");
    throw std::logic_error("The test gave no confirmation.");
}

QCoro::Task<std::optional<TradeRequestReview>> ScriptedTradingHub::inspectTradeRequest()
{
    co_await step("inspectTradeRequest");
    if (inspectFailure)
        std::rethrow_exception(inspectFailure);
    co_return std::optional<TradeRequestReview>(review);
}

QCoro::Task<bool> ScriptedTradingHub::canActOnTradeRequest(TradeRequestReview)
{
    co_await step("canActOnTradeRequest");
    co_return canAct;
}

QCoro::Task<> ScriptedTradingHub::acceptTrade(TradeRequestReview)
{
    co_await step("acceptTrade");
}

QCoro::Task<> ScriptedTradingHub::cancelTrade(TradeRequestReview)
{
    co_await step("cancelTrade");
}

QCoro::Task<> ScriptedTradingHub::settleCancelledTrade(TradeRequestReview)
{
    co_await step("settleCancelledTrade");
    if (settleFailure)
        std::rethrow_exception(settleFailure);
}

QCoro::Task<bool> ScriptedTradingHub::retryTradeRecovery()
{
    co_await step("retryTradeRecovery");
    co_return recovered;
}

TradingWorld::TradingWorld()
{
    prylservices::ServiceProfile profile;
    profile.origin = inputs.account.origin;
    profile.playerID = inputs.account.playerID;
    profile.pathPrefix = inputs.account.pathPrefix;
    services->signedIn = profile;
    services->revision = inputs.account.credentialRevision;
    services->context = inputs.session->presence;
    services->snapshot = { .context = inputs.session->presence,
        .status = prylservices::PresenceStatus::connected,
        .hasReceivedRoster = true,
        .peers = { misty() } };
    hub->admission = inputs.session;
    controller = QuorTradingController::create(
        hub, services,
        [this]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(selection);
        },
        [](const SaveReconciliationSelection&) { return std::vector<std::uint8_t>(); },
        [this] { return presentation; }, [this] { return now; });
    controller->onPreparationRecoveryRequired = [this](QUuid id) { recoveryOffers.push_back(id); };
}

prylservices::PresencePeer TradingWorld::misty(
    std::vector<std::string> party, std::vector<std::string> details) const
{
    prylservices::PresencePeer peer;
    peer.id = "misty";
    peer.name = "Misty";
    peer.romID = inputs.selection.romSHA1;
    peer.position.inOverworld = true;
    peer.position.party = std::move(party);
    peer.position.partyDetails = std::move(details);
    return peer;
}

TradeRequestReview TradingWorld::request(pryltrade::ServiceLedgerTradeDirection direction) const
{
    auto theirs = inputs.head;
    theirs.scope.playerID = "misty";
    const bool outgoing = direction == pryltrade::ServiceLedgerTradeDirection::outgoing;
    const pryltrade::ServiceLedgerTradeRequest ledger { .requestID = "request-1",
        .from = outgoing ? inputs.head : theirs,
        .to = outgoing ? theirs : inputs.head,
        .fromSlot = 1,
        .toSlot = 0,
        .fromGiven = fixtures::monster(outgoing ? 25 : 7),
        .toGiven = fixtures::monster(outgoing ? 7 : 25),
        .expires = 90 };
    return { .id = "6f1c2f0e-8a51-4c7e-9a63-0d4e7b1c2a10",
        .direction = direction,
        .request = ledger,
        .epoch = 1,
        .account = inputs.account };
}

void TradingWorld::run(QCoro::Task<> action)
{
    testsupport::runTask(std::move(action));
}

} // namespace quorhost::testing
