/*
 * Pins down the mailbox that stands between a pump job, the coroutine requests its work makes and
 * the outside owner who polls and answers. A job moves from pending to request while a body waits
 * for its answer, back to pending once answered, and to result or error when it finishes. Calls
 * from the owner carry a profile and generation, while requests, finishes and task installs do
 * not, which is why the two sides fail differently after retirement. The tests act as both sides
 * in one thread, holding a request's task while they poll and respond.
 */
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpMailbox.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockePumpTestDriver.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"
#include "tests/support/RunTask.hpp"

#include <optional>

using namespace prylfeatures;
using namespace nuzlocketest;
using Status = NuzlockePumpPoll::Status;
using PumpCase = NuzlockePumpFailure::Case;
using Bytes = std::vector<std::uint8_t>;
using testsupport::runTask;

namespace {

// The retirement test presents one more than this, 6, as a generation that does not own the
// mailbox.
constexpr std::int64_t mailboxGeneration = 5;

// The same digit gives the same identifier, so changing just the kind makes a conflicting reuse of
// a job's name.
NuzlockePumpCommand mailboxCommand(
    char digit, NuzlockePumpCommand::Kind kind = NuzlockePumpCommand::Kind::state)
{
    return { .id = identifier(digit), .kind = kind };
}

// The pump failure the task ends with; none when it succeeds.
std::optional<PumpCase> taskFailure(QCoro::Task<Bytes> task)
{
    // The task argument is made before this catch is in place, so a refused request has to fail
    // through its task and not at the call.
    return pumpFailureOf([&] { runTask(std::move(task)); });
}

// The helpers present the right profile and generation; tests of a wrong owner call the mailbox
// directly.
class NuzlockePumpMailboxTest : public ::testing::Test {
protected:
    NuzlockePumpPoll poll() const { return mailbox->poll(profile, mailboxGeneration); }
    bool start(const NuzlockePumpCommand& job) { return mailbox->start(job, profile, mailboxGeneration); }
    // Starts job `digit` and has its work ask with `body`; the request waits.
    QCoro::Task<Bytes> asking(char digit, Bytes body = Bytes { '{', '}' })
    {
        start(mailboxCommand(digit));
        // This is a plain function and not a coroutine, so the job is started and the request made
        // by the time it returns, and a poll sees the request before the task is run to its end.
        return mailbox->request(std::move(body));
    }
    // Passes both optionals on unchecked, so that tests can send an answer with both or neither
    // set.
    void respond(const std::string& job, const std::string& request, std::optional<Bytes> response,
        std::optional<PumpCase> failure = std::nullopt)
    {
        mailbox->respond(profile, mailboxGeneration, job, request, std::move(response), failure);
    }

