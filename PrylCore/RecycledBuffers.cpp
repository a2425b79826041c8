/*
 * Lends byte vectors out and collects them again so that their allocations are reused. take()
 * moves one out of the waiting list or starts an empty one, share() wraps filled bytes in a shared
 * pointer, and that pointer's deleter hands them to give(). The mutex guards the list on each of
 * these paths.
 */
#include "PrylCore/RecycledBuffers.hpp"

#include <algorithm>

namespace prylcore {

std::shared_ptr<RecycledBuffers> RecycledBuffers::create(std::size_t kept)
{
    // The constructor is private, which rules out std::make_shared; share() relies on the object
    // being owned by a shared_ptr.
    return std::shared_ptr<RecycledBuffers>(new RecycledBuffers(kept));
}

RecycledBuffers::RecycledBuffers(std::size_t kept)
    : m_kept(kept)
{
}

std::vector<std::uint8_t> RecycledBuffers::take(std::size_t size)
{
    std::vector<std::uint8_t> taken;
    {
        const std::lock_guard lock(m_mutex);
        // A buffer far larger than asked for stays for a capture of its own size.
        const auto fits = std::find_if(m_waiting.begin(), m_waiting.end(), [size](const auto& buffer) {
            // For a size of 100, capacities from 100 to 201 fit; 202 / 2 = 101 is too large.
            return buffer.capacity() >= size && buffer.capacity() / 2 <= size;
        });
        if (fits != m_waiting.end()) {
            taken = std::move(*fits);
            *fits = std::move(m_waiting.back());
            m_waiting.pop_back();
        }
    }
    // Runs outside the lock. A recycled buffer has the capacity already, so this does not
    // reallocate.
    taken.resize(size);
    return taken;
}

std::shared_ptr<const std::vector<std::uint8_t>> RecycledBuffers::share(std::vector<std::uint8_t> bytes)
{
    return std::shared_ptr<const std::vector<std::uint8_t>>(new std::vector<std::uint8_t>(std::move(bytes)),
        [weak = weak_from_this()](std::vector<std::uint8_t>* shared) {
            if (const auto buffers = weak.lock())
                buffers->give(std::move(*shared));
            delete shared;
        });
}

void RecycledBuffers::give(std::vector<std::uint8_t> bytes)
{
    if (bytes.capacity() == 0)
        return;
    const std::lock_guard lock(m_mutex);
    if (m_waiting.size() < m_kept)
        m_waiting.push_back(std::move(bytes));
}

std::size_t RecycledBuffers::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

} // namespace prylcore
