#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/world/FollowerTalkLines.hpp"
#include "PrylFeatures/world/FollowerTalkSpot.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

// Talking to the own follower in one loaded cartridge, as the player model asks it: whether an A press on a
// frame's memory talks to the follower at the spot, and what the follower says then. Both are pure.
struct FollowerTalkReader {
    std::string romSHA1;
    std::function<bool(const prylcore::MemorySnapshot&, const std::optional<prylfeatures::FollowerTalkSpot>&,
        std::uint64_t generation)>
        shouldReserveA;
    std::function<std::optional<prylfeatures::FollowerTalkMessage>(const prylcore::MemorySnapshot&,
        const std::optional<prylfeatures::FollowerTalkSpot>&, std::uint64_t generation, std::uint32_t roll)>
        consumeA;
};

// Prepares the follower talk of a cartridge image; none for a cartridge without one.
using FollowerTalkPreparation
    = std::function<QCoro::Task<std::shared_ptr<const FollowerTalkReader>>(prylcore::CartridgeImage rom)>;

// The games' own follower talk (FollowerTalkInteraction), for the cartridges that have it.
QCoro::Task<std::shared_ptr<const FollowerTalkReader>> prepareGameFollowerTalk(prylcore::CartridgeImage rom);

} // namespace quorhost
