/*
 * Hashes pieces in order on a worker while the caller fetches more. update() posts one job per
 * piece, each job raises a count that awaitHashed() waits on, and finish() drains the worker
 * before it takes the digest. stream() adds a ring of four buffers, which bounds how far reading
 * can run ahead of hashing.
 */
#include "Platform/BackgroundSha1Stream.hpp"

#include <array>
#include <future>
#include <stdexcept>
#include <vector>

namespace platform {

void BackgroundSha1Stream::update(std::span<const std::uint8_t> bytes)
{
    if (m_finished)
        throw std::logic_error("A finished SHA-1 stream takes no further bytes.");
    m_worker.post([this, bytes] {
        if (!m_failure) {
            try {
                m_stream.update(bytes);
            } catch (...) {
                m_failure = std::current_exception();
            }
        }
        // The piece counts even when hashing failed; otherwise awaitHashed() would wait forever.
        const std::lock_guard lock(m_progressMutex);
        ++m_hashedPieces;
        m_progress.notify_all();
    });
}

void BackgroundSha1Stream::awaitHashed(std::size_t pieces)
{
    std::unique_lock lock(m_progressMutex);
    m_progress.wait(lock, [&] { return m_hashedPieces >= pieces; });
}

Sha1Digest BackgroundSha1Stream::finish()
{
    if (m_finished)
        throw std::logic_error("A SHA-1 stream is finished once.");
    m_finished = true;
    std::promise<void> hashed;
    m_worker.post([&hashed] { hashed.set_value(); });
    // The jobs posted before this marker have run by now, so the worker no longer touches
    // m_failure or m_stream.
    hashed.get_future().wait();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_stream.finish();
}

std::optional<Sha1Digest> BackgroundSha1Stream::stream(
    ReadOnlyFile& file, std::size_t count, const ReadOnlyFile::ChunkConsumer& consume)
{
    // Before the digest, so that the pieces it still hashes on every way out outlive it.
    std::array<std::vector<std::uint8_t>, 4> buffers;
    BackgroundSha1Stream digest;
    std::size_t given = 0;
    const bool whole = file.stream(count, [&](std::span<const std::uint8_t> chunk) {
        // The buffer about to be reused holds piece given - 4, counted from 0, so given - 3 pieces
        // must be done: at given = 4, one piece, which frees buffer 0.
        if (given >= buffers.size())
            digest.awaitHashed(given - buffers.size() + 1);
        std::vector<std::uint8_t>& buffer = buffers[given % buffers.size()];
        buffer.assign(chunk.begin(), chunk.end());
        digest.update(buffer);
        ++given;
        if (consume)
            consume(chunk);
    });
    // Called even when the file ended early, so a hashing failure is thrown rather than reported
    // as a short file.
    const Sha1Digest sha1 = digest.finish();
    if (!whole)
        return std::nullopt;
    return sha1;
}

} // namespace platform