    std::shared_ptr<NuzlockePumpMailbox> mailbox
        = std::make_shared<NuzlockePumpMailbox>(profile, mailboxGeneration);
};

TEST_F(NuzlockePumpMailboxTest, OneJobAtATimeAndItsOutcomeStaysUntilTheNext)
{
    const NuzlockePumpPoll idle = poll();
    EXPECT_EQ(idle.status, Status::idle);
    EXPECT_FALSE(idle.command || idle.request || idle.body || idle.result || idle.error);

    // Starting the same command again is harmless and returns false. The same identifier with
    // another kind is an invalid command, and another identifier is refused as busy while this job
    // is pending.
    EXPECT_TRUE(start(mailboxCommand('1')));
    EXPECT_FALSE(start(mailboxCommand('1')));
    EXPECT_EQ(poll().status, Status::pending);
    EXPECT_EQ(poll().command, identifier('1'));
    EXPECT_EQ(pumpFailureOf([&] { start(mailboxCommand('1', NuzlockePumpCommand::Kind::open)); }),
        PumpCase::invalidCommand);
    EXPECT_EQ(pumpFailureOf([&] { start(mailboxCommand('2')); }), PumpCase::busy);

    mailbox->finish(identifier('2'), NuzlockePumpResult {}, std::nullopt);
    EXPECT_EQ(poll().status, Status::pending) << "the outcome of another job was taken";
    mailbox->finish(identifier('1'), NuzlockePumpResult { .terminal = true }, std::nullopt);
    // A repeat of a finished command does not run it again: the start returns false and the stored
    // result stays readable.
    EXPECT_FALSE(start(mailboxCommand('1')));
    ASSERT_EQ(poll().status, Status::result);
    EXPECT_EQ(poll().result->terminal, true);

    EXPECT_NO_THROW(mailbox->cancel(profile, mailboxGeneration, identifier('1')));
    EXPECT_EQ(poll().status, Status::result) << "cancelling a finished job changed its outcome";

    // A new identifier is accepted now that job 1 has finished, and its outcome takes the place of
    // the old one.
    EXPECT_TRUE(start(mailboxCommand('2')));
    mailbox->finish(identifier('2'), std::nullopt, PumpCase::runEnded);
    EXPECT_EQ(poll().status, Status::error);
    EXPECT_EQ(poll().error, PumpCase::runEnded);
    EXPECT_FALSE(poll().result);
}

TEST_F(NuzlockePumpMailboxTest, ARequestWaitsInThePollUntilItsAnswer)
{
    // The helper starts job 1 before its empty body is refused. A refused request does not end the
    // job, so it is still pending for the requests below.
    EXPECT_EQ(taskFailure(asking('1', Bytes {})), PumpCase::invalidCommand);
    EXPECT_EQ(taskFailure(mailbox->request(Bytes(NuzlockePumpMailbox::maximumRequestBytes + 1, 'x'))),
        PumpCase::invalidCommand);
    EXPECT_EQ(poll().status, Status::pending);

    // The limit is inclusive: a body of exactly this size waits, while one byte more was refused
    // above.
    const Bytes body(NuzlockePumpMailbox::maximumRequestBytes, 'x');
    QCoro::Task<Bytes> waiting = mailbox->request(body);
    const NuzlockePumpPoll asked = poll();
    EXPECT_EQ(asked.status, Status::request);
    ASSERT_TRUE(asked.request);
    EXPECT_TRUE(NuzlockeBinding::identifier(*asked.request));
    EXPECT_EQ(asked.body, body);
    EXPECT_EQ(taskFailure(mailbox->request(Bytes { 1 })), PumpCase::busy);

    // A wrong request identifier leaves the waiting request in place, so the right answer still
    // reaches it.
    EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), identifier('9'), Bytes { 1 }); }),
        PumpCase::wrongRequest);
    respond(identifier('1'), *asked.request, Bytes { 'o', 'k' });
    EXPECT_EQ(poll().status, Status::pending);
    EXPECT_FALSE(poll().request || poll().body);
    EXPECT_EQ(runTask(std::move(waiting)), (Bytes { 'o', 'k' }));
    // An answered request's identifier is spent, so a second reply to it is refused.
    EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), *asked.request, Bytes { 1 }); }),
        PumpCase::wrongRequest);
}

TEST_F(NuzlockePumpMailboxTest, AnAnswerIsOneReplyOfItsSizeOrOneFailureBeforeAnythingElse)
{
    QCoro::Task<Bytes> waiting = asking('1');
    // Copied out because later polls stop carrying it once the request is answered.
    const std::string request = *poll().request;
    const Bytes largest(static_cast<std::size_t>(NuzlockeLimits::responseBytes), 'r');
    const struct {
        const char* name;
        std::optional<Bytes> response;
        std::optional<PumpCase> failure;
    } refused[] = {
        { "both", Bytes { 1 }, PumpCase::connectionFailed },
        { "neither", std::nullopt, std::nullopt },
        { "empty", Bytes {}, std::nullopt },
        { "one byte too large", Bytes(largest.size() + 1, 'r'), std::nullopt },
    };
    for (const auto& c : refused) {
        // The identifier is wrong too, yet the error is invalidResponse: the answer's shape is
        // checked before the request it names.
        EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), identifier('9'), c.response, c.failure); }),
            PumpCase::invalidResponse)
            << c.name;
        EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), request, c.response, c.failure); }),
            PumpCase::invalidResponse)
            << c.name;
    }
    EXPECT_EQ(poll().status, Status::request) << "a refused answer changed the job";
    respond(identifier('1'), request, largest);
    EXPECT_EQ(runTask(std::move(waiting)).size(), largest.size());

    // One job may ask again after an answer; the new request's identifier is read from a fresh
    // poll.
    QCoro::Task<Bytes> rejected = mailbox->request(Bytes { 1 });
    respond(identifier('1'), *poll().request, std::nullopt, PumpCase::credentialRejected);
    EXPECT_EQ(taskFailure(std::move(rejected)), PumpCase::credentialRejected);

    // With the owner now stale, a malformed answer still gives invalidResponse and a well-formed
    // one staleOwner, so the shape is checked before the owner as well.
    mailbox->retire();
    EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), request, std::nullopt, std::nullopt); }),
        PumpCase::invalidResponse);
    EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), request, Bytes { 1 }); }), PumpCase::staleOwner);
}

