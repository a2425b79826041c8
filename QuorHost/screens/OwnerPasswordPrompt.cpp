/*
 * Carries a question from a worker thread to the screen and the answer back. The function that
 * conversation() returns numbers the question, posts present() to the prompt's thread and blocks;
 * submit() or cancel() then goes through answer(), which stores the reply and wakes the waiter.
 * Both sides share the Exchange, guarded by its mutex, and the returned function holds it by
 * shared_ptr, so it can outlive the prompt.
 */
#include "OwnerPasswordPrompt.hpp"

#include <condition_variable>
#include <mutex>

namespace quorhost {

// Shared by the screen and the worker threads of the owner checks.
struct OwnerPasswordPrompt::Exchange {
    std::mutex mutex;
    std::condition_variable answered;
    // None once the prompt is gone.
    OwnerPasswordPrompt* owner = nullptr;
    // Questions are numbered from 1; one is open while answeredQuestion is below its number.
    std::uint64_t lastQuestion = 0;
    std::uint64_t answeredQuestion = 0;
    std::optional<std::string> answer;
};

OwnerPasswordPrompt::OwnerPasswordPrompt(QObject* parent)
    : QObject(parent)
    , m_exchange(std::make_shared<Exchange>())
{
    m_exchange->owner = this;
}

OwnerPasswordPrompt::~OwnerPasswordPrompt()
{
    std::lock_guard lock(m_exchange->mutex);
    m_exchange->owner = nullptr;
    m_exchange->answer.reset();
    m_exchange->answeredQuestion = m_exchange->lastQuestion;
    m_exchange->answered.notify_all();
}

platform::OwnerPrompt OwnerPasswordPrompt::conversation() const
{
    return [exchange = m_exchange](const std::string& message, bool echo) -> std::optional<std::string> {
        std::unique_lock lock(exchange->mutex);
        if (!exchange->owner)
            return std::nullopt;
        const std::uint64_t question = ++exchange->lastQuestion;
        // Posted while the lock keeps the prompt alive; a prompt deleted before it runs drops it.
        QMetaObject::invokeMethod(
            exchange->owner,
            [owner = exchange->owner, question, text = QString::fromStdString(message), echo] {
                owner->present(question, text, echo);
            },
            Qt::QueuedConnection);
        // Waiting releases the mutex, without which neither present() nor answer() could get past
        // its lock.
        exchange->answered.wait(lock, [&] { return exchange->answeredQuestion >= question; });
        // With questions 1 and 2 both waiting, one answer sets answeredQuestion to 2: the first
        // waiter gets nothing and the second takes the answer.
        if (exchange->answeredQuestion != question)
            return std::nullopt;
        return std::exchange(exchange->answer, std::nullopt);
    };
}

void OwnerPasswordPrompt::present(std::uint64_t question, const QString& message, bool echo)
{
    {
        std::lock_guard lock(m_exchange->mutex);
        // A question answered before it was shown (the attempt ended) is not shown.
        if (m_exchange->answeredQuestion >= question)
            return;
    }
    m_active = true;
    m_message = message;
    m_echo = echo;
    emit changed();
}

void OwnerPasswordPrompt::submit(const QString& answer)
{
    if (m_active)
        this->answer(answer.toStdString());
}

void OwnerPasswordPrompt::cancel()
{
    // Goes ahead even when nothing is shown yet, so a question whose present() is still queued
    // ends too.
    answer(std::nullopt);
}

void OwnerPasswordPrompt::answer(std::optional<std::string> answer)
{
    {
        std::lock_guard lock(m_exchange->mutex);
        if (m_exchange->answeredQuestion < m_exchange->lastQuestion) {
            m_exchange->answer = std::move(answer);
            m_exchange->answeredQuestion = m_exchange->lastQuestion;
            m_exchange->answered.notify_all();
        }
    }
    if (!m_active)
        return;
    m_active = false;
    m_message.clear();
    emit changed();
}

} // namespace quorhost
