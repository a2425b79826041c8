#pragma once

#include "PrylCore/FrameSnapshot.hpp"
#include "PrylFeatures/world/FerryDock.hpp"
#include "WorldMemory.hpp"

#include <array>
#include <cstdint>

namespace ferrytest {

using prylfeatures::FerryDockScope;
using prylfeatures::GameProfile;
using worldtest::Standing;

constexpr std::uint64_t generation = 7;
constexpr std::uint32_t gameFrame = 0x1234;

// Facing codes as the game keeps them.
constexpr std::int64_t south = 1;
constexpr std::int64_t north = 2;
constexpr std::int64_t west = 3;
constexpr std::int64_t east = 4;

// One overworld object besides the player, in map tiles.
struct Figure {
    int index = 1;
    std::array<std::int64_t, 2> tile;
    std::array<std::int64_t, 2> previous = tile;
    std::uint8_t localID = 1;
    std::uint8_t graphics = 45;
    std::uint8_t mapGroup = 9;
    std::uint8_t mapNumber = 9;
    std::uint8_t sprite = 9;
};

// A harbour's memory: the player standing still on the overworld of `profile`'s game, as the game keeps
// a player at rest, on a quiet frame.
class Dockside {
public:
    Dockside(const GameProfile& profile, Standing standing)
        : m_scene(profile, standing)
    {
        if (const auto dispcnt = profile.world.dispcntShadow)
            memory().put16(*dispcnt, 0x1000);
        stand(standing);
    }

    worldtest::WorldMemory& memory() { return m_scene.memory(); }
    const GameProfile& profile() const { return m_scene.profile(); }
    std::uint32_t player() const { return m_scene.playerObjectEvent(); }
    std::uint32_t block1() const { return m_scene.saveBlock1(); }

    void stand(const Standing& standing)
    {
        m_scene.stand(standing);
        memory().put8(player() + 2, 0x01);
        putTile(player() + 20, { standing.x, standing.y });
        memory().put8(profile().world.spriteFlagsByte(standing.spriteId), 0x01);
    }

    void place(const Figure& figure)
    {
        const auto record = profile().world.objectEvents + static_cast<std::uint32_t>(figure.index * 36);
        const auto& layout = profile().world.objectEvent;
        memory().put8(record, 0x01);
        memory().put8(record + static_cast<std::uint32_t>(layout.localId), figure.localID);
        memory().put8(record + 9, figure.mapNumber);
        memory().put8(record + 10, figure.mapGroup);
        memory().put8(record + static_cast<std::uint32_t>(layout.graphicsId.offset), figure.graphics);
        memory().put8(record + static_cast<std::uint32_t>(layout.spriteId), figure.sprite);
        memory().put8(profile().world.spriteFlagsByte(figure.sprite), 0x01);
        putTile(record + 16, figure.tile);
        putTile(record + 20, figure.previous);
    }

    // The frame numbered `sequence`, in which the game counts `frame`.
    prylcore::NativeMemoryCapture capture(std::uint64_t sequence, std::uint32_t frame = gameFrame)
    {
        memory().put32(profile().main.vblankCounter2(), frame);
        return { generation, sequence, frame, memory().snapshot(), true };
    }

    FerryDockScope scope() const
    {
        return { "character-1", profile().sha1, "3a1200ff",
            QUuid::fromString(u"{6a3b1c2d-0000-4000-8000-00000000d0c5}"), generation, 3, 5 };
    }

private:
    void putTile(std::uint32_t at, std::array<std::int64_t, 2> tile)
    {
        memory().put16(at, static_cast<std::uint16_t>(tile[0] + 7));
        memory().put16(at + 2, static_cast<std::uint16_t>(tile[1] + 7));
    }

    worldtest::WorldScene m_scene;
};

// Vermilion in FireRed: the player south of the ticket at (24, 32), facing it.
constexpr Standing facingVermilionTicket { .mapGroup = 3, .mapNum = 5, .x = 24, .y = 33, .facing = north };

} // namespace ferrytest
