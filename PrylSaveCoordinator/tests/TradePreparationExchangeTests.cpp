/*
 * Drives the preparation coordinator against a scripted ledger, from the offer of an invitation to
 * a pair that can be traded, and through the replies and saves that must be refused. A test lets
 * `ledger` answer plainly by leaving it null, or replaces it to throw or to change a reply, and
 * then reads back what was sent, which ports were called and which states were passed. The shared
 * `record` is what the ledger holds, so a change to it shows in the next poll. Order matters: a
 * poll needs a preparation left pending by an earlier start. Two parameterised suites run tables
 * of faulty replies and faulty saves.
 */
#include "PrylSaveCoordinator/tests/TradePreparationScript.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace prylsavecoordinator::preparationexchangetests {
namespace {

using namespace fixtures;
using Error = TradePreparationError::Case;
using Progress = TradePreparationProgress::Case;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

class TradePreparationExchangeTest : public TradePreparationScript {
protected:
    // Answers every action as the ledger would, then changes the reply with `change`.
    void alter(std::function<void(Reply&)> change)
    {
        // The plain answer is made first, so the fault is laid over a reply that is otherwise
        // right and a refusal can be put down to that one change. `change` is captured by value
        // because the handler outlives this call.
        ledger = [this, change](const Action& action) {
            auto made = answer(action);
            change(made);
            return made;
        };
    }
    // Returns a reference into `made`, so an edit lands in the reply itself. The reply must be of
    // the preparation kind, or std::get throws, and it must hold a record.
    static Preparation& preparationOf(Reply& made)
    {
        return *std::get<Reply::Preparation>(made.state).preparation;
    }
};

TEST_F(TradePreparationExchangeTest, AnInvitationIsOfferedThenTheFreshSaveReportedReady)
{
    auto progress = start();
    EXPECT_EQ(progress.progressCase(), Progress::waiting);
    EXPECT_EQ(progress.preparation(), *record);
    EXPECT_EQ(record->fromReady, fresh.head());
    // `preparing` belongs to offering an invitation. A player who answers one passes through
    // claiming, saving and waiting without it.
    EXPECT_EQ(states,
        (std::vector { State::claiming, State::preparing, State::saving, State::waiting, State::waiting }));
    EXPECT_EQ(calls, (std::vector<std::string> { "claim", "save" }));
    ASSERT_EQ(sent.size(), 2u);
    const auto& prepare = std::get<Action::Prepare>(sent[0].first.value);
    // The offer names the head from before the save; the fresh head travels in the ready report.
    // The last field is the purpose, absent because this start gives none.
    EXPECT_EQ(prepare, (Action::Prepare { previousHead, "player-2", preparationID, std::nullopt }));
    EXPECT_EQ(sent[0].second, "session-1");
    const auto& ready = std::get<Action::Ready>(sent[1].first.value);
    EXPECT_EQ(ready.receipt, fresh.head());
    // The report carries the preparation as the ledger last answered it, still open, beside the
    // receipt of the new save.
    EXPECT_EQ(ready.preparation.state, PreparationState::preparing);
    EXPECT_EQ(sent[1].second, "session-1");
    EXPECT_EQ(coordinator->preparation(), record);

    // The peer reports ready; the next poll inspects without a session and hands out the pair.
    record->toReady = peerReady();
    // The state alone would not do: a ready record that lacks the other side's save is refused as
    // an invalid reply.
    record->state = PreparationState::ready;
    progress = pollCurrent();
    ASSERT_EQ(progress.progressCase(), Progress::ready);
    EXPECT_EQ(std::get<Action::InspectPreparation>(sent.back().first.value),
        (Action::InspectPreparation { previousHead.scope, preparationID }));
    EXPECT_FALSE(sent.back().second);
    EXPECT_EQ(states.back(), State::ready);
    const auto& pair = *progress.pair();
    EXPECT_NO_THROW(pair.requireActive());
    EXPECT_EQ(pair.baseline(), fresh);
    EXPECT_EQ(pair.peerHead(), peerReady());
    // Polling after the save goes on from it and does not ask the game for another.
    EXPECT_EQ(calledCount("save"), 1u);
}

TEST_F(TradePreparationExchangeTest, APurposeTravelsWithThePreparationAndMustComeBack)
{
    EXPECT_EQ(start("social").progressCase(), Progress::waiting);
    EXPECT_EQ(std::get<Action::Prepare>(sent[0].first.value).purpose, "social");
    // The purpose asked for was "social" and none comes back. The reply table below covers the
    // opposite case, where none was asked for and "social" comes back.
    alter([](Reply& made) { preparationOf(made).purpose.reset(); });
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::invalidReply);
}

