/*
 * Drives the coordinator's quote operation through the scripted fixture and checks which error
 * comes back, which states were announced and which actions reached the ledger. A full run
 * announces preparing, asks for pending work, announces quoting, asks for the quote and ends in
 * quoted. A refusal after preparing leaves held, while retiring leaves idle. Tests shape an
 * outcome by changing fixture members or the ledger script, which the ports read at each call. Two
 * tables cover the ways a reply or the live session can fail to match.
 */
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace prylsavecoordinator::quotetests {
namespace {

using namespace fixtures;
using Error = TradeRequestError::Case;
using pryltrade::ServiceLedgerTradeQuote;

// Fixes the error type, so a test compares just the case. An empty result is unequal to every case
// and fails the comparison too. Errors of another type, such as TradePreparationError, are checked
// with EXPECT_THROW instead.
template <typename Call> std::optional<Error> failure(Call&& call)
{
    return refusal<TradeRequestError>(std::forward<Call>(call));
}

// Pending ledger work of some other trade.
pryltrade::ServiceLedgerTradeRequest someRequest()
{
    // Both heads stay default, so the request does not name this player's baseline. It must block
    // a quote all the same.
    return { std::string(32, 'e'), {}, {}, 0, 0, monster(1), monster(2), {}, {}, 1, std::nullopt,
        std::nullopt };
}
pryltrade::ServiceLedgerTradeDebt someDebt()
{
    return { std::string(32, 'e'), std::string(32, 'f'), {}, {}, 0, monster(1), monster(2), {},
        std::nullopt };
}

class TradeRequestQuoteTest : public TradeRequestScript { };

TEST_F(TradeRequestQuoteTest, QuotesTheAskedSlotsOnTheLiveSaveAfterTheLedgerShowsNoWork)
{
    // The fixture's quote() asks for own slot 0 against slot 1 of player-2, which is why
    // quoteFor(0, 1) is the expected value here and in later tests.
    auto review = quote();
    EXPECT_EQ(review.quote, quoteFor(0, 1));
    EXPECT_EQ(review.epoch, 1u);
    EXPECT_EQ(review.baseline, baseline);
    EXPECT_EQ(review.party(), baseline.party());
    EXPECT_FALSE(review.preparedPair);
    EXPECT_EQ(coordinator->quoteReview()->id, review.id);
    EXPECT_EQ(coordinator->state(), State::quoted);
    // The initial idle state is not announced, so the record starts at preparing.
    EXPECT_EQ(states, (std::vector { State::preparing, State::quoting, State::quoted }));
    ASSERT_EQ(sent.size(), 2u);
    // The question about pending work goes out without a session id; the quote below carries the
    // id of the admitted session.
    EXPECT_EQ(sent[0], (std::pair { Action { Action::Work {} }, std::optional<std::string>() }));
    EXPECT_EQ(sent[1].first, (Action { Action::Quote { baseline.head(), "player-2", 0, 1, std::nullopt } }));
    EXPECT_EQ(sent[1].second, "session-1");
    // Quoting writes no reservation to the journal, so an abandoned quote leaves nothing to
    // recover.
    EXPECT_EQ(openReservations(), 0u);
    // Each quote is a new review in a new epoch.
    auto next = quote();
    EXPECT_NE(next.id, review.id);
    EXPECT_EQ(next.epoch, 2u);
}

// One way the ledger's work or quote reply fails to describe what was asked.
struct ReplyCase {
    const char* name;
    // An empty function leaves that reply as the script made it. Each row fills one of the two,
    // which also tells the test how far the operation must get.
    std::function<void(Reply&)> work;
    std::function<void(Reply&)> quote;
    Error expected;
};

// std::get throws when the reply holds another state, so call this on quote replies only.
ServiceLedgerTradeQuote& quoteOf(Reply& reply)
{
    return std::get<ServiceLedgerTradeQuote>(reply.state);
}

// Each row spoils one part of replies that would otherwise be accepted. The step matters to the
// error: another ledger account in the work reply is invalidBaseline, because the baseline belongs
// to account-1, but in the quote reply it is invalidReply. The slot rows rely on the question
// being own slot 0 against peer slot 1, so answering 1 or 0 is wrong.
const ReplyCase replyCases[] = {
    { "WorkOfAnotherPlayer", [](Reply& r) { r.playerID = "player-7"; }, {}, Error::invalidReply },
    { "WorkOfAnotherRevision", [](Reply& r) { r.credentialRevision = 4; }, {}, Error::invalidReply },
    { "NotAWorkReply", [](Reply& r) { r.state = Reply::Preparation {}; }, {}, Error::recoveryRequired },
    { "AnOpenRequest",
        [](Reply& r) {
            // An otherwise correct work reply that lists one open request. The refusal comes from
            // the work itself, not from a mismatch in the reply's identity.
            r.state = Reply::Work { pryltrade::ServiceLedgerTradeWork {
                pryltrade::ServiceLedgerTradeWork::Request { {}, someRequest() } } };
        },
        {}, Error::recoveryRequired },
    { "AnOwedDebt",
        [](Reply& r) {
            r.state = Reply::Work { pryltrade::ServiceLedgerTradeWork {
                pryltrade::ServiceLedgerTradeWork::Debt { {}, someDebt(), {} } } };
        },
        {}, Error::recoveryRequired },
    { "WorkOfAnotherLedgerAccount", [](Reply& r) { r.accountID = "account-7"; }, {}, Error::invalidBaseline },
    { "QuoteOfAnotherPlayer", {}, [](Reply& r) { r.playerID = "player-7"; }, Error::invalidReply },
    { "QuoteOfAnotherRevision", {}, [](Reply& r) { r.credentialRevision = 4; }, Error::invalidReply },
    { "QuoteOfAnotherLedgerAccount", {}, [](Reply& r) { r.accountID = "account-7"; }, Error::invalidReply },
    { "NotAQuote", {}, [](Reply& r) { r.state = Reply::Work {}; }, Error::invalidReply },
    { "AnotherBaseline", {}, [](Reply& r) { quoteOf(r).baseline.revision += 1; }, Error::invalidReply },
    { "AnotherPeer", {}, [](Reply& r) { quoteOf(r).peer.scope.playerID = "player-3"; }, Error::invalidReply },
    { "APeerCartridgeThatDoesNotTrade", {},
        [](Reply& r) { quoteOf(r).peer.scope.romSHA1 = std::string(40, '1'); }, Error::invalidReply },
    { "AnotherOwnSlot", {}, [](Reply& r) { quoteOf(r).slot = 1; }, Error::invalidReply },
    { "AnotherPeerSlot", {}, [](Reply& r) { quoteOf(r).peerSlot = 0; }, Error::invalidReply },
    { "AnotherGivenRecord", {}, [](Reply& r) { quoteOf(r).given = monster(99); }, Error::invalidReply },
    { "TheGivenRecordOfAnotherStorage", {},
        [](Reply& r) { quoteOf(r).given = quoteOf(r).given.reading(pryltrade::PartyMon::Storage::cfru); },
        Error::invalidReply },
};

class TradeRequestQuoteReplyTest : public TradeRequestScript,
                                   public testing::WithParamInterface<ReplyCase> { };

TEST_P(TradeRequestQuoteReplyTest, IsRefusedAndHoldsTheCoordinatorWithoutAReview)
{
    const auto& testCase = GetParam();
    // Starts from the normal answer and then edits it, so the row's change is the sole difference
    // from a reply that passes.
    ledger = [&](const Action& action) {
        auto made = answer(action);
        const auto& change
            = std::holds_alternative<Action::Work>(action.value) ? testCase.work : testCase.quote;
        // Calling an empty std::function throws bad_function_call, which would hide the error
        // under test.
        if (change)
            change(made);
        return made;
    };
    EXPECT_EQ(failure([&] { quote(); }), testCase.expected);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_EQ(states.back(), State::held);
    EXPECT_FALSE(coordinator->quoteReview());
    // A row that spoils the work reply must stop before the quote is sent; a row that spoils the
    // quote needs exactly one to have gone out.
    EXPECT_EQ(sentCount<Action::Quote>(), testCase.quote ? 1u : 0u);
    EXPECT_EQ(openReservations(), 0u);
}

// Row names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Replies, TradeRequestQuoteReplyTest, testing::ValuesIn(replyCases),
    [](const auto& info) { return std::string(info.param.name); });

// One way the baseline stops being the live, admitted save of the loaded cartridge.
struct LiveCase {
    const char* name;
    // Takes the fixture's base class, whose data members are public so that these lambdas, which
    // are not members, can change them.
    std::function<void(TradeRequestScript&)> change;
    Error expected;
};

class TradeRequestQuoteLiveTest : public TradeRequestScript, public testing::WithParamInterface<LiveCase> { };

// Rebuilds the baseline after `change` to its session's presence, and makes that presence the live one.
void presenceOfTheSession(
    TradeRequestScript& test, std::function<void(prylservices::ServicePresenceContext&)> change)
{
    // The order matters: the baseline is rebuilt from the changed inputs, then the live session
    // and presence are copied from those same inputs. Baseline and live side therefore agree with
    // each other, and the refusal must come from the presence disagreeing with the cartridge,
    // player or credential. Changing only the live copy would merely repeat the case of a
    // reconnected presence.
    change(test.inputs.session->presence);
    test.baseline = test.inputs.controlled();
    test.session = test.inputs.session;
    test.presence = test.session->presence;
}

using Presence = prylservices::ServicePresenceContext;

// The first four rows change the live side alone, so it drifts from the baseline. The rows that go
// through presenceOfTheSession keep both sides equal but wrong. A new load of the cartridge is
// told apart from a lost lease: it gives retired, not leaseRequired.
const LiveCase liveCases[] = {
    { "AReconnectedPresence", [](auto& t) { t.presence->connectionGeneration += 1; }, Error::leaseRequired },
    { "NoPresence", [](auto& t) { t.presence.reset(); }, Error::leaseRequired },
    { "NoAdmittedSession", [](auto& t) { t.session.reset(); }, Error::leaseRequired },
    { "AnotherAdmittedSession", [](auto& t) { t.session->sessionID = "session-2"; }, Error::leaseRequired },
    { "APresenceOfAnotherCartridge",
        [](auto& t) { presenceOfTheSession(t, [](Presence& p) { p.romID = std::string(40, '1'); }); },
        Error::leaseRequired },
    { "APresenceOfAnotherEmulation",
        [](auto& t) { presenceOfTheSession(t, [](Presence& p) { p.emulationGeneration += 1; }); },
        Error::leaseRequired },
    { "APresenceOfAnotherPlayer",
        [](auto& t) { presenceOfTheSession(t, [](Presence& p) { p.session.playerID = "player-7"; }); },
        Error::leaseRequired },
    { "APresenceOfAnotherCredential",
        [](auto& t) { presenceOfTheSession(t, [](Presence& p) { p.session.credentialRevision += 1; }); },
        Error::leaseRequired },
    { "APresenceSessionOfAnotherCartridge",
        [](auto& t) { presenceOfTheSession(t, [](Presence& p) { p.session.romID = std::string(40, '1'); }); },
        Error::leaseRequired },
    { "AnotherLoadOfTheCartridge", [](auto& t) { t.selection.generation += 1; }, Error::retired },
};

TEST_P(TradeRequestQuoteLiveTest, IsRefusedBeforeTheLedgerIsAskedForAQuote)
{
    // Must run before quote(). The coordinator already exists, but its ports read the fixture's
    // members when called and so see the change.
    GetParam().change(*this);
    EXPECT_EQ(failure([&] { quote(); }), GetParam().expected);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_EQ(sentCount<Action::Quote>(), 0u);
    EXPECT_FALSE(coordinator->quoteReview());
}

INSTANTIATE_TEST_SUITE_P(Lease, TradeRequestQuoteLiveTest, testing::ValuesIn(liveCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradeRequestQuoteTest, ABaselineFromTheStoredSaveIsRefusedEvenWhenEverythingElseMatches)
{
    auto stored = inputs.make();
    // Shows that both baselines name the same head, so the refusal below can't be blamed on a
    // different save.
    ASSERT_EQ(stored.head(), baseline.head());
    baseline = stored;
    EXPECT_EQ(failure([&] { quote(); }), Error::invalidBaseline);
    EXPECT_EQ(coordinator->state(), State::held);
}

TEST_F(TradeRequestQuoteTest, AnEmptyOwnSlotIsRefusedBeforeQuoting)
{
    // Slots count from 0, so the party count is the first empty one: with three in the party,
    // slots 0 to 2 are filled and 3 is asked for.
    const auto count = static_cast<std::int64_t>(baseline.party().countByte());
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->quote("player-2", count, 0)); }),
        Error::invalidBaseline);
    // quoting is missing because the slot is checked before that state is announced.
    EXPECT_EQ(states, (std::vector { State::preparing, State::held }));
    EXPECT_EQ(sentCount<Action::Quote>(), 0u);
}

