/*
 * Holds the pump's current job and passes its service requests to an outside driver and the
 * answers back. The work starts a job, suspends in a request until an answer or a cancellation
 * wakes it, and finally records its outcome, while the driver polls, responds and cancels. One
 * lock guards the job and the retired flag. Waiters are taken out under that lock but woken after
 * it is released, and stops are requested without it too, because their callbacks take the lock
 * again.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpMailbox.hpp"

#include "Platform/CancellationError.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeLimits.hpp"

#include <QCoro/QCoroFuture>
#include <QPromise>

#include <exception>

namespace prylfeatures {
namespace {

using MailboxFailure = NuzlockePumpFailure::Case;

std::exception_ptr pumpFailure(MailboxFailure failure)
{
    return std::make_exception_ptr(NuzlockePumpFailure(failure));
}

} // namespace

// The one-shot wake-up of a waiting request: resumed exactly once, from any thread, with the reply or an
// error; the waiting coroutine goes on on its own thread.
class NuzlockePumpMailbox::Waiter {
public:
    // The promise has to be started before its future is of use to the waiting side.
    Waiter() { m_promise.start(); }

    void resume(Bytes reply)
    {
        // Stored before finish, which releases the waiting coroutine that reads it.
        m_reply = std::move(reply);
        m_promise.finish();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        m_promise.finish();
    }

    // Static with a shared pointer by value, so the coroutine frame keeps the waiter alive after
    // the mailbox has let go of it. If the waiter was finished before the wait began, the wait
    // simply completes.
    static QCoro::Task<Bytes> wait(std::shared_ptr<Waiter> waiter)
    {
        co_await waiter->m_promise.future();
        if (waiter->m_error)
            std::rethrow_exception(waiter->m_error);
        co_return std::move(*waiter->m_reply);
    }

private:
    QPromise<void> m_promise;
    std::optional<Bytes> m_reply;
    std::exception_ptr m_error;
};

NuzlockePumpMailbox::NuzlockePumpMailbox(std::string profile, std::int64_t generation)
    : m_profile(std::move(profile))
    , m_generation(generation)
{
}

NuzlockePumpMailbox::~NuzlockePumpMailbox() = default;

// Callers hold the lock, since the retired flag is read here. Once it is set, even the right
// profile and generation are refused.
void NuzlockePumpMailbox::requireOwner(std::string_view profile, std::int64_t generation) const
{
    if (m_retired || profile != m_profile || generation != m_generation)
        throw NuzlockePumpFailure(MailboxFailure::staleOwner);
}

bool NuzlockePumpMailbox::start(
    const NuzlockePumpCommand& command, std::string_view profile, std::int64_t generation)
{
    const std::scoped_lock lock(m_lock);
    requireOwner(profile, generation);
    // Tested before the busy check, so repeating a command is harmless even while it runs: the
    // same id with equal content returns false, and with other content it is invalid.
    if (holds(command.id)) {
        if (m_job->command == command)
            return false;
        throw NuzlockePumpFailure(MailboxFailure::invalidCommand);
    }
    if (m_job && m_job->running())
        throw NuzlockePumpFailure(MailboxFailure::busy);
    // Replaces a finished job, whose result can no longer be polled.
    m_job = Job { .command = command };
    return true;
}

bool NuzlockePumpMailbox::installTask(Task task, const std::string& id)
{
    const std::scoped_lock lock(m_lock);
    if (!holds(id))
        return true;
    m_job->task = std::move(task);
    // True means that the work is already unwanted. A cancellation before this point found no task
    // to stop, so the return value is what reports it.
    return m_retired || m_job->cancelled;
}

QCoro::Task<NuzlockePumpMailbox::Bytes> NuzlockePumpMailbox::request(Bytes body)
{
    // Keeps the mailbox alive while the coroutine is suspended.
    const std::shared_ptr<NuzlockePumpMailbox> self = shared_from_this();
    if (body.empty() || body.size() > maximumRequestBytes)
        throw NuzlockePumpFailure(MailboxFailure::invalidCommand);

    std::string id;
    std::stop_token stop;
    {
        const std::scoped_lock lock(m_lock);
        if (m_retired || !m_job || !m_job->running() || m_job->cancelled)
            throw NuzlockePumpFailure(MailboxFailure::cancelled);
        // Copied under the lock, as the job may be replaced once it is released. Without a task
        // the token stays empty and never signals a stop.
        id = m_job->command.id;
        if (m_job->task)
            stop = m_job->task->get_token();
    }
    // Cancelling the job's work wakes its waiting request; it fires here at once when the work was
    // cancelled already.
    const std::stop_callback onCancel(stop, [self, id] { self->cancelRequest(id); });
    if (stop.stop_requested())
        throw platform::CancellationError();

    auto waiter = std::make_shared<Waiter>();
    std::optional<MailboxFailure> refusal;
    {
        // The state is checked again because the lock was free in between. A refusal is only noted
        // here and thrown through the waiter below.
        const std::scoped_lock lock(m_lock);
        if (m_retired || !holds(id) || m_job->cancelled)
            refusal = MailboxFailure::cancelled;
        else if (m_job->continuation)
            refusal = MailboxFailure::busy;
        else {
            // A fresh identifier for each request keeps a late answer to an earlier one from
            // matching.
            m_job->request = platform::freshIdentifier();
            m_job->outbound = std::move(body);
            m_job->continuation = waiter;
        }
    }
    if (refusal)
        waiter->fail(pumpFailure(*refusal));
    co_return co_await Waiter::wait(waiter);
}

void NuzlockePumpMailbox::cancelRequest(const std::string& id)
{
    std::shared_ptr<Waiter> waiter;
    {
        const std::scoped_lock lock(m_lock);
        if (!holds(id))
            return;
        m_job->cancelled = true;
        // Whoever exchanges the pointer first, this method or respond, is the one to finish the
        // waiter; the other finds null. That keeps it to a single wake-up.
        waiter = std::exchange(m_job->continuation, nullptr);
        m_job->outbound.reset();
        m_job->request.reset();
    }
    if (waiter)
        waiter->fail(pumpFailure(MailboxFailure::cancelled));
}

void NuzlockePumpMailbox::respond(std::string_view profile, std::int64_t generation,
    const std::string& command, const std::string& request, std::optional<Bytes> response,
    std::optional<NuzlockePumpFailure::Case> failure)
{
    // True for exactly one of the two; both together or neither are refused. This comes before any
    // change, so the request stays open for a proper answer.
    const bool oneAnswer = response.has_value() != failure.has_value();
    if (!oneAnswer
        || (response
            && (response->empty()
                || response->size() > static_cast<std::size_t>(NuzlockeLimits::responseBytes))))
        throw NuzlockePumpFailure(MailboxFailure::invalidResponse);

    std::shared_ptr<Waiter> waiter;
    {
        const std::scoped_lock lock(m_lock);
        requireOwner(profile, generation);
        // An empty stored request is unequal to any text, so a second answer to the same request
        // fails here.
        if (!holds(command) || m_job->request != request || m_job->cancelled || !m_job->continuation)
            throw NuzlockePumpFailure(MailboxFailure::wrongRequest);
        waiter = std::exchange(m_job->continuation, nullptr);
        m_job->request.reset();
        m_job->outbound.reset();
    }
    if (failure)
        waiter->fail(pumpFailure(*failure));
    else
        waiter->resume(std::move(*response));
}

NuzlockePumpPoll NuzlockePumpMailbox::poll(std::string_view profile, std::int64_t generation) const
{
    const std::scoped_lock lock(m_lock);
    requireOwner(profile, generation);
    NuzlockePumpPoll poll { .profile = std::string(profile), .generation = generation };
    if (!m_job)
        return poll;
    using Status = NuzlockePumpPoll::Status;
    poll.command = m_job->command.id;
    // The order sets the precedence: an outcome outranks an open request. Polling changes nothing
    // and can be repeated.
    poll.status = m_job->error ? Status::error
        : m_job->result        ? Status::result
        : m_job->continuation  ? Status::request
                               : Status::pending;
    poll.request = m_job->request;
    poll.body = m_job->outbound;
    poll.result = m_job->result;
    poll.error = m_job->error;
    return poll;
}

void NuzlockePumpMailbox::cancel(
    std::string_view profile, std::int64_t generation, const std::string& command)
{
    std::optional<Task> task;
    {
        const std::scoped_lock lock(m_lock);
        requireOwner(profile, generation);
        if (!holds(command))
            throw NuzlockePumpFailure(MailboxFailure::invalidCommand);
        if (m_job->running()) {
            // Set under the same lock that reads the task, so work that finishes right after the
            // unlock is still recorded as cancelled.
            m_job->cancelled = true;
            task = m_job->task;
        }
    }
    cancelRequest(command);
    // request_stop runs the registered callbacks at once, and they call cancelRequest; the waiter
    // is already gone by then, so the second call wakes nothing.
    if (task)
        task->request_stop();
}

void NuzlockePumpMailbox::finish(const std::string& id, std::optional<NuzlockePumpResult> result,
    std::optional<NuzlockePumpFailure::Case> failure)
{
    const std::scoped_lock lock(m_lock);
    // Late work whose job has been replaced must not overwrite the newer one.
    if (!holds(id))
        return;
    // Cancellation wins even over a result that was completed in the meantime.
    if (m_job->cancelled) {
        m_job->result.reset();
        m_job->error = MailboxFailure::cancelled;
    } else if (failure) {
        m_job->result.reset();
        m_job->error = failure;
    } else {
        m_job->result = std::move(result);
        m_job->error.reset();
    }
    m_job->task.reset();
}

void NuzlockePumpMailbox::retire()
{
    std::optional<std::string> id;
    std::optional<Task> task;
    {
        const std::scoped_lock lock(m_lock);
        // Set first, so no new job or request can slip in while the current one is being woken and
        // stopped.
        m_retired = true;
        if (m_job) {
            id = m_job->command.id;
            task = m_job->task;
        }
    }
    if (id)
        cancelRequest(*id);
    if (task)
        task->request_stop();
}

} // namespace prylfeatures
