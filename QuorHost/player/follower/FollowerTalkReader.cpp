/*
 * Wraps a cartridge's prepared follower talk in two plain functions. An unsupported ROM hash, or a
 * preparation that yields nothing, gives a null reader.
 */
#include "QuorHost/player/follower/FollowerTalkReader.hpp"

#include "PrylFeatures/world/FollowerTalkInteraction.hpp"

namespace quorhost {

QCoro::Task<std::shared_ptr<const FollowerTalkReader>> prepareGameFollowerTalk(prylcore::CartridgeImage rom)
{
    if (!prylfeatures::FollowerTalkInteraction::supportedROMs().contains(rom.sha1()))
        co_return {};
    auto prepared = co_await prylfeatures::FollowerTalkInteraction::prepare(rom);
    if (!prepared)
        co_return {};
    // Both functions share this one immutable interaction, which lives as long as either of them
    // does; copying the reader does not prepare the talk again.
    const auto interaction
        = std::make_shared<const prylfeatures::FollowerTalkInteraction>(std::move(*prepared));
    co_return std::make_shared<const FollowerTalkReader>(FollowerTalkReader { rom.sha1(),
        [interaction](const auto& memory, const auto& spot, std::uint64_t generation) {
            return interaction->shouldReserveA(memory, spot, generation);
        },
        [interaction](const auto& memory, const auto& spot, std::uint64_t generation, std::uint32_t roll) {
            return interaction->consumeA(memory, spot, generation, roll);
        } });
}

} // namespace quorhost