TEST_F(TradeRequestQuoteTest, AQuoteWithThePlayerItselfAsPeerIsRefused)
{
    // The normal answer names player-2 and would be refused for not being the peer asked for.
    // Putting the player's own head there makes the reply match the question, which leaves trading
    // with oneself as the reason.
    ledger = [&](const Action& action) {
        auto made = answer(action);
        if (std::holds_alternative<Action::Quote>(action.value))
            quoteOf(made).peer = baseline.head();
        return made;
    };
    EXPECT_EQ(
        failure([&] { testsupport::runTask(coordinator->quote("player-1", 0, 1)); }), Error::invalidReply);
}

TEST_F(TradeRequestQuoteTest, AnUnfinishedTradeOfThePlayerOnThisServerBlocksTheQuote)
{
    // Same origin, path prefix and player as the signed-in account, so the reservation counts as
    // this player's own.
    reserveElsewhere("account-1", account.origin, account.pathPrefix, account.playerID);
    EXPECT_EQ(failure([&] { quote(); }), Error::recoveryRequired);
    EXPECT_EQ(coordinator->state(), State::held);
    // The journal alone settles this, before the ledger is asked for anything.
    EXPECT_TRUE(sent.empty());
}

TEST_F(TradeRequestQuoteTest, AnUnfinishedTradeAtAnotherServerDoesNotBlock)
{
    // The first reservation differs in origin and the second only in path prefix. Neither blocks,
    // so a server is the same one only when both match.
    reserveElsewhere("account-1", "https://other.example.net", account.pathPrefix, account.playerID);
    reserveElsewhere("account-1", account.origin, "/api/v4", account.playerID);
    EXPECT_EQ(quote().quote, quoteFor(0, 1));
}

