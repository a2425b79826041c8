#pragma once

#include "PrylWorld/renderer/LocalFollowerSpot.hpp"

#include <cstdint>
#include <mutex>
#include <optional>

namespace prylfeatures {

// Where the player could turn to the own follower and talk to it, in the frame of one generation.
struct FollowerTalkSpot {
    std::uint64_t generation = 0;
    prylworld::LocalFollowerSpot spot;

    bool operator==(const FollowerTalkSpot&) const = default;
};

// The spot of the latest rendered frame: written by the render session, read by the app on any thread.
class FollowerTalkSpotBox {
public:
    std::optional<FollowerTalkSpot> latest() const
    {
        const std::lock_guard guard(m_lock);
        return m_value;
    }

    void store(std::optional<FollowerTalkSpot> spot)
    {
        const std::lock_guard guard(m_lock);
        m_value = std::move(spot);
    }

private:
    mutable std::mutex m_lock;
    std::optional<FollowerTalkSpot> m_value;
};

} // namespace prylfeatures
