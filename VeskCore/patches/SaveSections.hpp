#pragma once

// The games' battery save: two slots of 14 sectors, each sector one section of a save block with a footer.

#include "VeskCore/internal/Handle.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace veskcore {

constexpr std::size_t saveSectorSize = 4096;
constexpr std::size_t saveSectionsPerSlot = 14;
constexpr std::uint32_t saveSignature = 0x08012025;

// Where the section's data lies in the game's memory once its save blocks sit at their bases, and the
// Liquid Crystal extra bytes kept after it (size 0 elsewhere).
struct SectionSource {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::uint32_t extraAddress = 0;
    std::uint32_t extraSize = 0;
};

SectionSource nuz_section_source(RunRulesGame game, std::uint16_t section);
// Box storage at its base, as a rebuilt game holds it.
std::uint32_t nuz_storage_base(RunRulesGame game);
std::uint32_t nuz_storage_pointer_address(RunRulesGame game);

// The folded 16-bit checksum of a section's data.
std::uint16_t nuz_section_checksum(std::span<const std::uint8_t> data);

// The offset of the sector holding `section` in the slot that save `counter` is written to (odd: the
// second slot), when exactly one sector there has that id.
std::optional<std::size_t> nuz_section_sector(
    std::span<const std::uint8_t> save, std::uint32_t counter, std::uint16_t section);

// Whether the slot of `counter` holds all 14 sections once each, with signature, counter and checksum, and
// each section's data equals the game's memory it comes from.
bool nuz_save_matches_game(
    VeskCore& handle, RunRulesGame game, std::span<const std::uint8_t> save, std::uint32_t counter);

} // namespace veskcore