TEST_F(
    TradeRequestQuoteTest, AnUnfinishedTradeOfTheLedgerAccountUnderAnotherPlayerIdBlocksOnceTheLedgerNamesIt)
{
    // The player id differs, so the reservation can't be matched by player. It can be matched by
    // ledger account once the work reply has named account-1.
    reserveElsewhere("account-1", account.origin, account.pathPrefix, "player-8");
    EXPECT_EQ(failure([&] { quote(); }), Error::recoveryRequired);
    // One work question and no quote place the refusal between the two ledger calls.
    EXPECT_EQ(sentCount<Action::Work>(), 1u);
    EXPECT_EQ(sentCount<Action::Quote>(), 0u);
}

TEST_F(TradeRequestQuoteTest, ASecondOperationWhileOneWaitsIsBusyAndRetiringLeavesTheStateIdle)
{
    // The gate has to be set before the quote starts, because the task runs at once up to its
    // first wait. It is then suspended inside the work call, with that action already recorded.
    auto held = holdLedger();
    auto first = coordinator->quote("player-2", 0, 1);
    ASSERT_EQ(sent.size(), 1u);
    // The busy refusal comes before any announcement or send, so it leaves the waiting operation's
    // state alone.
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->quote("player-2", 0, 1)); }), Error::busy);
    EXPECT_EQ(states, (std::vector { State::preparing }));
    EXPECT_EQ(sent.size(), 1u);

    coordinator->retire();
    EXPECT_EQ(coordinator->state(), State::idle);
    EXPECT_EQ(transportResets, 1);
    // Lets the suspended call return. Without this, running the first task below would wait
    // forever.
    held->finish();
    EXPECT_EQ(failure([&] { testsupport::runTask(std::move(first)); }), Error::retired);
    // No held follows idle: the late failure of a retired operation must not overwrite the state
    // that retire() set.
    EXPECT_EQ(states, (std::vector { State::preparing, State::idle }));
    EXPECT_EQ(sentCount<Action::Quote>(), 0u);
    // The retired operation gave the coordinator back.
    EXPECT_EQ(quote().quote, quoteFor(0, 1));
}