TEST_F(NuzlockePumpMailboxTest, CancellingAJobEndsItsRequestAndItsOutcomeIsCancelled)
{
    NuzlockePumpMailbox::Task task;
    QCoro::Task<Bytes> waiting = asking('1');
    // False means the job has not been cancelled; the same call returns true after the cancel
    // below, telling the work to stop.
    EXPECT_FALSE(mailbox->installTask(task, identifier('1')));
    const std::string request = *poll().request;
    EXPECT_EQ(pumpFailureOf([&] { mailbox->cancel(profile, mailboxGeneration, identifier('2')); }),
        PumpCase::invalidCommand);

    mailbox->cancel(profile, mailboxGeneration, identifier('1'));
    EXPECT_TRUE(task.stop_requested());
    EXPECT_EQ(taskFailure(std::move(waiting)), PumpCase::cancelled);
    // Cancelling ends the request but not the job, which stays pending until its work reports
    // through finish.
    EXPECT_EQ(poll().status, Status::pending);
    EXPECT_EQ(pumpFailureOf([&] { respond(identifier('1'), request, Bytes { 1 }); }), PumpCase::wrongRequest);
    EXPECT_EQ(taskFailure(mailbox->request(Bytes { 1 })), PumpCase::cancelled);
    EXPECT_TRUE(mailbox->installTask(NuzlockePumpMailbox::Task {}, identifier('1')));

    // The work reports success, but the earlier cancel wins and the result is dropped. In the
    // other order, a cancel after the finish changes nothing.
    mailbox->finish(identifier('1'), NuzlockePumpResult {}, std::nullopt);
    EXPECT_EQ(poll().status, Status::error);
    EXPECT_EQ(poll().error, PumpCase::cancelled);
    EXPECT_FALSE(poll().result);
}

TEST_F(NuzlockePumpMailboxTest, StoppingTheWorkWakesItsWaitingRequest)
{
    NuzlockePumpMailbox::Task task;
    start(mailboxCommand('1'));
    mailbox->installTask(task, identifier('1'));
    QCoro::Task<Bytes> waiting = mailbox->request(Bytes { 1 });
    ASSERT_EQ(poll().status, Status::request);
    // The stop comes through the task and not through cancel, and it still ends the waiting
    // request while the job remains pending.
    task.request_stop();
    EXPECT_EQ(taskFailure(std::move(waiting)), PumpCase::cancelled);
    EXPECT_EQ(poll().status, Status::pending);
}

TEST_F(NuzlockePumpMailboxTest, ARetiredMailboxRefusesItsOwnerAndCancelsTheJob)
{
    EXPECT_EQ(
        pumpFailureOf([&] { mailbox->poll(identifier('e'), mailboxGeneration); }), PumpCase::staleOwner);
    EXPECT_EQ(pumpFailureOf([&] { mailbox->poll(profile, mailboxGeneration + 1); }), PumpCase::staleOwner);

    NuzlockePumpMailbox::Task task;
    // The refused polls above did no harm: the rightful owner can still start a job.
    QCoro::Task<Bytes> waiting = asking('1');
    mailbox->installTask(task, identifier('1'));
    mailbox->retire();
    EXPECT_TRUE(task.stop_requested());
    EXPECT_EQ(taskFailure(std::move(waiting)), PumpCase::cancelled);
    EXPECT_EQ(pumpFailureOf([&] { poll(); }), PumpCase::staleOwner);
    EXPECT_EQ(pumpFailureOf([&] { start(mailboxCommand('2')); }), PumpCase::staleOwner);
    EXPECT_EQ(pumpFailureOf([&] { mailbox->cancel(profile, mailboxGeneration, identifier('1')); }),
        PumpCase::staleOwner);
    // A request names no owner, so after retirement its work sees cancelled where the owner's
    // calls see staleOwner.
    EXPECT_EQ(taskFailure(mailbox->request(Bytes { 1 })), PumpCase::cancelled);
    EXPECT_TRUE(mailbox->installTask(NuzlockePumpMailbox::Task {}, identifier('1')));
}

} // namespace
