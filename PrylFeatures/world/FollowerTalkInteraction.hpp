#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/world/FollowerTalkLines.hpp"
#include "PrylFeatures/world/FollowerTalkSpot.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace prylfeatures {

// Talking to the own follower: decides from a frame's memory whether an A press is the player, idle on the
// overworld, facing the follower on the tile beside it, and then what the follower says, from the lead
// Pokémon's friendship. Built once per cartridge; never changes.
class FollowerTalkInteraction {
public:
    // The cartridges whose followers can be talked to.
    static const std::set<std::string>& supportedROMs();

    // The interaction of a cartridge image, built on the thread pool; none for a cartridge without one.
    static QCoro::Task<std::optional<FollowerTalkInteraction>> prepare(prylcore::CartridgeImage rom);
    // None unless the profile's game is supported and draws or bridges a local follower. Species names are
    // read from `romData` when it is given.
    static std::optional<FollowerTalkInteraction> make(
        const GameProfile& profile, std::optional<std::span<const std::uint8_t>> romData);

    // Whether an A press on the frame of `memory` (of cartridge `generation`) talks to the follower.
    bool shouldReserveA(const prylcore::MemorySnapshot& memory, const std::optional<FollowerTalkSpot>& spot,
        std::uint64_t generation) const;
    // What the follower says to that press, with `roll` choosing among its messages; none when the press
    // does not talk to it.
    std::optional<FollowerTalkMessage> consumeA(const prylcore::MemorySnapshot& memory,
        const std::optional<FollowerTalkSpot>& spot, std::uint64_t generation, std::uint32_t roll) const;

    const std::map<std::int64_t, std::string>& speciesNames() const { return m_speciesNames; }

    // Text in the game's character set up to the first 0xFF, trimmed; none when a byte has no
    // one-character glyph or nothing is left.
    static std::optional<std::string> decode(std::span<const std::uint8_t> bytes);

private:
    struct Lead {
        std::string name;
        std::int64_t friendship = 0;
        std::string player;
    };

    FollowerTalkInteraction(GameProfile profile, std::map<std::int64_t, std::string> speciesNames);
    std::optional<Lead> read(
        const prylcore::MemorySnapshot& memory, const prylworld::LocalFollowerSpot& spot) const;

    GameProfile m_profile;
    std::map<std::int64_t, std::string> m_speciesNames;
};

} // namespace prylfeatures
