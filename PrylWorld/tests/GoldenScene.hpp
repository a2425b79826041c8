#pragma once

// A fixed world scene on the test cartridge, run through the real bridge: the overworld state a game
// would hold is written into the cartridge's work RAM, one frame runs, and everything the renderer
// reads (the state, the palette, the map header, the ROM tables and the background occlusion) is taken
// from that frame's packet and the ROM as the emulator loaded it. Shared by the golden-image test and
// the renderer's benchmark.

#include "PrylWorld/renderer/WorldRenderer.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include "VeskCore/VeskCore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylworld::testing {

struct GoldenScene {
    // The local player stands on map tile (10, 28) of the town (0.0), facing north.
    static constexpr std::int64_t localX = 10;
    static constexpr std::int64_t localY = 28;

    // Loads the cartridge, runs it past its start and captures the scene's frame; throws
    // std::runtime_error naming the bridge call that failed.
    GoldenScene();
    GoldenScene(const GoldenScene&) = delete;
    GoldenScene& operator=(const GoldenScene&) = delete;

    // A renderer over the cartridge's art.
    WorldRenderer renderer(WorldRenderer::VisibilityPolicy policy) const;
    // The frame at `at` with the scene's players, local follower, fixed figure and name tag.
    WorldRenderer::Input input(double at) const;
    // `count` players with followers and names standing around the local player, for load.
    WorldRenderer::Input crowd(std::size_t count, double at) const;
    // The scene's two frames drawn 0.1 s apart, so that one player is caught mid-step, under the policy
    // that respects the game's backgrounds.
    std::optional<WorldOverlay> draw() const;
    // Runs one more frame of the cartridge, for comparison.
    void runFrame();

    // The emulator's picture of the captured frame, RGBX.
    std::vector<std::uint8_t> picture;

private:
    std::vector<RemotePlayer> players(double at) const;

    struct Destroy {
        void operator()(VeskCore* handle) const;
    };

    std::unique_ptr<VeskCore, Destroy> handle_;
    std::optional<WorldROM> rom_;
    std::unique_ptr<WorldArt> art_;
    std::unique_ptr<FollowerSpriteBook> followers_;
    WorldFrameSnapshot snapshot_;
    std::vector<std::uint8_t> occlusion_;
    std::optional<MapAtlas::Neighbourhood> neighbourhood_;
    std::vector<WorldStationaryActor> actors_;
};

} // namespace prylworld::testing
