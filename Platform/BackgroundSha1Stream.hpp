#pragma once

#include "Platform/Digest.hpp"
#include "Platform/DurableFile.hpp"
#include "Platform/SerialWorker.hpp"

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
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

    // The digest of the next `count` bytes of `file`, which reach `consume` (when given) in chunks while the
    // chunks before are hashed: each chunk is copied into one of a few buffers, used again once hashed.
    // Nothing when the file ends first.
    static std::optional<Sha1Digest> stream(
        ReadOnlyFile& file, std::size_t count, const ReadOnlyFile::ChunkConsumer& consume);

private:
    // Returns once the first `pieces` pieces given are hashed (or hashing failed).
    void awaitHashed(std::size_t pieces);

    Sha1Stream m_stream;
    std::mutex m_progressMutex;
    std::condition_variable m_progress;
    // Guarded by m_progressMutex.
    std::size_t m_hashedPieces = 0;
    // Written by the worker only, read once its jobs are done.
    std::exception_ptr m_failure;
    bool m_finished = false;
    // Last, so that its jobs end before the rest goes.
    SerialWorker m_worker;
};

} // namespace platform
