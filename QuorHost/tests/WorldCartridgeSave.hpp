#pragma once

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylTrade/PartyMon.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorhosttests {

// A save of the world cartridge as a new game writes it, which the cartridge continues at reset:
// `trainer` at `trainerOffset` of save block 2, the player on the start tile of the map `group`.`number`
// (the pond by default), the party records `party` (none by default), the rest zero.
inline std::vector<std::uint8_t> worldCartridgeSave(std::uint32_t counter, std::size_t trainerOffset,
    std::span<const std::uint8_t> trainer, const std::vector<pryltrade::PartyMon>& party = {},
    std::int64_t group = veskcore::worldcartridge::mapGroup,
    std::int64_t number = veskcore::worldcartridge::mapNum)
{
    namespace game = veskcore::worldcartridge;
    testsupport::Gen3SaveImage image(game::sectionLengths);
    image.writeSlot(0, counter);
    for (std::uint16_t section = 0; section < game::sectionLengths.size(); ++section)
        image.setPayload(0, section, 0, std::vector<std::uint8_t>(game::sectionLengths[section], 0));
    image.setPayload(0, 0, trainerOffset, trainer);
    const std::vector<std::uint8_t> standing { game::startX, 0, game::startY, 0,
        static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(number) };
    image.setPayload(0, 1, 0, standing);
    std::vector<std::uint8_t> records { static_cast<std::uint8_t>(party.size()), 0, 0, 0 };
    for (const auto& record : party)
        records.insert(records.end(), record.bytes().begin(), record.bytes().end());
    image.setPayload(0, 1, game::savedPartyCountOffset, records);
    return image.bytes();
}

// The digest by which the service and the journals know a stored save of the world cartridge: of the game's
// bytes alone, where the battery file's own digest covers the cartridge's clock with them.
inline std::string savedGameDigest(const prylruntime::BatterySaveImage& battery)
{
    return worldprofile::saveProfile().validate(battery.bytes()).digest;
}

} // namespace quorhosttests