TEST_F(TradeRequestQuoteTest, AnObserverThatRetiresTheCoordinatorFailsTheQuoteWithoutHoldingIt)
{
    // Replaces the fixture's recorder, so it has to record too. It records before retiring because
    // retire() announces idle through this same callback; the other way round, idle would be
    // listed ahead of quoting.
    coordinator->setOnChange([this](State state) {
        states.push_back(state);
        if (state == State::quoting)
            coordinator->retire();
    });
    EXPECT_EQ(failure([&] { quote(); }), Error::retired);
    EXPECT_EQ(states, (std::vector { State::preparing, State::quoting, State::idle }));
    // The operation has to notice the retirement as soon as the observer returns, before it sends
    // the quote.
    EXPECT_EQ(sentCount<Action::Quote>(), 0u);
}

TEST_F(TradeRequestQuoteTest, AFailingAccountLeavesTheStateAndTheEarlierReviewButMovesTheEpoch)
{
    auto review = quote();
    signedOut = true;
    // The account port's own exception passes through unchanged instead of becoming a
    // TradeRequestError.
    EXPECT_THROW(testsupport::runTask(coordinator->quote("player-2", 0, 1)), std::runtime_error);
    EXPECT_EQ(coordinator->state(), State::quoted);
    EXPECT_EQ(coordinator->quoteReview()->id, review.id);
    // Both actions belong to the first quote; the failed one never reached the ledger.
    EXPECT_EQ(sent.size(), 2u);
    signedOut = false;
    // The first quote took epoch 1 and the failed one used up 2, so this one is 3.
    EXPECT_EQ(quote().epoch, 3u);
}

