#pragma once

#include "QuorHost/trading/QuorTradingController.hpp"

#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <QPromise>

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost::testing {

// The save hub's trade part, scripted: every call is recorded by name (with its peer where it takes one),
// waits while `hold()` is in force and runs `during` inside its wait, then answers from the fields.
class ScriptedTradingHub final : public QuorTradingHub {
public:
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return admission;
    }
    bool hasTradePreparation() const override { return preparation; }
    bool canMonitorTrades() const override { return monitoring; }
    std::optional<prylsavecoordinator::TradeRequestBaseline> preparedTradeBaseline() const override
    {
        return baseline;
    }

    QCoro::Task<prylsavecoordinator::TradeRequestBaseline> prepareLocalTradePicker(std::string peer) override;
    QCoro::Task<prylsavecoordinator::TradePreparationProgress> startTradePreparation(
        std::string peer) override;
    QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>> pollTradePreparation() override;
    QCoro::Task<std::optional<prylsavecoordinator::TradePreparationProgress>>
    cancelTradePreparation() override;
    QCoro::Task<prylsavecoordinator::TradeQuoteReview> quoteTrade(
        std::string peer, int ownSlot, int peerSlot) override;
    QCoro::Task<prylsavecoordinator::TradeRequestReview> confirmTrade(
        prylsavecoordinator::TradeQuoteReview review) override;
    QCoro::Task<std::optional<prylsavecoordinator::TradeRequestReview>> inspectTradeRequest() override;
    QCoro::Task<bool> canActOnTradeRequest(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> acceptTrade(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> cancelTrade(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> settleCancelledTrade(prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<bool> retryTradeRecovery() override;

    void hold();
    void release();

    std::vector<std::string> calls;
    std::optional<prylsavecoordinator::ReconciledSaveSession> admission;
    bool preparation = false;
    bool monitoring = true;
    std::optional<prylsavecoordinator::TradeRequestBaseline> baseline;
    // What inspecting the ledger finds, or how it fails.
    std::optional<prylsavecoordinator::TradeRequestReview> review;
    std::exception_ptr inspectFailure;
    // The baseline the picker builds (and keeps), or how it fails.
    std::optional<prylsavecoordinator::TradeRequestBaseline> pickerBaseline;
    std::exception_ptr pickerFailure;
    bool canAct = true;
    // Answers of the preparation polls, in order.
    std::deque<std::optional<prylsavecoordinator::TradePreparationProgress>> progress;
    std::exception_ptr cancelFailure;
    std::exception_ptr settleFailure;
    bool recovered = false;
    // Runs inside the wait of every call, once.
    std::function<void()> during;

private:
    QCoro::Task<> step(std::string call);

    std::shared_ptr<QPromise<void>> m_held;
};

// The service hub's account, presence and save policy, as the test sets them.
class ScriptedTradingServices final : public QuorTradingServices {
public:
    prylservices::ServiceAccountState accountState() const override { return state; }
    std::optional<prylservices::ServiceProfile> profile() const override { return signedIn; }
    std::uint64_t credentialRevision() const override { return revision; }
    prylservices::ServicePresenceSnapshot presence() override { return snapshot; }
    std::optional<prylservices::ServicePresenceContext> presenceContext() const override { return context; }
    prylservices::QuorServices::SavePolicy savePolicy() const override { return policy; }

    prylservices::ServiceAccountState state = prylservices::ServiceAccountState::connected;
    std::optional<prylservices::ServiceProfile> signedIn;
    std::uint64_t revision = 0;
    prylservices::ServicePresenceSnapshot snapshot;
    std::optional<prylservices::ServicePresenceContext> context;
    prylservices::QuorServices::SavePolicy policy = prylservices::QuorServices::SavePolicy::online;
};

// A trading controller over the scripted hub and services: player-1 signed in and playing FireRed, its save
// session admitted with presence connected for it, misty nearby, a trade screen shown, and the poll clock
// at `now`.
struct TradingWorld {
    TradingWorld();
    TradingWorld(const TradingWorld&) = delete;
    TradingWorld& operator=(const TradingWorld&) = delete;

    // Player "misty" on the same game, in the overworld, with the given party advisories and details.
    prylservices::PresencePeer misty(
        std::vector<std::string> party = { "25:12", "7:30" }, std::vector<std::string> details = {}) const;
    // A request of misty's, or to her, on the admitted save: each side gives a record of `species`.
    prylsavecoordinator::TradeRequestReview request(pryltrade::ServiceLedgerTradeDirection direction) const;
    // Runs a model action to its end.
    void run(QCoro::Task<> action);

    prylsavecoordinator::fixtures::BaselineInputs inputs
        = prylsavecoordinator::fixtures::livePresence(prylsavecoordinator::fixtures::BaselineInputs());
    std::shared_ptr<ScriptedTradingHub> hub = std::make_shared<ScriptedTradingHub>();
    std::shared_ptr<ScriptedTradingServices> services = std::make_shared<ScriptedTradingServices>();
    prylsavecoordinator::SaveReconciliationSelection selection = inputs.selection;
    std::optional<QUuid> presentation = QUuid::createUuid();
    std::chrono::steady_clock::time_point now { std::chrono::hours(1) };
    std::shared_ptr<QuorTradingController> controller;
    std::vector<QUuid> recoveryOffers;
};

class TradingControllerTest : public ::testing::Test, public TradingWorld { };

} // namespace quorhost::testing
