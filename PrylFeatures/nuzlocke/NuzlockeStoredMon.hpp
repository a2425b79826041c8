#pragma once

#include "PrylTrade/PartyMon.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

// How a nuzlocke run reads the Pokémon records of a Gen-3 save: party records whole, boxed records as the
// first 80 bytes of a party record.
namespace prylfeatures::nuzlockemon {

inline constexpr std::size_t boxedSize = 80;
inline constexpr std::size_t boxSlots = 420;
inline constexpr std::size_t boxesSize = boxedSize * boxSlots;

// The boxed record with the party-only tail as zeros, its storage kind inferred from its checksum. Throws
// PartyMonError unless `boxed` holds exactly 80 bytes.
pryltrade::PartyMon fromBox(std::span<const std::uint8_t> boxed);

// Neither marked a bad egg nor damaged: the stored checksum is the one computed under the inferred kind.
bool isSound(const pryltrade::PartyMon& mon);

} // namespace prylfeatures::nuzlockemon
