/*
 * Tests the trade model's asynchronous actions without a view: what shows while one runs, and what
 * stays after success, failure, cancellation or a replaced snapshot. Scripted closures record
 * their calls, can be held midway and can be told to fail, while a counter tracks how often the
 * model reports an action as settled. The usual order is to put the model in a state, set the
 * reply or failure, start the action, release it if held, and run the task to its end.
 */
#include "QuorHost/tests/TradeModelFixture.hpp"

#include "Platform/CancellationError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace quorhost;
using namespace quorhost::testing;
using testsupport::runTask;

class TradeModelActionsTest : public ::testing::Test {
protected:
    // Also called by hand at the start of each round in the table tests. It replaces the model and
    // zeroes the counter but leaves the script alone, so recorded calls and failures from an
    // earlier round must be cleared by the test.
    void SetUp() override
    {
        model = std::make_unique<QuorTradeModel>(readySnapshot(), scripted.actions());
        settles = 0;
        model->onActionSettled = [this] { ++settles; };
    }

    // Makes the full selection that a quote needs; the script records it as quote:own-0/peer-1.
    void chooseAll()
    {
        model->selectOwnPokemon("own-0");
        model->selectPeer("misty");
        model->selectPeerPokemon("peer-1");
    }

    // Updates the existing model instead of building another, so the settled callback stays
    // attached.
    void showRequest(QuorTradeRequest::Direction direction)
    {
        auto snapshot = readySnapshot();
        snapshot.request = pendingRequest(direction);
        model->update(snapshot);
    }

    // The id in the form that the script writes after the colon, without braces.
    std::string snapshotID() const
    {
        return model->snapshot().id.toString(QUuid::WithoutBraces).toStdString();
    }

    ScriptedTradeActions scripted;
    std::unique_ptr<QuorTradeModel> model;
    // Counts reports since the last SetUp, so an action that settles twice shows up as well as one
    // that never does.
    int settles = 0;
};

// Each action: the state it starts in, the progress text while its closure runs, the call, and the notice
// once it succeeded. Success clears the choices.
TEST_F(TradeModelActionsTest, eachActionShowsItsProgressCallsItsClosureAndItsNotice)
{
    using Direction = QuorTradeRequest::Direction;
    const struct {
        const char* name;
        std::optional<Direction> request;
        std::function<QCoro::Task<>(QuorTradeModel&)> action;
        std::string progress;
        // A call ending in a colon is a prefix that the snapshot id completes; one with a request
        // id is already whole.
        std::string call;
        std::optional<std::string> notice;
    } cases[] = {
        { "prepare", std::nullopt, [](auto& m) { return m.prepare(); }, "Saving your game…",
            "prepare:", std::nullopt },
        { "refresh", std::nullopt, [](auto& m) { return m.refresh(); }, "Refreshing players…",
            "refresh:", std::nullopt },
        { "retry", std::nullopt, [](auto& m) { return m.retry(); }, "Checking your trade…",
            "retry:", std::nullopt },
        { "accept", Direction::incoming, [](auto& m) { return m.acceptRequest(); }, "Accepting request…",
            "accept:request-1", std::nullopt },
        { "decline", Direction::incoming, [](auto& m) { return m.declineRequest(); }, "Declining request…",
            "decline:request-1", "Request declined." },
        { "cancel", Direction::outgoing, [](auto& m) { return m.cancelRequest(); }, "Cancelling request…",
            "cancel:request-1", "Request cancelled." },
    };
    for (const auto& each : cases) {
        SetUp();
        scripted.calls.clear();
        if (each.request)
            showRequest(*each.request);
        else
            chooseAll();
        // "refresh:" ends in a colon and gets the id appended, while "accept:request-1" is
        // compared as it stands. The id is read after showRequest, which has replaced the
        // snapshot.
        const auto snapshotArgument = each.call.back() == ':' ? snapshotID() : "";
        scripted.hold();
        // The action starts on this call and stops in the held closure, so the progress text can
        // be checked before the task is awaited.
        auto running = each.action(*model);
        EXPECT_TRUE(model->isBusy()) << each.name;
        EXPECT_EQ(model->activity(), each.progress) << each.name;
        // Has to come before runTask, which would otherwise wait on a closure that cannot finish.
        scripted.release();
        runTask(std::move(running));
        EXPECT_EQ(scripted.calls, std::vector<std::string> { each.call + snapshotArgument }) << each.name;
        EXPECT_FALSE(model->isBusy());
        EXPECT_FALSE(model->activity());
        EXPECT_EQ(model->noticeMessage(), each.notice) << each.name;
        EXPECT_FALSE(model->errorMessage());
        EXPECT_FALSE(model->selectedOwnPokemonID()) << each.name;
        EXPECT_EQ(settles, 1) << each.name;
    }
}

