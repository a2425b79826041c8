#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace prylcore {

// Byte buffers of the sizes a running game captures every frame, handed back when their last holder lets
// go and taken again for a later capture. A game then copies its memory and picture into pages it already
// has, instead of mapping, faulting in and unmapping fresh ones sixty times a second, which cost far more
// than the copies themselves.
class RecycledBuffers : public std::enable_shared_from_this<RecycledBuffers> {
public:
    // At most `kept` buffers wait to be taken again; any more are freed.
    static std::shared_ptr<RecycledBuffers> create(std::size_t kept = 24);

    // `size` bytes, whose contents are whatever the buffer held before: the caller overwrites them all.
    std::vector<std::uint8_t> take(std::size_t size);
    // Shares `bytes`, which come back here once the last copy of the pointer is gone (or are freed if this
    // is gone by then).
    std::shared_ptr<const std::vector<std::uint8_t>> share(std::vector<std::uint8_t> bytes);
    void give(std::vector<std::uint8_t> bytes);

    std::size_t waiting() const;

private:
    explicit RecycledBuffers(std::size_t kept);

    const std::size_t m_kept;
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_waiting;
};

} // namespace prylcore
