#pragma once

#include "Platform/Digest.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>

namespace platform {

// A SHA-1 stream that hashes on a thread of its own, so that the caller reads the next piece while the
// last one is hashed. The pieces are not copied: each must stay as it is until `finish` returns or the
// stream is gone; the stream stops its thread before it goes, hashed to the end or not.
class BackgroundSha1Stream {
public:
    BackgroundSha1Stream();
    ~BackgroundSha1Stream();
    BackgroundSha1Stream(const BackgroundSha1Stream&) = delete;
    BackgroundSha1Stream& operator=(const BackgroundSha1Stream&) = delete;

    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given, once it is all hashed; the stream takes no further bytes.
    Sha1Digest finish();

private:
    void hash(std::stop_token stop);

    Sha1Stream m_stream;
    std::mutex m_mutex;
    std::condition_variable_any m_arrived;
    std::deque<std::span<const std::uint8_t>> m_pieces;
    bool m_finishing = false;
    std::exception_ptr m_failure;
    // Last, so that it stops before the rest goes.
    std::jthread m_thread;
};

} // namespace platform
