#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylWorld/follower/FollowerTrail.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace prylfeatures {

// The game's own sprites as one memory capture holds them: the player's avatar, where a sprite stands
// on the screen, and the objects that may cover a figure drawn over the game. Pure reads; a failed read
// is "no result".
class NativeSprites {
public:
    // Which object and sprite are the player's avatar and how it looks; equal in two captures when the
    // avatar did not change between them.
    struct PlayerIdentity {
        std::uint8_t object = 0;
        std::uint8_t sprite = 0;
        std::uint16_t graphics = 0;
        std::uint8_t palette = 0;

        bool operator==(const PlayerIdentity&) const = default;
    };

    explicit NativeSprites(GameProfile profile);

    std::optional<PlayerIdentity> playerIdentity(const prylcore::MemorySnapshot& memory) const;
    // The sprite's rectangle in picture pixels, without coverage.
    std::optional<prylworld::FollowerOccluder> spriteBounds(
        const prylcore::MemorySnapshot& memory, std::int64_t sprite, bool allowInvisible) const;
    // One sprite, outlined pixel by pixel at each of its priorities where its graphics can be decoded
    // (from `rom` in the cartridge area when given) and as a plain rectangle otherwise; none when its
    // rectangle cannot be read.
    std::vector<prylworld::FollowerOccluder> spriteObjects(const prylcore::MemorySnapshot& memory,
        std::int64_t sprite, bool allowInvisible, std::optional<std::span<const std::uint8_t>> rom) const;
    // Every active object's sprite, outlined pixel by pixel at each of its priorities where its graphics
    // can be decoded (from `rom` in the cartridge area when given) and as a plain rectangle otherwise;
    // objects the game moved off the screen only with `includeOffScreen`.
    std::vector<prylworld::FollowerOccluder> nativeObjects(const prylcore::MemorySnapshot& memory,
        bool includeOffScreen, std::optional<std::span<const std::uint8_t>> rom) const;

private:
    GameProfile m_profile;
};

// Whether the game draws a follower of its own.
namespace NativeFollowerPresence {

enum class State { disabled, absent, hidden, shown };

// Nothing when the state cannot be read.
std::optional<State> state(const GameProfile& profile, const prylcore::MemorySnapshot& memory);
// `hidden` or `shown` for the object event record at `object`.
std::optional<State> shown(
    const GameProfile& profile, const prylcore::MemorySnapshot& memory, std::uint32_t object);

} // namespace NativeFollowerPresence

// Radical Red draws its own follower only for some species; for the others the overlay must.
namespace RadicalRedNativeFollowerArtwork {

bool supportsInternalSpecies(std::uint16_t species);
bool requiresOverlay(const prylcore::MemorySnapshot& memory);

} // namespace RadicalRedNativeFollowerArtwork

} // namespace prylfeatures