TEST_F(TradePreparationExchangeTest, AnUnusablePreparationIDOrPeerIsRefusedBeforeAnything)
{
    // An id is 32 lowercase hexadecimal digits. These break that one way each: capitals, 31
    // digits, 33 digits, and a last character that is no hexadecimal digit.
    for (const char* id : { "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde",
             "0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdeg" }) {
        SCOPED_TRACE(id);
        preparationID = id;
        EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::invalidReply);
    }
    preparationID = "0123456789abcdef0123456789abcdef";
    // The script's own player is player-1, so this start names the player as its own peer.
    EXPECT_EQ(refusal<TradePreparationError>(
                  [&] { testsupport::runTask(coordinator->start("player-1", std::nullopt)); }),
        Error::invalidReply);
    // Both checks come before the claim and before the first change of state, so a refused start
    // has nothing to undo.
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(coordinator->hasPending());
    // Nothing was left occupied.
    EXPECT_EQ(start().progressCase(), Progress::waiting);
}

TEST_F(TradePreparationExchangeTest, AStartWhileOneIsPendingOrRunningIsBusy)
{
    // Keeps the first start waiting on its reply, so the first refusal below meets a running
    // operation and the second, after it has finished, meets a preparation that is merely pending.
    auto held = holdLedger();
    auto running = coordinator->start("player-2", std::nullopt);
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::busy);
    // Has to come before the wait on `running`, which cannot end while its reply is held back.
    held->finish();
    testsupport::runTask(std::move(running));
    const auto before = states;
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::busy);
    // A busy refusal reports no state, so whoever watches the states sees nothing of the second
    // start.
    EXPECT_EQ(states, before);
}

TEST_F(TradePreparationExchangeTest, AFailedPrepareKeepsThePreparationHeldWithItsClaim)
{
    ledger = [](const Action&) -> Reply { throw std::runtime_error("The ledger timed out."); };
    EXPECT_THROW(start(), std::runtime_error);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_TRUE(coordinator->hasPending());
    // Something is pending although no record is known: the prepare was sent, but no answer came
    // to tell what the ledger made of it.
    EXPECT_FALSE(coordinator->preparation());
    EXPECT_EQ(calls, std::vector<std::string> { "claim" });
    // The lost offer may still have reached the ledger, so a new start must not put a second one
    // beside it.
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::busy);

    // The next poll offers it again under the same id, with the session, and claims nothing more.
    ledger = nullptr;
    EXPECT_EQ(pollCurrent().progressCase(), Progress::waiting);
    ASSERT_EQ(sentCount<Action::Prepare>(), 2u);
    // Comparing the whole action covers the id too. A new id would make this a second offer and
    // not a repeat of the first.
    EXPECT_EQ(sent[1].first, sent[0].first);
    EXPECT_EQ(sent[1].second, "session-1");
    EXPECT_EQ(calledCount("claim"), 1u);
    pollCurrent();
    // Once a record has come back, polls inspect it by id, and they no longer send the session.
    EXPECT_TRUE(std::holds_alternative<Action::InspectPreparation>(sent.back().first.value));
    EXPECT_FALSE(sent.back().second);
}

