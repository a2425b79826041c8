#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// Where a follower's leader stands now, in map pixels (16 to a tile, y down); every coordinate a trail
// sees is within +-2^19, so its arithmetic cannot overflow.
class FollowerLeaderPosition {
public:
    static constexpr std::int64_t coordinateLimit = 524'288;

    static std::optional<FollowerLeaderPosition> make(
        std::int64_t x, std::int64_t y, std::int64_t facing, std::int64_t priority);

    std::int64_t x() const { return x_; }
    std::int64_t y() const { return y_; }
    // 1 down, 2 up, 3 left, 4 right.
    std::int64_t facing() const { return facing_; }
    std::int64_t priority() const { return priority_; }

private:
    FollowerLeaderPosition(std::int64_t x, std::int64_t y, std::int64_t facing, std::int64_t priority);

    std::int64_t x_;
    std::int64_t y_;
    std::int64_t facing_;
    std::int64_t priority_;
};

// A sprite the game draws itself, in picture pixels; drawn followers and avatars behind it are hidden.
class FollowerOccluder {
public:
    static std::optional<FollowerOccluder> make(std::int64_t x, std::int64_t y, std::int64_t width,
        std::int64_t height, std::int64_t footY, std::int64_t priority,
        std::optional<std::vector<std::uint8_t>> coverage, bool isLocalPlayer);

    std::int64_t x() const { return x_; }
    std::int64_t y() const { return y_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    // The row of the sprite's foot line.
    std::int64_t footY() const { return footY_; }
    std::int64_t priority() const { return priority_; }
    // 1 marks a pixel that hides what lies behind; absent: the whole rectangle hides.
    const std::optional<std::vector<std::uint8_t>>& coverage() const { return coverage_; }
    bool isLocalPlayer() const { return isLocalPlayer_; }

private:
    FollowerOccluder(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
        std::int64_t footY, std::int64_t priority, std::optional<std::vector<std::uint8_t>> coverage,
        bool isLocalPlayer);

    std::int64_t x_;
    std::int64_t y_;
    std::int64_t width_;
    std::int64_t height_;
    std::int64_t footY_;
    std::int64_t priority_;
    std::optional<std::vector<std::uint8_t>> coverage_;
    bool isLocalPlayer_;
};

// The recent path of one leader; the follower walks 20 pixels behind along it.
class FollowerTrail {
public:
    struct Point {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Point&) const = default;
    };

    struct Sample {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t facing = 1;
        // Which of the two walking frames to show.
        int step = 0;
        bool operator==(const Sample&) const = default;
    };

    static constexpr std::size_t maximumPoints = 32;
    static constexpr std::int64_t followDistance = 20;
    static constexpr std::int64_t maximumLeaderJump = 48;

    FollowerTrail() = default;

    // Keeps the last facing.
    void reset();
    // Records the leader's move; nothing while the path is too short to place the follower.
    std::optional<Sample> sample(const FollowerLeaderPosition& leader);
    // Moves the whole trail when the map under the leader changes; false leaves it as it was.
    bool translate(std::int64_t dx, std::int64_t dy, const FollowerLeaderPosition& near);

    // Oldest first; a straight run is kept as its two end points.
    const std::vector<Point>& path() const { return path_; }

private:
    void seed(const FollowerLeaderPosition& behind);
    void append(Point point);

    std::vector<Point> path_;
    std::int64_t travelled_ = 0;
    std::optional<Point> lastSample_;
    std::int64_t lastFacing_ = 1;
};

} // namespace prylworld
