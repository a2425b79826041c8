#include "Platform/BackgroundSha1Stream.hpp"

#include <stdexcept>

namespace platform {

BackgroundSha1Stream::BackgroundSha1Stream()
    : m_thread([this](std::stop_token stop) { hash(stop); })
{
}

BackgroundSha1Stream::~BackgroundSha1Stream() = default;

void BackgroundSha1Stream::update(std::span<const std::uint8_t> bytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            throw std::logic_error("A finished SHA-1 stream takes no further bytes.");
        m_pieces.push_back(bytes);
    }
    m_arrived.notify_one();
}

Sha1Digest BackgroundSha1Stream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finishing)
            throw std::logic_error("A SHA-1 stream is finished once.");
        m_finishing = true;
    }
    m_arrived.notify_one();
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_stream.finish();
}

void BackgroundSha1Stream::hash(std::stop_token stop)
{
    for (;;) {
        std::span<const std::uint8_t> piece;
        {
            std::unique_lock lock(m_mutex);
            m_arrived.wait(lock, stop, [&] { return !m_pieces.empty() || m_finishing; });
            if (stop.stop_requested() || m_pieces.empty())
                return;
            piece = m_pieces.front();
            m_pieces.pop_front();
        }
        try {
            m_stream.update(piece);
        } catch (...) {
            m_failure = std::current_exception();
            return;
        }
    }
}

} // namespace platform
