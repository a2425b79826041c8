/*
 * Checks when coroutines waiting on OwnedWaits go on: after a rest, after a completion's callback,
 * or when endAll ends the waits. Two small coroutines write to a shared WaitNote, and the tests
 * read it before and after the event loop has had a turn to tell an immediate resumption from a
 * deferred one.
 */
#include "QuorHost/support/OwnedWaits.hpp"

#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using namespace std::chrono_literals;
using testsupport::waitUntil;

// What a waiting coroutine saw; it outlives a test that failed.
struct WaitNote {
    bool ended = false;
    // Stays empty both before the wait ends and when it ends without a value, so read it together
    // with ended.
    std::optional<int> value;
};

// A QCoro task starts running when called, so the rest has begun by the time this returns. The
// waits are held by reference and must outlive it.
QCoro::Task<> restThenNote(
    OwnedWaits& waits, std::chrono::milliseconds duration, std::shared_ptr<WaitNote> note)
{
    co_await waits.rest(duration);
    note->ended = true;
}

QCoro::Task<> awaitThenNote(OwnedWaits::Completion<int> completion, std::shared_ptr<WaitNote> note)
{
    note->value = co_await completion;
    note->ended = true;
}

TEST(OwnedWaitsTest, ARestEndsFromTheEventLoopOnceItsTimeIsUp)
{
    OwnedWaits waits;
    const auto note = std::make_shared<WaitNote>();
    const auto resting = restThenNote(waits, 10ms, note);
    EXPECT_FALSE(note->ended);
    EXPECT_TRUE(waitUntil([&] { return note->ended; }));
}

TEST(OwnedWaitsTest, ACompletionGoesOnFromTheEventLoopNotInsideItsCaller)
{
    OwnedWaits waits;
    const auto note = std::make_shared<WaitNote>();
    auto completion = waits.completion<int>();
    // Taken before the completion is moved into the coroutine, which then owns it.
    const auto complete = completion.callback();
    const auto waiting = awaitThenNote(std::move(completion), note);
    complete(7);
    EXPECT_FALSE(note->ended) << "the completion's caller is not interrupted by the coroutine";
    ASSERT_TRUE(waitUntil([&] { return note->ended; }));
    EXPECT_EQ(note->value, 7);
}

TEST(OwnedWaitsTest, ACompletionCalledBeforeTheWaitEndsItWithoutASuspension)
{
    OwnedWaits waits;
    const auto note = std::make_shared<WaitNote>();
    auto completion = waits.completion<int>();
    completion.callback()(5);
    const auto waiting = awaitThenNote(std::move(completion), note);
    // No event loop turn lies between the call and this check, so the coroutine ran to its end
    // inside awaitThenNote.
    EXPECT_TRUE(note->ended);
    EXPECT_EQ(note->value, 5);
}

TEST(OwnedWaitsTest, EndingAllResumesEveryWaitingCoroutineAtOnce)
{
    OwnedWaits waits;
    const auto rested = std::make_shared<WaitNote>();
    const auto completed = std::make_shared<WaitNote>();
    const auto due = std::make_shared<WaitNote>();
    // An hour is far beyond the test's run, so only endAll can end this rest.
    const auto resting = restThenNote(waits, 1h, rested);
    const auto waiting = awaitThenNote(waits.completion<int>(), completed);
    // A completion that came but whose coroutine has not gone on yet.
    auto answered = waits.completion<int>();
    const auto complete = answered.callback();
    const auto answering = awaitThenNote(std::move(answered), due);
    complete(3);

    // The checks follow directly, with no event loop turn. The value 3 already given must survive,
    // while the uncalled completion yields nullopt.
    waits.endAll();
    EXPECT_TRUE(rested->ended);
    EXPECT_TRUE(completed->ended);
    EXPECT_EQ(completed->value, std::nullopt) << "a completion never called gives nothing";
    EXPECT_TRUE(due->ended);
    EXPECT_EQ(due->value, 3);
}

} // namespace
} // namespace quorhost::testing