TEST_F(TradeRequestQuoteTest, ACancelledQuoteFailsAsRetired)
{
    std::stop_source source;
    auto held = holdLedger();
    auto running = coordinator->quote("player-2", 0, 1, source.get_token());
    // The stop is requested while the ledger call is suspended, so it is noticed once the held
    // reply is let go.
    source.request_stop();
    held->finish();
    EXPECT_EQ(failure([&] { testsupport::runTask(std::move(running)); }), Error::retired);
    // Cancelling gives the same error as retire() but ends in held, not idle.
    EXPECT_EQ(coordinator->state(), State::held);
}

// A preparation ready between the baseline's head and the peer's head.
struct Prepared {
    // Shared with each pair made from it, so a test can end a pair it has already handed over by
    // deactivating this.
    std::shared_ptr<TradePreparationValidity> validity = std::make_shared<TradePreparationValidity>(
        TradePreparationValidity::Clock::now() + TradePreparationValidity::lifetime);
    TradePreparedPair pair(
        const TradeRequestBaseline& baseline, const pryltrade::ServiceSaveReceipt& peer) const
    {
        return TradePreparedPair(
            pryltrade::ServiceLedgerTradePreparation { std::string(32, 'a'), {}, {}, baseline.head(), peer,
                2'000'000'000, pryltrade::ServiceLedgerTradePreparationState::ready, std::nullopt,
                std::nullopt },
            baseline, validity);
    }
};

TEST_F(TradeRequestQuoteTest, AQuoteOnAPreparedPairNamesThePreparationAndMustBeAnsweredForIt)
{
    Prepared prepared;
    auto pair = prepared.pair(baseline, peerHead());
    auto review = testsupport::runTask(coordinator->quote(pair, "player-2", 0, 1));
    EXPECT_EQ(review.preparedPair, pair);
    EXPECT_EQ(review.quote.preparationID, std::string(32, 'a'));
    // The id has to reach the ledger as well, not just appear in the review.
    EXPECT_EQ(std::get<Action::Quote>(sent.back().first.value).preparationID, std::string(32, 'a'));

    // The same reply without the preparation id passes only without a pair.
    ledger = [&](const Action& action) {
        auto made = answer(action);
        if (std::holds_alternative<Action::Quote>(action.value))
            quoteOf(made).preparationID.reset();
        return made;
    };
    // The reply is right in every other respect; the absent preparation id alone makes it
    // unacceptable for a pair.
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->quote(pair, "player-2", 0, 1)); }),
        Error::invalidReply);
    // The script still removes the id, but here none was asked for. It also shows that a refused
    // quote does not stop the next one.
    EXPECT_EQ(quote().quote, quoteFor(0, 1));
}

TEST_F(TradeRequestQuoteTest, APairOfAnotherPeerOrAnInactivePairChangesNothing)
{
    Prepared prepared;
    auto pair = prepared.pair(baseline, peerHead());
    // Asked while the pair is still active, so the wrong peer is the reason: the pair was made
    // with the head of player-2.
    EXPECT_EQ(failure([&] { testsupport::runTask(coordinator->quote(pair, "player-3", 0, 1)); }),
        Error::invalidReply);
    prepared.validity->deactivate();
    EXPECT_THROW(testsupport::runTask(coordinator->quote(pair, "player-2", 0, 1)), TradePreparationError);
    // Both refusals come before preparing is announced, so the state is untouched and nothing is
    // sent.
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(sent.empty());
}

TEST_F(TradeRequestQuoteTest, APairEndedWhileTheLedgerQuotesFailsTheQuote)
{
    Prepared prepared;
    auto pair = prepared.pair(baseline, peerHead());
    ledger = [&](const Action& action) {
        // Ends the pair after the quote was sent but before its reply returns. The reply itself is
        // correct, so the failure depends on the pair being checked again afterwards.
        if (std::holds_alternative<Action::Quote>(action.value))
            prepared.validity->deactivate();
        return answer(action);
    };
    EXPECT_THROW(testsupport::runTask(coordinator->quote(pair, "player-2", 0, 1)), TradePreparationError);
    // Unlike a pair that was inactive from the start, this one fails after states were announced,
    // so the coordinator ends in held.
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_FALSE(coordinator->quoteReview());
}

} // namespace
} // namespace prylsavecoordinator::quotetests
