/*
 * Places a follower a fixed distance behind its leader by measuring back along the leader's
 * recorded path. Each sample() call adds the leader's new position through append(), walks back
 * from the newest point, and drops the points the follower has passed. Neighbouring points differ
 * along one axis only, which the distance and interpolation steps depend on. A first call or a
 * large jump starts a fresh path through seed(), while translate() carries the existing path into
 * new coordinates. The make() functions here check ranges before constructing positions and
 * occluders.
 */
#include "PrylWorld/follower/FollowerTrail.hpp"

#include <algorithm>
#include <cstdlib>

namespace prylworld {
namespace {

constexpr std::int64_t occluderCoordinateLimit = 1024;
constexpr std::int64_t occluderMaximumSide = 128;
// The largest y plus the largest height: 1024 + 128.
constexpr std::int64_t footLineLimit = 1152;
// The full width of the leader's range, 2 * 524,288; a larger shift could not keep a valid
// coordinate valid.
constexpr std::int64_t largestShift = 1'048'576;
// The step shown changes every 8 pixels and repeats every 16, so wrapping at a multiple of 16 does
// not disturb it: 33 and 1 both give step 0.
constexpr std::int64_t travelledModulus = 32;

bool within(std::int64_t value, std::int64_t lowest, std::int64_t highest)
{
    return value >= lowest && value <= highest;
}

bool leaderCoordinate(std::int64_t value)
{
    return within(
        value, -FollowerLeaderPosition::coordinateLimit, FollowerLeaderPosition::coordinateLimit - 1);
}

int sign(std::int64_t value)
{
    return (value > 0) - (value < 0);
}

std::int64_t distance(FollowerTrail::Point a, FollowerTrail::Point b)
{
    // Sum of both axes: exact along a path segment, while a jump of 30 across and 20 down counts
    // as 50 and exceeds maximumLeaderJump.
    return std::llabs(a.x - b.x) + std::llabs(a.y - b.y);
}

} // namespace

std::optional<FollowerLeaderPosition> FollowerLeaderPosition::make(
    std::int64_t x, std::int64_t y, std::int64_t facing, std::int64_t priority)
{
    if (!leaderCoordinate(x) || !leaderCoordinate(y) || !within(facing, 1, 4) || !within(priority, 0, 3))
        return std::nullopt;
    return FollowerLeaderPosition(x, y, facing, priority);
}

FollowerLeaderPosition::FollowerLeaderPosition(
    std::int64_t x, std::int64_t y, std::int64_t facing, std::int64_t priority)
    : x_(x)
    , y_(y)
    , facing_(facing)
    , priority_(priority)
{
}

std::optional<FollowerOccluder> FollowerOccluder::make(std::int64_t x, std::int64_t y, std::int64_t width,
    std::int64_t height, std::int64_t footY, std::int64_t priority,
    std::optional<std::vector<std::uint8_t>> coverage, bool isLocalPlayer)
{
    if (!within(x, -occluderCoordinateLimit, occluderCoordinateLimit)
        || !within(y, -occluderCoordinateLimit, occluderCoordinateLimit)
        || !within(width, 1, occluderMaximumSide) || !within(height, 1, occluderMaximumSide)
        || !within(footY, -occluderCoordinateLimit, footLineLimit) || !within(priority, 0, 3))
        return std::nullopt;
    // Runs after the range checks, so width * height is between 1 and 16,384. A coverage that is
    // present but empty is refused.
    if (coverage
        && (coverage->size() != static_cast<std::size_t>(width * height)
            || std::any_of(coverage->begin(), coverage->end(), [](std::uint8_t byte) { return byte > 1; })))
        return std::nullopt;
    return FollowerOccluder(x, y, width, height, footY, priority, std::move(coverage), isLocalPlayer);
}

FollowerOccluder::FollowerOccluder(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
    std::int64_t footY, std::int64_t priority, std::optional<std::vector<std::uint8_t>> coverage,
    bool isLocalPlayer)
    : x_(x)
    , y_(y)
    , width_(width)
    , height_(height)
    , footY_(footY)
    , priority_(priority)
    , coverage_(std::move(coverage))
    , isLocalPlayer_(isLocalPlayer)
{
}

void FollowerTrail::reset()
{
    path_.clear();
    travelled_ = 0;
    lastSample_.reset();
}

void FollowerTrail::seed(const FollowerLeaderPosition& behind)
{
    const Point leader { behind.x(), behind.y() };
    // The offset points opposite to the facing. A leader at (100, 100) facing left gives the path
    // (120, 100), (100, 100), just long enough to place the follower at once.
    const Point offset = behind.facing() == 1 ? Point { 0, -followDistance }
        : behind.facing() == 2                ? Point { 0, followDistance }
        : behind.facing() == 3                ? Point { followDistance, 0 }
                                              : Point { -followDistance, 0 };
    path_ = { { leader.x + offset.x, leader.y + offset.y }, leader };
    lastSample_.reset();
    lastFacing_ = behind.facing();
}

void FollowerTrail::append(Point point)
{
    // Skipping repeats keeps every segment at least one pixel long.
    if (!path_.empty() && path_.back() == point)
        return;
    if (path_.size() >= 2) {
        const Point last = path_.back();
        const Point before = path_[path_.size() - 2];
        const bool vertical
            = before.x == last.x && last.x == point.x && sign(last.y - before.y) == sign(point.y - last.y);
        const bool horizontal
            = before.y == last.y && last.y == point.y && sign(last.x - before.x) == sign(point.x - last.x);
        // Going on in the same direction moves the end point; turning back does not. After (0, 0),
        // (5, 0), the point (8, 0) replaces the last one, but (3, 0) is added.
        if (vertical || horizontal) {
            path_.back() = point;
            return;
        }
    }
    path_.push_back(point);
    // The oldest points go first. The 32 kept span at least 31 pixels, still more than
    // followDistance.
    if (path_.size() > maximumPoints)
        path_.erase(path_.begin(), path_.end() - maximumPoints);
}

std::optional<FollowerTrail::Sample> FollowerTrail::sample(const FollowerLeaderPosition& leader)
{
    const Point now { leader.x(), leader.y() };
    if (path_.empty() || distance(now, path_.back()) > maximumLeaderJump) {
        reset();
        seed(leader);
    }
    // A copy, because append() may change or reallocate path_ before the distance is measured.
    const Point newest = path_.back();
    if (now != newest) {
        // A diagonal move gets a corner so that segments stay on one axis; the last leg follows
        // the leader's facing.
        if (now.x != newest.x && now.y != newest.y)
            append(leader.facing() <= 2 ? Point { now.x, newest.y } : Point { newest.x, now.y });
        append(now);
        travelled_ = (travelled_ + distance(now, newest)) % travelledModulus;
    }

    // Whole segments are subtracted until one covers the rest. For (0, 0), (10, 0), (10, 12), the
    // newest takes 12, leaving 8, so the follower stands at (2, 0) facing right.
    std::int64_t remaining = followDistance;
    std::size_t newer = path_.size() - 1;
    while (newer >= 1 && distance(path_[newer - 1], path_[newer]) < remaining) {
        remaining -= distance(path_[newer - 1], path_[newer]);
        --newer;
    }
    if (newer < 1)
        return std::nullopt;
    const Point to = path_[newer];
    const Point from = path_[newer - 1];
    const Point position { to.x - sign(to.x - from.x) * remaining, to.y - sign(to.y - from.y) * remaining };
    const std::int64_t facing = to.x > from.x ? 4 : to.x < from.x ? 3 : to.y <= from.y ? 2 : 1;
    // A follower that has not moved keeps its facing.
    if (!lastSample_ || *lastSample_ != position)
        lastFacing_ = facing;
    lastSample_ = position;
    // Keeps the start of the segment the follower stands on, since the next sample may still need
    // it.
    path_.erase(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(newer - 1));
    return Sample { position.x, position.y, lastFacing_, static_cast<int>((travelled_ >> 3) & 1) };
}

bool FollowerTrail::translate(std::int64_t dx, std::int64_t dy, const FollowerLeaderPosition& near)
{
    if (std::llabs(dx) > largestShift || std::llabs(dy) > largestShift || path_.empty())
        return false;
    const auto shifted = [dx, dy](Point point) -> std::optional<Point> {
        const Point moved { point.x + dx, point.y + dy };
        if (!leaderCoordinate(moved.x) || !leaderCoordinate(moved.y))
            return std::nullopt;
        return moved;
    };
    // Built aside, so a failure on a later point leaves the trail untouched.
    std::vector<Point> path;
    for (const Point point : path_) {
        const auto moved = shifted(point);
        if (!moved)
            return false;
        path.push_back(*moved);
    }
    // Beyond this distance the next sample() would discard the path anyway.
    if (distance(path.back(), { near.x(), near.y() }) > maximumLeaderJump)
        return false;
    std::optional<Point> lastSample;
    if (lastSample_) {
        // Shifted too, so the next sample() compares positions in the same coordinates.
        lastSample = shifted(*lastSample_);
        if (!lastSample)
            return false;
    }
    path_ = std::move(path);
    lastSample_ = lastSample;
    return true;
}

} // namespace prylworld