// A reply that does not answer for the preparation asked about.
struct ReplyFault {
    // Becomes the last part of the test's name, so within the table it has to be unique and made
    // of letters, digits or underscores.
    const char* name;
    std::function<void(TradePreparationScript::Reply&)> change;
    Error error;
};

class TradePreparationReplyTest : public TradePreparationExchangeTest,
                                  public testing::WithParamInterface<ReplyFault> { };

// The start gets a plain answer so that the coordinator holds a good record; the fault is put in
// afterwards and meets the poll alone.
TEST_P(TradePreparationReplyTest, IsRefusedAndLeavesTheHeldRecord)
{
    EXPECT_EQ(start().progressCase(), Progress::waiting);
    // Taken before the poll, to show that a refused reply does not replace the last good record.
    const auto held = coordinator->preparation();
    alter(GetParam().change);
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), GetParam().error);
    EXPECT_EQ(coordinator->preparation(), held);
    EXPECT_EQ(coordinator->state(), State::held);
    EXPECT_TRUE(coordinator->hasPending());
}

using Made = TradePreparationScript::Reply;
// The error tells two groups apart. `invalidReply` is for a reply that does not answer for this
// account, this preparation or its purpose. `preparationChanged` is for the right preparation with
// a part altered that has to stay as it was first seen: the own head, the peer, the expiry, or a
// ready save already recorded.
const ReplyFault replyFaults[] = {
    { "AnotherLedgerAccount", [](Made& made) { made.accountID = "account-9"; }, Error::invalidReply },
    { "AnotherPlayer", [](Made& made) { made.playerID = "player-9"; }, Error::invalidReply },
    { "AnotherCredentialRevision", [](Made& made) { made.credentialRevision += 1; }, Error::invalidReply },
    { "NotAPreparationReply", [](Made& made) { made.state = Made::Work {}; }, Error::invalidReply },
    { "NoRecord", [](Made& made) { made.state = Made::Preparation {}; }, Error::invalidReply },
    { "AnotherPreparation",
        [](Made& made) {
            // Still a well-formed id, 32 hexadecimal digits, so the refusal comes from the
            // mismatch and not from the shape.
            std::get<Made::Preparation>(made.state).preparation->preparationID = std::string(32, 'f');
        },
        Error::invalidReply },
    { "AnotherPurpose",
        [](Made& made) { std::get<Made::Preparation>(made.state).preparation->purpose = "social"; },
        Error::invalidReply },
    { "AnotherOwnHead",
        [](Made& made) { std::get<Made::Preparation>(made.state).preparation->from.counter += 1; },
        Error::preparationChanged },
    { "AnotherPeer",
        [](Made& made) {
            std::get<Made::Preparation>(made.state).preparation->to.scope.playerID = "player-3";
        },
        Error::preparationChanged },
    { "ThePlayerItselfAsPeer",
        [](Made& made) {
            // Copies the player's own id to the other side, so that both sides name one player.
            auto& preparation = *std::get<Made::Preparation>(made.state).preparation;
            preparation.to.scope.playerID = preparation.from.scope.playerID;
        },
        Error::preparationChanged },
    { "ACartridgeThatCannotTrade",
        [](Made& made) {
            std::get<Made::Preparation>(made.state).preparation->to.scope.romSHA1 = std::string(40, '0');
        },
        Error::preparationChanged },
    { "AnotherExpiry", [](Made& made) { std::get<Made::Preparation>(made.state).preparation->expires += 1; },
        Error::preparationChanged },
    { "AChangedReadySave",
        [](Made& made) { std::get<Made::Preparation>(made.state).preparation->fromReady->counter += 1; },
        Error::preparationChanged },
    { "AVanishedReadySave",
        [](Made& made) { std::get<Made::Preparation>(made.state).preparation->fromReady.reset(); },
        Error::preparationChanged },
};

