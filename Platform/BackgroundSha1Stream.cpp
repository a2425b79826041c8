#include "Platform/BackgroundSha1Stream.hpp"

#include <future>
#include <stdexcept>

namespace platform {

void BackgroundSha1Stream::update(std::span<const std::uint8_t> bytes)
{
    if (m_finished)
        throw std::logic_error("A finished SHA-1 stream takes no further bytes.");
    m_worker.post([this, bytes] {
        if (m_failure)
            return;
        try {
            m_stream.update(bytes);
        } catch (...) {
            m_failure = std::current_exception();
        }
    });
}

Sha1Digest BackgroundSha1Stream::finish()
{
    if (m_finished)
        throw std::logic_error("A SHA-1 stream is finished once.");
    m_finished = true;
    std::promise<void> hashed;
    m_worker.post([&hashed] { hashed.set_value(); });
    hashed.get_future().wait();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_stream.finish();
}

} // namespace platform