// The failure, and the text the player reads for it.
TEST_F(TradeModelActionsTest, failuresBecomeTheTextsThePlayerReads)
{
    // Only a user error with text reaches the player in its own words; an empty one and other
    // exceptions share the general text. Cancellation is told apart from failure and also drops
    // the quote, while a failure keeps it so that the player can send again.
    const struct {
        const char* failure;
        std::exception_ptr error;
        bool cancelTask;
        std::string shown;
        bool quoteKept;
    } cases[] = {
        { "the controller's text", std::make_exception_ptr(QuorTradeUserError("Misty has left.")), false,
            "Misty has left.", true },
        { "an empty text", std::make_exception_ptr(QuorTradeUserError("")), false,
            QuorTradeModel::incompleteText, true },
        { "any other failure", std::make_exception_ptr(std::runtime_error("socket")), false,
            QuorTradeModel::incompleteText, true },
        { "a cancellation", std::make_exception_ptr(platform::CancellationError()), false,
            QuorTradeModel::interruptedText, false },
        { "a cancelled task", std::make_exception_ptr(QuorTradeUserError("Misty has left.")), true,
            QuorTradeModel::interruptedText, false },
    };
    for (const auto& each : cases) {
        SetUp();
        chooseAll();
        scripted.quoteReply = matchingQuote(*model, true);
        // The review has to succeed first, so the failure is set after it and hits the send alone.
        runTask(model->reviewSelection());
        ASSERT_TRUE(model->quote());
        scripted.failure = each.error;
        std::stop_source task;
        if (each.cancelTask)
            task.request_stop();
        runTask(model->sendRequest(task.get_token()));
        // The script survives SetUp, so a failure left in place would break the review of the next
        // round.
        scripted.failure = nullptr;
        EXPECT_EQ(model->errorMessage(), each.shown) << each.failure;
        EXPECT_EQ(model->quote().has_value(), each.quoteKept) << each.failure;
        EXPECT_EQ(model->selectedPeerPokemonID(), "peer-1") << "a failed action keeps the choice";
    }
}

// The result of an action belongs to the snapshot it started on. Once that is replaced, neither
// its notice nor its error may appear, but the busy state must still end and the callback must
// still fire once.
TEST_F(TradeModelActionsTest, anActionWhoseSnapshotWasReplacedShowsNothingButStillSettles)
{
    for (const bool fails : { false, true }) {
        SetUp();
        showRequest(QuorTradeRequest::Direction::incoming);
        scripted.hold();
        if (fails)
            scripted.failure = std::make_exception_ptr(QuorTradeUserError("Gone."));
        auto running = model->declineRequest();
        // Arrives while the decline is held, so the action finishes against a model that has moved
        // on.
        model->update(readySnapshot());
        scripted.release();
        runTask(std::move(running));
        scripted.failure = nullptr;
        EXPECT_FALSE(model->noticeMessage()) << fails;
        EXPECT_FALSE(model->errorMessage()) << fails;
        EXPECT_FALSE(model->isBusy());
        EXPECT_FALSE(model->activity());
        EXPECT_EQ(settles, 1);
    }
}