INSTANTIATE_TEST_SUITE_P(Replies, TradePreparationReplyTest, testing::ValuesIn(replyFaults),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradePreparationExchangeTest, APeerReadySaveAppearingIsAccepted)
{
    start();
    record->toReady = peerReady();
    // A ready save may go from absent to present, though not change or vanish afterwards. The
    // progress stays at waiting because the record's state has not turned ready yet.
    EXPECT_EQ(pollCurrent().progressCase(), Progress::waiting);
    EXPECT_EQ(coordinator->preparation()->toReady, peerReady());
}

TEST_F(TradePreparationExchangeTest, TheLedgerClockAtOrPastTheExpiryHasExpiredThePreparation)
{
    start();
    // The expiry itself is already too late, so the last usable reading is `expires - 1`. A
    // negative reading counts as expired as well.
    for (std::int64_t at : { record->expires, record->expires + 1, std::int64_t { -1 } }) {
        clock = at;
        EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::expired);
        // The preparation stays pending through each refusal, which is what lets the loop poll it
        // again.
        EXPECT_EQ(coordinator->state(), State::held);
    }
    // A cancelled record ends the preparation whatever the clock says.
    record->state = PreparationState::cancelled;
    // The clock still reads -1 here, so an expiry check made before the look at the state would
    // have refused this poll.
    EXPECT_EQ(pollCurrent().progressCase(), Progress::ended);
}

TEST_F(TradePreparationExchangeTest, AnExpiredLedgerClockBeforeTheSaveLeavesTheSaveUntried)
{
    ledger = [this](const Action& action) {
        auto made = answer(action);
        // Set after `answer`, because answering the prepare is what fills `record`. The offer
        // therefore stands on the ledger, and the time runs out between its reply and the save.
        clock = record->expires;
        return made;
    };
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::expired);
    EXPECT_EQ(calledCount("save"), 0u);
    ledger = nullptr;
    // Back to a time before the expiry, so that the poll may go on to the save.
    clock = 1'000'000;
    EXPECT_EQ(pollCurrent().progressCase(), Progress::waiting);
    // The save had not been tried, so the poll may still make it. After a save that was tried and
    // refused, a poll asks for recovery instead.
    EXPECT_EQ(calledCount("save"), 1u);
}

// A fresh save that does not follow the admitted head on the same session.
struct FreshFault {
    const char* name;
    std::function<void(TradePreparationScript&)> change;
};

class TradePreparationFreshSaveTest : public TradePreparationExchangeTest,
                                      public testing::WithParamInterface<FreshFault> { };

TEST_P(TradePreparationFreshSaveTest, IsRefusedAndNeverMadeAgain)
{
    // The fault goes in first: the lines after it copy `startSession` into the session and
    // presence, and the coordinator is built last.
    GetParam().change(*this);
    session = startSession;
    presence = startSession.presence;
    makeCoordinator();
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::invalidBaseline);
    EXPECT_EQ(coordinator->state(), State::held);
    // A save refused as a baseline is not reported, so the peer is not told that this side is
    // ready.
    EXPECT_EQ(sentCount<Action::Ready>(), 0u);
    // The save was tried: only recovery knows what the game holds now, even back on the first session.
    session = startSession;
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::recoveryRequired);
    EXPECT_EQ(calledCount("save"), 1u);
}

// The first three faults move the starting head and leave the save alone. With the starting
// counter one lower, the unchanged save is two steps ahead where one is required. The revision and
// digest cases keep the counter step right and show that it is not enough by itself.
const FreshFault freshFaults[] = {
    { "TwoSavesAhead", [](auto& test) { test.startSession.head.counter -= 1; } },
    { "OnAnotherRevision", [](auto& test) { test.startSession.head.revision -= 1; } },
    { "OnAnotherDigest", [](auto& test) { test.startSession.head.digest = std::string(64, '1'); } },
    { "FromTheStoredSave", [](auto& test) { test.fresh = test.inputs.make(); } },
    { "InAnotherSession",
        [](auto& test) {
            // The inputs change first and `fresh` is built from them again, so the save itself
            // carries the other session.
            test.inputs.session->sessionID = "session-2";
            test.fresh = test.inputs.controlled();
        } },
    { "NotYetTheAdmittedSession", [](auto& test) { test.movesSession = false; } },
};

