#pragma once

#include "QuorHost/trading/QuorTradingController.hpp"

#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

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
    QCoro::Task<prylsavecoordinator::TradeRequestStanding> canActOnTradeRequest(
        prylsavecoordinator::TradeRequestReview review) override;
    QCoro::Task<> acceptTrade(prylsavecoordinator::TradeRequestReview review) override;
    // Kept apart from `calls`: the names the presses of ACCEPT TRADE were kept with, and the presses ended.
    void keepAcceptPress(const prylsavecoordinator::TradeRequestReview&, std::string peerName) override
    {
        pressedAccepts.push_back(std::move(peerName));
    }
    void endAcceptPress() override { ++endedAcceptPresses; }
    std::vector<std::string> pressedAccepts;
    int endedAcceptPresses = 0;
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
    prylsavecoordinator::TradeRequestStanding standing
        = prylsavecoordinator::TradeRequestStanding::actionable;
    // Answers of the preparation polls, in order.
    std::deque<std::optional<prylsavecoordinator::TradePreparationProgress>> progress;
    std::exception_ptr startFailure;
    // The service's quote, or how quoting fails.
    std::optional<prylsavecoordinator::TradeQuoteReview> quoteReply;
    std::exception_ptr quoteFailure;
    // The request a confirmation reserves, or how it fails; the quotes confirmed.
    std::optional<prylsavecoordinator::TradeRequestReview> confirmReply;
    std::exception_ptr confirmFailure;
    std::vector<prylsavecoordinator::TradeQuoteReview> confirmed;
    // The reviews accepted, declined or withdrawn, in order.
    std::vector<prylsavecoordinator::TradeRequestReview> answered;
    // How the next acceptance, and the next decline or withdrawal, fail.
    std::exception_ptr acceptFailure;
    std::exception_ptr answerFailure;
    std::exception_ptr cancelFailure;
    // What cancelling the preparation finds on the ledger.
    std::optional<prylsavecoordinator::TradePreparationProgress> cancelled;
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
    // From now on, what the controller tells over the game goes to `words`, and how each trade it showed
    // ended (whether anything was exchanged) to `finished`.
    void hearOutcomes();

    prylsavecoordinator::fixtures::BaselineInputs inputs
        = prylsavecoordinator::fixtures::livePresence(prylsavecoordinator::fixtures::BaselineInputs());
    std::shared_ptr<ScriptedTradingHub> hub = std::make_shared<ScriptedTradingHub>();
    std::shared_ptr<ScriptedTradingServices> services = std::make_shared<ScriptedTradingServices>();
    prylsavecoordinator::SaveReconciliationSelection selection = inputs.selection;
    std::optional<QUuid> presentation = QUuid::createUuid();
    // The poll clock; the controller's sleeps move it on at once.
    std::chrono::steady_clock::time_point now { std::chrono::hours(1) };
    int sleeps = 0;
    std::shared_ptr<QuorTradingController> controller;
    std::vector<QUuid> recoveryOffers;
    std::vector<std::string> words;
    std::vector<bool> finished;
};

class TradingControllerTest : public ::testing::Test, public TradingWorld { };

// What the screen tells the player now: the quote under review, else the error line, else the status.
std::string shownText(const QuorTradeModel& model);

// The holds that failures leave, as shownText reads them.
inline constexpr const char* unconfirmedHold
    = "Trading needs attention: The trade could not be confirmed. Retry "
      "to check saved progress before sending another request.";
inline constexpr const char* changedHold
    = "Trading needs attention: Trading details changed. Refresh and check the request before trying again.";

// A trade with misty ready to be chosen: the screen opened for her, her party of species 25 and 7 at level
// 5 with their cards, and the hub scripted for the road to a sent request: the preparation ready at once,
// the service's quote of own slot 0 for her slot 1 and the request it reserves.
struct QuotingWorld : TradingWorld {
    QuotingWorld();

    // Her record of species 7 as the quote delivers it, changed by `change`.
    static pryltrade::PartyMon incoming(
        const std::function<void(pryltrade::fixtures::MonFields&)>& change = {});
    // The presence detail text of a record.
    static std::string card(const pryltrade::PartyMon& record);
    // Misty's save head.
    pryltrade::ServiceSaveReceipt theirs() const;
    // A preparation ready on both sides, player-1's with misty or, incoming, misty's with player-1.
    prylsavecoordinator::TradePreparationProgress ready(pryltrade::ServiceLedgerTradeDirection direction
        = pryltrade::ServiceLedgerTradeDirection::outgoing) const;
    // A preparation between player-1 and `peer`.
    pryltrade::ServiceLedgerTradePreparation preparation(const std::string& peer = "misty") const;
    // The own party record of `slot`.
    pryltrade::PartyMon own(std::size_t slot) const;
    // Opens the screen for misty; the hub's calls start afresh.
    void open();
    // Chooses own slot 0 and her slot 1 on the screen.
    void choose();
};

} // namespace quorhost::testing