TEST_F(TradeModelActionsTest, anActionCalledWhileAnotherRunsDoesNothing)
{
    showRequest(QuorTradeRequest::Direction::incoming);
    scripted.hold();
    auto running = model->declineRequest();
    // These two tasks end although the script is held, because a busy model turns them away before
    // they reach a closure.
    runTask(model->acceptRequest());
    runTask(model->refresh());
    EXPECT_EQ(model->activity(), "Declining request…");
    // Refused actions do not settle; the count becomes 1 only when the decline itself ends.
    EXPECT_EQ(settles, 0);
    scripted.release();
    runTask(std::move(running));
    EXPECT_EQ(scripted.calls, std::vector<std::string> { "decline:request-1" });
    EXPECT_EQ(settles, 1);
}

// A refused action leaves no trace: no call is recorded and nothing settles.
TEST_F(TradeModelActionsTest, gatedActionsDoNothingOutsideTheirState)
{
    showRequest(QuorTradeRequest::Direction::incoming);
    // Preparing is refused while a request is pending.
    runTask(model->prepare());
    auto returning = readySnapshot();
    returning.status.returnToGameOnly = true;
    // From here on the model may only return to the game, and the four actions below do nothing.
    model->update(returning);
    runTask(model->refresh());
    runTask(model->retry());
    runTask(model->reviewSelection());
    runTask(model->sendRequest());
    EXPECT_TRUE(scripted.calls.empty());
    EXPECT_EQ(settles, 0);
}

// With confirmation the trade takes two separate actions, one for the quote and one for the send,
// hence two settlements.
TEST_F(TradeModelActionsTest, aReviewedQuoteWaitsForConfirmationAndThenIsSent)
{
    chooseAll();
    scripted.quoteReply = matchingQuote(*model, true);
    runTask(model->requestSelectedTrade());
    EXPECT_EQ(model->quote(), scripted.quoteReply);
    EXPECT_FALSE(model->noticeMessage());
    EXPECT_TRUE(model->canSend());
    EXPECT_EQ(scripted.calls, std::vector<std::string> { "quote:own-0/peer-1" });

    runTask(model->sendRequest());
    EXPECT_EQ(scripted.sentQuote, scripted.quoteReply);
    EXPECT_EQ(model->noticeMessage(), "Request sent.");
    EXPECT_FALSE(model->quote());
    EXPECT_FALSE(model->selectedOwnPokemonID());
    EXPECT_EQ(settles, 2);

    // The in-game menu chooses its partner again: the notice stays until the player changes a choice.
    model->selectPeer("misty");
    EXPECT_EQ(model->selectedPeerID(), "misty");
    EXPECT_EQ(model->noticeMessage(), "Request sent.");
    // Choosing a Pokémon counts as a change by the player and clears the notice, unlike the choice
    // of the partner above.
    model->selectOwnPokemon("own-0");
    EXPECT_FALSE(model->noticeMessage());
}

// Quote and send form one action here, so there are two calls but a single settlement.
TEST_F(TradeModelActionsTest, aQuoteWithoutConfirmationIsSentAtOnce)
{
    chooseAll();
    scripted.quoteReply = matchingQuote(*model);
    runTask(model->requestSelectedTrade());
    EXPECT_EQ(scripted.calls, (std::vector<std::string> { "quote:own-0/peer-1", "send" }));
    EXPECT_EQ(model->noticeMessage(), "Request sent.");
    EXPECT_FALSE(model->selectedPeerPokemonID());
    EXPECT_EQ(settles, 1);
}

