/*
 * Plays back reported tiles as pixel steps. Reports extend a queue of neighbouring tiles and
 * adjust the estimated pace; sampling spends the time since the previous sample on that queue and
 * returns the current step. `tile_` is the last tile reached, `path_` holds what lies ahead and
 * `pixels_` is the progress towards its front. Both calls need times from the same clock.
 */
#include "PrylWorld/motion/PrylMotion.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace prylworld {
namespace {

constexpr double walkingPixelsPerSecond = 60.0;
constexpr double tilePixels = 16.0;
// A gap between frames counts as at most this long.
constexpr double longestFrameGap = 0.1;

std::vector<double> gaitsOf(const WorldConfiguration::MotionProfile& motion)
{
    // The fallback guarantees at least one speed, so gait 0 is a valid index.
    if (motion.gaitsPixelsPerSecond.empty())
        return { walkingPixelsPerSecond };
    return motion.gaitsPixelsPerSecond;
}

// The mean seconds per tile of each two neighbouring speeds.
std::vector<double> boundariesOf(const std::vector<double>& gaits)
{
    // Holds one entry fewer than the speeds. For 60 and 120 pixels per second the tiles take 0.267
    // and 0.133 seconds, so the boundary is 0.2. The lookup in `update` expects the slowest speed
    // first.
    std::vector<double> boundaries;
    for (std::size_t index = 0; index + 1 < gaits.size(); ++index)
        boundaries.push_back((tilePixels / gaits[index] + tilePixels / gaits[index + 1]) / 2);
    return boundaries;
}

std::int64_t stepTowards(std::int64_t from, std::int64_t to)
{
    return from < to ? 1 : -1;
}

} // namespace

// `boundaries_` is computed from `gaits_`, so `gaits_` must stay declared before it.
PrylMotion::PrylMotion(const PrylPresence& presence, const WorldConfiguration::MotionProfile& motion)
    : gaits_(gaitsOf(motion))
    , boundaries_(boundariesOf(gaits_))
    , tile_ { presence.x, presence.y }
    , facing_(presence.facing)
    , reportedFacing_(presence.facing)
{
}

void PrylMotion::update(const PrylPresence& presence, double at)
{
    // Stored before the early return, so a turn on the spot shows while standing.
    reportedFacing_ = presence.facing;
    const Tile reference = path_.empty() ? tile_ : path_.back();
    const Tile reported { presence.x, presence.y };
    if (reported == reference)
        return;
    const std::int64_t distance = std::llabs(reported.x - reference.x) + std::llabs(reported.y - reference.y);
    // A jump also forgets the last arrival, so the next report is not timed against the one before
    // the jump.
    if (distance > maximumWalkedDistance) {
        tile_ = reported;
        path_.clear();
        pixels_ = 0;
        lastArrival_.reset();
        gait_ = 0;
        return;
    }
    // The time is per tile: two tiles after 0.3 seconds give 0.15, which moves an average of 0.267
    // to 0.208. Over one second per tile counts as a pause and restarts the average at walking
    // pace; under 0.05 leaves it unchanged.
    if (lastArrival_) {
        const double interval = (at - *lastArrival_) / static_cast<double>(distance);
        if (interval > 1)
            averageInterval_ = stepDuration;
        else if (interval >= 0.05)
            averageInterval_ = (interval + averageInterval_) / 2;
        std::size_t gait = boundaries_.size();
        while (gait > 0 && averageInterval_ >= boundaries_[gait - 1])
            --gait;
        gait_ = gait;
    }
    lastArrival_ = at;

    // Walks x first, then y, one tile at a time, because `sample` reads the facing from single
    // steps. From (3, 5) to (4, 7) it queues (4, 5), (4, 6) and (4, 7).
    Tile walked = reference;
    while (walked.x != reported.x) {
        walked.x += stepTowards(walked.x, reported.x);
        path_.push_back(walked);
    }
    while (walked.y != reported.y) {
        walked.y += stepTowards(walked.y, reported.y);
        path_.push_back(walked);
    }
    // Keeps the last two tiles and stands on the one before them: with five queued, the third
    // becomes `tile_`. It must be read before the erase.
    if (path_.size() > maximumBacklog) {
        tile_ = path_[path_.size() - 3];
        path_.erase(path_.begin(), path_.end() - 2);
        pixels_ = 0;
    }
}

PrylMotion::Sample PrylMotion::sample(double at)
{
    const double elapsed = lastSample_ ? at - *lastSample_ : 0;
    // Updated while standing too, so idle time is not spent on the next path.
    lastSample_ = at;
    if (path_.empty())
        return standing();

    const double remaining = static_cast<double>(path_.size()) - pixels_ / tilePixels;
    // Normal speed up to 1.5 tiles behind, double from 3.5 on. Three queued tiles with 8 pixels
    // walked leave 2.5, which gives a factor of 1.5.
    const double catchUp = remaining <= 1.5 ? 1 : std::min(1 + (remaining - 1.5) / 2, 2.0);
    pixels_ += std::clamp(elapsed, 0.0, longestFrameGap) * catchUp * gaits_[gait_];
    // One call can finish several tiles; left-over pixels carry into the next step.
    while (pixels_ >= tilePixels && !path_.empty()) {
        pixels_ -= tilePixels;
        tile_ = path_.front();
        path_.erase(path_.begin());
        tileParity_ ^= 1;
    }
    if (path_.empty())
        return standing();

    const Tile next = path_.front();
    const std::int64_t dx = next.x - tile_.x;
    const std::int64_t dy = next.y - tile_.y;
    // While walking, the facing follows the step and not the latest report.
    facing_ = dx == -1 && dy == 0 ? 3 : dx == 0 && dy == -1 ? 2 : dx == 0 && dy == 1 ? 1 : 4;
    return { tile_, next, std::min(static_cast<std::int64_t>(pixels_), std::int64_t { 15 }), true,
        gait_ != 0 };
}

PrylMotion::Sample PrylMotion::standing()
{
    pixels_ = 0;
    facing_ = reportedFacing_;
    return { tile_, tile_, 0, false, false };
}

} // namespace prylworld
