/*
 * Checks the value types a trade preparation rests on, without a coordinator or a ledger. The
 * tests cover the validity that can retire or expire, the pair that matches two ready receipts
 * against a baseline, the progress built from a preparation, and the default ports. Checks that
 * refuse do so by throwing, and a helper turns the throw into a comparable value, so a table can
 * list passing and failing rows side by side. Pairs share their validity through a shared pointer,
 * so a test can change it after the pair is made and see the pair's answer change.
 */
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradePreparationPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationProgress.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <regex>

namespace prylsavecoordinator {
namespace {

using Clock = TradePreparationValidity::Clock;
using Error = TradePreparationError::Case;
using pryltrade::ServiceLedgerTradePreparationState;
using pryltrade::ServiceSaveReceipt;

// The case a check failed with, or none when it passed.
std::optional<Error> failure(const std::function<void()>& check)
{
    // Only TradePreparationError is turned into a value. Another exception type passes through and
    // fails the test instead of looking like a refusal.
    try {
        check();
        return std::nullopt;
    } catch (const TradePreparationError& error) {
        return error.errorCase();
    }
}

// Each row runs both checks on the same validity. Cancellation and deactivation give the same
// answer, retired, and it wins over expired even a nanosecond past the deadline. The deadline is
// exclusive: a nanosecond before it passes, the exact instant fails.
TEST(TradePreparationValidityTest, RetirementComesBeforeExpiryAndTheDeadlineItselfHasExpired)
{
    // The time is passed in as an argument, so the rows can sit a nanosecond either side of the
    // deadline without waiting for it.
    const auto deadline = Clock::now() + std::chrono::hours(1);
    const auto nanosecond = std::chrono::nanoseconds(1);
    struct Case {
        const char* name;
        bool active;
        bool stopped;
        Clock::time_point now;
        // The expected result of requireOwned, which takes no time: an active validity past its
        // deadline still passes it, while requireActive reports expired.
        std::optional<Error> owned;
        std::optional<Error> activeCheck;
    };
    const Case cases[] = {
        { "active, just before the deadline", true, false, deadline - nanosecond, std::nullopt,
            std::nullopt },
        { "active, at the deadline", true, false, deadline, std::nullopt, Error::expired },
        { "active, past the deadline", true, false, deadline + nanosecond, std::nullopt, Error::expired },
        { "inactive, before the deadline", false, false, deadline - nanosecond, Error::retired,
            Error::retired },
        { "inactive, past the deadline", false, false, deadline + nanosecond, Error::retired,
            Error::retired },
        { "cancelled, before the deadline", true, true, deadline - nanosecond, Error::retired,
            Error::retired },
        { "cancelled, past the deadline", true, true, deadline + nanosecond, Error::retired, Error::retired },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Deactivation and a stop request stay in effect, so every row gets its own validity and
        // stop source.
        TradePreparationValidity validity(deadline);
        if (!testCase.active)
            validity.deactivate();
        std::stop_source source;
        if (testCase.stopped)
            source.request_stop();
        EXPECT_EQ(failure([&] { validity.requireOwned(source.get_token()); }), testCase.owned);
        EXPECT_EQ(
            failure([&] { validity.requireActive(testCase.now, source.get_token()); }), testCase.activeCheck);
    }
}

TEST(TradePreparationValidityTest, StartsActiveAndItsDeadlineOnlyMovesEarlier)
{
    const auto deadline = Clock::now() + TradePreparationValidity::lifetime;
    TradePreparationValidity validity(deadline);
    EXPECT_TRUE(validity.active());
    EXPECT_EQ(failure([&] { validity.requireActive(); }), std::nullopt);
    // A later time is ignored and not an error; the deadline stays where it was.
    validity.shorten(deadline + std::chrono::seconds(1));
    EXPECT_EQ(validity.deadline(), deadline);
    validity.shorten(deadline - std::chrono::seconds(5));
    EXPECT_EQ(validity.deadline(), deadline - std::chrono::seconds(5));
    // Moving the deadline one second into the past expires the validity at once, which also shows
    // that requireActive without arguments judges by the present time.
    validity.shorten(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(failure([&] { validity.requireActive(); }), Error::expired);
}

// A ready preparation between the fixture's baseline ("player-1") and a peer's ready receipt.
struct Pair {
    // Members initialise in declaration order, and that order matters here: the peer receipt is
    // copied from the baseline's head, and the preparation then takes both. Moving the baseline
    // below them would read it before it exists.
    TradeRequestBaseline baseline = fixtures::BaselineInputs().make();
    ServiceSaveReceipt peer = peerReceipt();
    // The two starting heads stay default and only the ready receipts are filled, this player's on
    // the from side and the peer's on the to side. The pair is accepted like this, so its check
    // doesn't depend on the starting heads.
    pryltrade::ServiceLedgerTradePreparation preparation { std::string(32, 'a'), {}, {}, baseline.head(),
        peer, 2'000'000'000, ServiceLedgerTradePreparationState::ready, std::nullopt, std::nullopt };
    std::shared_ptr<TradePreparationValidity> validity
        = std::make_shared<TradePreparationValidity>(Clock::now() + TradePreparationValidity::lifetime);

    // Starts from the baseline's own head, so revision, transaction and purpose equal this
    // player's. The scope, digest and counter are what set the peer apart.
    ServiceSaveReceipt peerReceipt() const
    {
        auto receipt = baseline.head();
        receipt.scope.accountID = "account-2";
        receipt.scope.playerID = "player-2";
        receipt.scope.lineage = "0badf00d";
        receipt.digest = std::string(64, '9');
        receipt.counter = 40;
        return receipt;
    }

    TradePreparedPair make() const { return TradePreparedPair(preparation, baseline, validity); }
};

TEST(TradePreparedPairTest, TheOwnReceiptMayBeEitherSideAndThePeerIsTheOther)
{
    Pair fromOwn;
    EXPECT_EQ(failure([&] { fromOwn.make().requireActive(); }), std::nullopt);
    EXPECT_EQ(fromOwn.make().peerHead(), fromOwn.peer);

    Pair toOwn;
    // With the sides swapped the peer sits in fromReady, so peerHead has to find it by comparing
    // with the baseline and not by position.
    std::swap(toOwn.preparation.fromReady, toOwn.preparation.toReady);
    EXPECT_EQ(failure([&] { toOwn.make().requireActive(); }), std::nullopt);
    EXPECT_EQ(toOwn.make().peerHead(), toOwn.peer);
}

// Each row spoils one thing in an otherwise acceptable preparation. The rows on the own receipt
// show that matching the player isn't enough: a difference from the baseline's head in revision,
// counter, digest, purpose or base is refused too.
TEST(TradePreparedPairTest, RefusesEveryPreparationThatIsNotReadyBetweenTheBaselineAndAnotherPlayer)
{
    using Preparation = pryltrade::ServiceLedgerTradePreparation;
    struct Case {
        const char* name;
        std::function<void(Preparation&)> change;
    };
    // Wraps a change to a receipt as a change to the preparation's from side, where Pair puts this
    // player's receipt. It dereferences fromReady, so it suits only preparations that still have
    // one.
    auto own = [](auto change) { return [change](Preparation& p) { change(*p.fromReady); }; };
    const Case cases[] = {
        { "preparing", [](Preparation& p) { p.state = ServiceLedgerTradePreparationState::preparing; } },
        { "cancelled", [](Preparation& p) { p.state = ServiceLedgerTradePreparationState::cancelled; } },
        { "expired", [](Preparation& p) { p.state = ServiceLedgerTradePreparationState::expired; } },
        { "consumed", [](Preparation& p) { p.state = ServiceLedgerTradePreparationState::consumed; } },
        { "no own ready receipt", [](Preparation& p) { p.fromReady.reset(); } },
        { "no peer ready receipt", [](Preparation& p) { p.toReady.reset(); } },
        { "the peer is the same player", [](Preparation& p) { p.toReady->scope.playerID = "player-1"; } },
        { "both sides the baseline", [](Preparation& p) { p.toReady = p.fromReady; } },
        { "another account", own([](ServiceSaveReceipt& r) { r.scope.accountID = "account-9"; }) },
        { "another lineage", own([](ServiceSaveReceipt& r) { r.scope.lineage = "00000000"; }) },
        { "another revision", own([](ServiceSaveReceipt& r) { ++r.revision; }) },
        { "another digest", own([](ServiceSaveReceipt& r) { r.digest = std::string(64, '1'); }) },
        { "another counter", own([](ServiceSaveReceipt& r) { ++r.counter; }) },
        { "another transaction", own([](ServiceSaveReceipt& r) { r.transactionID = std::string(32, '6'); }) },
        { "another purpose",
            own([](ServiceSaveReceipt& r) { r.purpose = pryltrade::ServiceSavePurpose::tradeDelivery; }) },
        { "a trade id", own([](ServiceSaveReceipt& r) { r.tradeID = std::string(32, '7'); }) },
        { "another base revision", own([](ServiceSaveReceipt& r) { ++r.baseRevision; }) },
        { "no base digest", own([](ServiceSaveReceipt& r) { r.baseDigest.reset(); }) },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Pair pair;
        testCase.change(pair.preparation);
        // The pair is built inside the checked call, so a refusal counts whether construction or
        // requireActive raises it.
        EXPECT_EQ(failure([&] { pair.make().requireActive(); }), Error::invalidReply);
    }
}

TEST(TradePreparedPairTest, APairFailsWithItsPreparationsValidityBeforeItsOwnCheck)
{
    Pair pair;
    auto made = pair.make();
    pair.validity->shorten(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(failure([&] { made.requireActive(); }), Error::expired);
    // The deadline has already passed here, yet the answer changes from expired to retired,
    // because retirement is looked at first.
    pair.validity->deactivate();
    EXPECT_EQ(failure([&] { made.requireActive(); }), Error::retired);

    Pair cancelled;
    // Without a peer receipt this pair would be refused as invalidReply; the stop request is
    // reported instead because validity is checked before the receipts.
    cancelled.preparation.toReady.reset();
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(failure([&] { cancelled.make().requireActive(source.get_token()); }), Error::retired);
}

// Even preparing and ready map to ended when passed to finished, so only a consumed state can be
// read as a completed trade. The preparation is kept in either case, and there is no pair.
TEST(TradePreparationProgressTest, AFinishedPreparationIsConsumedOnlyWhenTheLedgerSaysSo)
{
    const std::pair<ServiceLedgerTradePreparationState, TradePreparationProgress::Case> cases[] = {
        { ServiceLedgerTradePreparationState::consumed, TradePreparationProgress::Case::consumed },
        { ServiceLedgerTradePreparationState::cancelled, TradePreparationProgress::Case::ended },
        { ServiceLedgerTradePreparationState::expired, TradePreparationProgress::Case::ended },
        { ServiceLedgerTradePreparationState::preparing, TradePreparationProgress::Case::ended },
        { ServiceLedgerTradePreparationState::ready, TradePreparationProgress::Case::ended },
    };
    for (const auto& [state, expected] : cases) {
        SCOPED_TRACE(pryltrade::rawValue(state));
        pryltrade::ServiceLedgerTradePreparation preparation;
        preparation.state = state;
        auto progress = TradePreparationProgress::finished(preparation);
        EXPECT_EQ(progress.progressCase(), expected);
        EXPECT_EQ(progress.preparation(), preparation);
        EXPECT_EQ(progress.pair(), nullptr);
    }
}

TEST(TradePreparationProgressTest, AReadyProgressCarriesThePairAndItsPreparation)
{
    Pair pair;
    auto progress = TradePreparationProgress::ready(pair.make());
    EXPECT_EQ(progress.progressCase(), TradePreparationProgress::Case::ready);
    ASSERT_NE(progress.pair(), nullptr);
    EXPECT_EQ(progress.pair()->baseline(), pair.baseline);
    EXPECT_EQ(progress.preparation(), pair.preparation);
    EXPECT_EQ(TradePreparationProgress::waiting(pair.preparation).progressCase(),
        TradePreparationProgress::Case::waiting);
}

TEST(TradePreparationPortsTest, TheDefaultsAreAFreshHexIdAndWholeWallClockSeconds)
{
    TradePreparationPorts ports;
    auto first = ports.newPreparationID();
    // regex_match must cover the whole string, so a longer id or one with uppercase digits or
    // dashes fails.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
    EXPECT_NE(ports.newPreparationID(), first);

    // The port's time is bracketed by two readings cut to whole seconds. Both bounds are
    // inclusive, since all three readings usually fall in the same second.
    auto before = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                      .count();
    auto now = ports.now();
    auto after = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                     .count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

} // namespace
} // namespace prylsavecoordinator
