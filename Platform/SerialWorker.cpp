/*
 * post() appends jobs under the mutex and serve() takes them from the front. serve() returns only
 * when ending is set and the queue is empty.
 */
#include "Platform/SerialWorker.hpp"

namespace platform {

// The thread captures the queue, not this, so it can keep serving after being detached.
SerialWorker::SerialWorker()
    : m_thread([queue = m_queue] { serve(queue); })
{
}

SerialWorker::~SerialWorker()
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->ending = true;
    }
    m_queue->wake.notify_one();
    if (std::this_thread::get_id() == m_thread.get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void SerialWorker::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_queue->mutex);
        m_queue->jobs.push_back(std::move(job));
    }
    m_queue->wake.notify_one();
}

void SerialWorker::serve(const std::shared_ptr<Queue>& queue)
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return queue->ending || !queue->jobs.empty(); });
            if (queue->jobs.empty())
                return;
            job = std::move(queue->jobs.front());
            queue->jobs.pop_front();
        }
        // Runs with the mutex released, so a job may itself call post().
        job();
    }
}

} // namespace platform