INSTANTIATE_TEST_SUITE_P(Saves, TradePreparationFreshSaveTest, testing::ValuesIn(freshFaults),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TradePreparationExchangeTest, TheSaveAfterCounterWrapsAroundToZero)
{
    inputs.save = partySave(2, 0);
    inputs.head.counter = 0;
    // The digest belongs to the save image, so the new image needs a new one; the old digest would
    // describe another save.
    inputs.head.digest
        = prylruntime::GameSaveProfile::savedIdentity(fireRed().romSHA1(), inputs.save).imageDigest;
    inputs.session->head = inputs.head;
    fresh = inputs.controlled();
    // The largest 32-bit counter, 4294967295, plus one is 0 in unsigned arithmetic. The save at
    // counter 0 is therefore the next one, although 0 is the smaller number; a plain greater-than
    // test would refuse it.
    startSession.head.counter = std::numeric_limits<std::uint32_t>::max();
    session = startSession;
    EXPECT_EQ(start().progressCase(), Progress::waiting);
    EXPECT_EQ(record->fromReady, fresh.head());
}

TEST_F(TradePreparationExchangeTest, AReadyRecordMissingThePeersSaveIsRefused)
{
    alter([](Reply& made) {
        auto& preparation = preparationOf(made);
        // The reply to the prepare has no own save yet and passes unchanged. The reply to the
        // ready report is the one that turns ready with the peer's save still absent.
        if (preparation.fromReady)
            preparation.state = PreparationState::ready;
    });
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::invalidReply);
    EXPECT_EQ(coordinator->state(), State::held);
}

TEST_F(TradePreparationExchangeTest, AReplyToTheReadyReportWithoutTheOwnSaveIsRefused)
{
    // Changes nothing in the reply to the prepare, which has no ready save yet, so the refusal
    // falls on the second reply.
    alter([](Reply& made) { preparationOf(made).fromReady.reset(); });
    EXPECT_EQ(refusal<TradePreparationError>([&] { start(); }), Error::invalidReply);
}

TEST_F(TradePreparationExchangeTest, AReadySaveOnTheLedgerThatThisDeviceDidNotMakeNeedsRecovery)
{
    ledger = [](const Action&) -> Reply { throw std::runtime_error("The ledger timed out."); };
    EXPECT_THROW(start(), std::runtime_error);
    ledger = [this](const Action& action) {
        auto made = answer(action);
        // The start failed before its save, so this device has made none, yet the ledger shows one
        // for its side.
        preparationOf(made).fromReady = fresh.head();
        return made;
    };
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::recoveryRequired);
    // The coordinator does not save on top of a ready save that it cannot account for.
    EXPECT_EQ(calledCount("save"), 0u);
}

TEST_F(TradePreparationExchangeTest, AnOwnReadySaveOtherThanTheFreshSaveIsRefused)
{
    ledger = [this](const Action& action) -> Reply {
        // The prepare is answered and the ready report fails, which leaves a save made by this
        // device but no ready save in the held record.
        if (std::holds_alternative<Action::Ready>(action.value))
            throw std::runtime_error("The ledger timed out.");
        return answer(action);
    };
    EXPECT_THROW(start(), std::runtime_error);
    ledger = [this](const Action& action) {
        auto made = answer(action);
        auto other = fresh.head();
        other.counter += 1;
        preparationOf(made).fromReady = other;
        return made;
    };
    // The held record had no own ready save to compare with, so this is measured against the fresh
    // save and is an invalid reply. Had the ledger already confirmed one, a different save would
    // be `preparationChanged`, as in the reply table.
    EXPECT_EQ(refusal<TradePreparationError>([&] { pollCurrent(); }), Error::invalidReply);
    EXPECT_EQ(calledCount("save"), 1u);
}

} // namespace
} // namespace prylsavecoordinator::preparationexchangetests
