#pragma once

#include "PrylFeatures/nuzlocke/pump/NuzlockePumpCommand.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpPoll.hpp"

#include <QCoro/QCoroTask>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace prylfeatures {

// The one job of the nuzlocke command pump: the command being run or last run, the service request its
// work waits on and its outcome. It carries the work's requests to the outside driver (polled) and the
// driver's answers back, and ends a cancelled or retired job's waiting request with `cancelled`.
//
// Any thread: every call takes the one lock for its field changes only; waiters are resumed and tasks
// cancelled after it is released. `request` runs inside the job's work and resumes on that work's thread.
// Calls that name a profile and generation throw `staleOwner` once retired or for another pair.
class NuzlockePumpMailbox : public std::enable_shared_from_this<NuzlockePumpMailbox> {
public:
    // The handle of the work running a job: stopping it cancels that work.
    using Task = std::stop_source;
    using Bytes = std::vector<std::uint8_t>;

    static constexpr std::size_t maximumRequestBytes = 8'192;

    NuzlockePumpMailbox(std::string profile, std::int64_t generation);
    ~NuzlockePumpMailbox();
    NuzlockePumpMailbox(const NuzlockePumpMailbox&) = delete;
    NuzlockePumpMailbox& operator=(const NuzlockePumpMailbox&) = delete;

    // Makes `command` the job: true for a new job (the caller starts its work), false when this very command
    // is the job already. `invalidCommand` for another command under the job's id, `busy` while another job
    // runs.
    bool start(const NuzlockePumpCommand& command, std::string_view profile, std::int64_t generation);
    // Attaches the work of job `id`; true when the caller must cancel that work at once (the job is gone or
    // cancelled, or the mailbox retired).
    bool installTask(Task task, const std::string& id);
    // Publishes `body` as the job's service request and waits for the outside driver's answer.
    // `invalidCommand` for an empty body or one over 8,192 bytes, `busy` while another request waits,
    // `cancelled` when the job cannot ask (retired, finished, cancelled) or is cancelled while it waits, or
    // the driver's failure.
    QCoro::Task<Bytes> request(Bytes body);
    // Cancels job `id` and ends its waiting request with `cancelled`.
    void cancelRequest(const std::string& id);
    // Answers request `request` of job `command` with exactly one of a reply of 1 to 33,554,432 bytes and a
    // failure (`invalidResponse` otherwise, checked first); `wrongRequest` unless that request waits.
    void respond(std::string_view profile, std::int64_t generation, const std::string& command,
        const std::string& request, std::optional<Bytes> response,
        std::optional<NuzlockePumpFailure::Case> failure);
    NuzlockePumpPoll poll(std::string_view profile, std::int64_t generation) const;
    // Cancels job `command` (`invalidCommand` when it is not the job); a finished job keeps its outcome.
    void cancel(std::string_view profile, std::int64_t generation, const std::string& command);
    // Records the outcome of job `id`, exactly one of a result and a failure; a cancelled job ends
    // `cancelled` whatever its work produced.
    void finish(const std::string& id, std::optional<NuzlockePumpResult> result,
        std::optional<NuzlockePumpFailure::Case> failure);
    // For good: the job is cancelled and every later call that names the pump is refused.
    void retire();

private:
    class Waiter;

    struct Job {
        NuzlockePumpCommand command;
        std::optional<Task> task;
        bool cancelled = false;
        std::optional<Bytes> outbound;
        std::optional<std::string> request;
        std::shared_ptr<Waiter> continuation;
        std::optional<NuzlockePumpResult> result;
        std::optional<NuzlockePumpFailure::Case> error;

        bool running() const { return !result && !error; }
    };

    // Under the lock.
    void requireOwner(std::string_view profile, std::int64_t generation) const;
    bool holds(const std::string& id) const { return m_job && m_job->command.id == id; }

    mutable std::mutex m_lock;
    const std::string m_profile;
    const std::int64_t m_generation;
    std::optional<Job> m_job;
    bool m_retired = false;
};

} // namespace prylfeatures
