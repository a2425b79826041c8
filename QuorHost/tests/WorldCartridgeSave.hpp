#pragma once

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "tests/support/Gen3SaveImage.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace quorhosttests {

// A save of the world cartridge as a new game writes it, which the cartridge continues at reset:
// `trainer` at `trainerOffset` of save block 2, the player on the pond's start tile, no party, the
// rest zero.
inline std::vector<std::uint8_t> worldCartridgeSave(
    std::uint32_t counter, std::size_t trainerOffset, std::span<const std::uint8_t> trainer)
{
    namespace game = veskcore::worldcartridge;
    testsupport::Gen3SaveImage image(game::sectionLengths);
    image.writeSlot(0, counter);
    for (std::uint16_t section = 0; section < game::sectionLengths.size(); ++section)
        image.setPayload(0, section, 0, std::vector<std::uint8_t>(game::sectionLengths[section], 0));
    image.setPayload(0, 0, trainerOffset, trainer);
    const std::vector<std::uint8_t> standing { game::startX, 0, game::startY, 0, 1, 1 }; // tile, map 1.1
    image.setPayload(0, 1, 0, standing);
    return image.bytes();
}

} // namespace quorhosttests
