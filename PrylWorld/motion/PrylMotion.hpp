#pragma once

#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldConfiguration.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// Turns one remote player's reported grid tiles, which arrive at irregular times, into smooth walking:
// queues the tiles passed through, walks them at the pace the reports suggest, catches up when behind
// and jumps when a report is too far away to have been walked. Times are seconds on one monotonic clock.
class PrylMotion {
public:
    struct Tile {
        std::int64_t x = 0;
        std::int64_t y = 0;
        bool operator==(const Tile&) const = default;
    };

    struct Sample {
        Tile tile;
        // The tile being stepped to, or `tile` when standing.
        Tile next;
        // Whole pixels of the current step, 0-15.
        std::int64_t progress = 0;
        bool moving = false;
        bool running = false;
        bool operator==(const Sample&) const = default;
    };

    // One 16-pixel tile at 60 pixels per second.
    static constexpr double stepDuration = 0.26666666666666666;
    static constexpr std::int64_t maximumWalkedDistance = 3;
    static constexpr std::size_t maximumBacklog = 4;

    PrylMotion(const PrylPresence& presence, const WorldConfiguration::MotionProfile& motion);

    void update(const PrylPresence& presence, double at);
    Sample sample(double at);

    const Tile& tile() const { return tile_; }
    // The tiles still to walk, in order, and the pixels walked of the first.
    const std::vector<Tile>& path() const { return path_; }
    double pixels() const { return pixels_; }
    const std::optional<double>& lastSample() const { return lastSample_; }
    std::size_t gait() const { return gait_; }
    std::int64_t facing() const { return facing_; }
    // Flips at every tile completed; the walking frame alternates with it.
    int tileParity() const { return tileParity_; }

private:
    Sample standing();

    std::vector<double> gaits_;
    std::vector<double> boundaries_;
    Tile tile_;
    std::vector<Tile> path_;
    double pixels_ = 0;
    std::size_t gait_ = 0;
    double averageInterval_ = stepDuration;
    std::optional<double> lastArrival_;
    std::optional<double> lastSample_;
    std::int64_t facing_;
    std::int64_t reportedFacing_;
    int tileParity_ = 0;
};

} // namespace prylworld