// A quote that does not match what the player chose is refused, with the text of the action that asked.
TEST_F(TradeModelActionsTest, aQuoteForOtherChoicesIsRefused)
{
    // Each change spoils one part of an otherwise matching quote: the partner's name, a displayed
    // row on either side, or the snapshot it was made for.
    const struct {
        const char* change;
        std::function<void(QuorTradeQuote&)> apply;
    } changes[] = {
        { "partner renamed", [](auto& q) { q.peerName = "Misty2"; } },
        { "own row changed", [](auto& q) { q.offered.levelText = "Level 13"; } },
        { "partner's row changed", [](auto& q) { q.requested.nickname = "DUCKY"; } },
        { "another snapshot", [](auto& q) { q.selection.snapshotID = QUuid::createUuid(); } },
    };
    for (const auto& each : changes) {
        // Both ways of asking check the quote in the same manner and differ only in the error
        // text.
        for (const bool requesting : { false, true }) {
            SetUp();
            scripted.calls.clear();
            chooseAll();
            scripted.quoteReply = matchingQuote(*model);
            each.apply(*scripted.quoteReply);
            runTask(requesting ? model->requestSelectedTrade() : model->reviewSelection());
            EXPECT_EQ(model->errorMessage(),
                requesting ? "The Pokémon changed. Check the trade and choose again."
                           : "Party details changed. Refresh the players and choose again.")
                << each.change;
            EXPECT_FALSE(model->quote());
            EXPECT_FALSE(model->selectedPeerID()) << "the choice is cleared";
            // The quote needs no confirmation, so a request that accepted it would have gone on to
            // a second call, "send".
            EXPECT_EQ(scripted.calls.size(), 1u) << "nothing is sent";
        }
    }
}

// Unlike a quote that does not match, a quote overtaken by a new snapshot gives no error: the
// player already sees newer data. The send is skipped, and the action settles once.
TEST_F(TradeModelActionsTest, aRequestWhoseSnapshotChangedDuringTheQuoteEndsSilently)
{
    chooseAll();
    scripted.quoteReply = matchingQuote(*model);
    scripted.hold();
    auto running = model->requestSelectedTrade();
    model->update(readySnapshot());
    scripted.release();
    runTask(std::move(running));
    EXPECT_EQ(scripted.calls.size(), 1u);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_FALSE(model->quote());
    EXPECT_EQ(settles, 1);
}

TEST_F(TradeModelActionsTest, aPollKeepsTheErrorOnScreenAndRunsEvenWhenItsWorkFails)
{
    // The failed refresh serves only to leave an error in the model, with no request pending.
    scripted.failure = std::make_exception_ptr(QuorTradeUserError("Earlier."));
    runTask(model->refresh());
    scripted.failure = nullptr;
    // An error stops passive polling unless a request is pending.
    EXPECT_FALSE(runTask(model->poll([]() -> QCoro::Task<> { co_return; })));
    showRequest(QuorTradeRequest::Direction::incoming);
    scripted.failure = std::make_exception_ptr(QuorTradeUserError("Earlier."));
    // Failing this time with a request pending leaves the error and the request together, the
    // state in which polling continues.
    runTask(model->declineRequest());
    scripted.failure = nullptr;
    ASSERT_EQ(model->errorMessage(), "Earlier.");

    std::optional<std::string> seen;
    // The work looks at the model from inside the poll: it is busy, but it shows no progress text
    // and the old error has not been cleared.
    const bool ran = runTask(model->poll([&]() -> QCoro::Task<> {
        seen = model->errorMessage();
        EXPECT_TRUE(model->isBusy());
        EXPECT_FALSE(model->activity());
        throw std::runtime_error("offline");
        // Never reached, but needed: without a coroutine keyword the lambda would be an ordinary
        // function that throws when called instead of returning a task.
        co_return;
    }));
    // The result says whether the poll ran, not whether its work succeeded; the failure shows in
    // the error text, which replaces the earlier one.
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, "Earlier.");
    EXPECT_EQ(model->errorMessage(), QuorTradeModel::incompleteText);
    EXPECT_FALSE(model->isBusy());

    std::stop_source cancelled;
    cancelled.request_stop();
    // A request is still pending, so it is the stopped token that makes this poll report false.
    EXPECT_FALSE(runTask(model->poll([]() -> QCoro::Task<> { co_return; }, cancelled.get_token())));
}

} // namespace
