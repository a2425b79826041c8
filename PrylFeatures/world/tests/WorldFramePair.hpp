#pragma once

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/world/tests/WorldMemory.hpp"
#include "PrylWorld/tests/RendererScene.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace worldtest {

// Puts the player's sprite in use at (100, 60) as a 32 x 32 square drawn from its centre.
inline void showPlayerSprite(WorldScene& scene, std::uint8_t sprite = 5)
{
    const auto record = scene.profile().world.sprites + sprite * 68u;
    auto& memory = scene.memory();
    memory.put16(record, 0x0000);
    memory.put16(record + 2, 0x8000);
    memory.put16(record + 32, 100);
    memory.put16(record + 34, 60);
    memory.put8(record + 40, static_cast<std::uint8_t>(-16));
    memory.put8(record + 41, static_cast<std::uint8_t>(-16));
    memory.put8(record + 62, 0x01);
}

// Two consecutive frames of one scene: the previous capture and the presented frame after it.
class FramePair {
public:
    explicit FramePair(const GameProfile& profile, Standing standing = FramePair::standing())
        : before(profile, standing)
        , now(profile, standing)
    {
        for (auto* scene : { &before, &now }) {
            showPlayerSprite(*scene);
            // Mode 0 with sprites shown.
            if (const auto dispcnt = profile.world.dispcntShadow)
                scene->memory().put16(*dispcnt, 0x1000);
        }
        setGameFrames(100, 101);
    }

    static Standing standing() { return { .mapGroup = 3, .mapNum = 4, .x = 10, .y = 20 }; }

    void setGameFrames(std::uint32_t previous, std::uint32_t current)
    {
        before.memory().put32(before.profile().main.vblankCounter2(), previous);
        now.memory().put32(now.profile().main.vblankCounter2(), current);
    }

    // The frame of `sequence`, paired with the capture just before it unless `paired` is false.
    prylcore::FrameSnapshot frame(std::uint64_t sequence, bool paired = true,
        std::optional<prylcore::ExtendedViewFrame> view = std::nullopt)
    {
        std::optional<prylcore::NativeMemoryCapture> previous;
        if (paired)
            previous = prylcore::NativeMemoryCapture { 1, sequence - 1,
                static_cast<std::uint32_t>(sequence - 1), before.memory().snapshot(), true };
        return prylcore::FrameSnapshot(1, sequence, static_cast<std::uint32_t>(sequence),
            std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount), now.memory().snapshot(),
            prylworld::testing::clearOcclusion(), std::move(previous), std::move(view));
    }

    WorldScene before;
    WorldScene now;
};

} // namespace worldtest
