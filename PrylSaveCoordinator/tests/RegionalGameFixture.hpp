#pragma once

#include "PrylRegionalPolicy/RegionalSaveBinding.hpp"
#include "PrylRegionalPolicy/tests/RegionalInventoryFixtures.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"

#include <array>
#include <cstdint>
#include <vector>

// One game state of a regional cartridge written both as a save image and as the running game's memory,
// so that the two readers see the same trainer and holdings.
namespace prylsavecoordinator::fixtures {

struct RegionalGame {
    prylregionalpolicy::fixtures::GameAreas areas;
    std::array<std::uint8_t, 8> name { 0xBB, 0xCC, 0xDD, 0xFF, 0, 0, 0, 0 };
    std::uint8_t gender = 1;
    std::uint32_t trainerID = 0x0A0B0C0D;

    // Puts a Pokémon whose personality is `personality` at `location`.
    void place(const prylregionalpolicy::RegionalHoldingLocation& location, std::uint32_t personality);

    // The flash save of this state with the game's save counter `counter`.
    std::vector<std::uint8_t> save(const prylruntime::GameSaveProfile& profile, std::uint32_t counter) const;
    // The memory of the paused game whose save block 1, save block 2 and PC storage lie `shifts` bytes
    // above their bases (negative: below).
    prylruntime::ReservedEmulatorSnapshot memory(const prylruntime::GameSaveProfile& profile,
        std::array<std::int32_t, 3> shifts = {}, std::uint64_t generation = 7,
        std::uint64_t frame = 100) const;
};

// The binding of exactly `image`, a save of `profile`'s cartridge.
prylregionalpolicy::RegionalSaveBinding bindingOf(
    const prylruntime::GameSaveProfile& profile, const std::vector<std::uint8_t>& image);

} // namespace prylsavecoordinator::fixtures
