#pragma once

#include "Platform/Digest.hpp"
#include "Platform/SerialWorker.hpp"

#include <exception>
#include <span>

namespace platform {

// A SHA-1 stream that hashes on a worker thread of its own, so that the caller reads the next piece while
// the last one is hashed. The pieces are not copied: each must stay as it is until `finish` returns or the
// stream is gone; the stream hashes what it was given before it goes.
class BackgroundSha1Stream {
public:
    void update(std::span<const std::uint8_t> bytes);
    // The digest of everything given, once it is all hashed; the stream takes no further bytes.
    Sha1Digest finish();

private:
    Sha1Stream m_stream;
    // Written by the worker only, read once its jobs are done.
    std::exception_ptr m_failure;
    bool m_finished = false;
    // Last, so that its jobs end before the rest goes.
    SerialWorker m_worker;
};

} // namespace platform
