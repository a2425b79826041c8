#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace veskcore {

// A Pokémon record as the game keeps it: personality, original trainer ID, the other plain fields, and
// four 12-byte substructures stored encrypted in an order that the personality chooses.
using BoxedMonBytes = std::array<std::uint8_t, 80>;

struct ShinySearch {
    std::uint32_t entropy = 0;
    std::uint32_t trainerId = 0; // as the game stores it, low half first
    std::uint16_t unownSpecies = 0; // 0: no species keeps a letter
};

// The species of a record (decrypted from its growth substructure).
std::uint16_t boxedSpecies(const BoxedMonBytes& record);

// The first of at most 2,048 shiny personalities, counted on from the entropy, that keeps the record's
// lowest personality byte (gender, ability), its nature and Unown's letter and that `taken` refuses.
// Each candidate's middle byte and the 3-bit shiny difference of its high half come from an 11-bit
// counter that starts at the entropy's bits 8 to 18 and steps by one.
std::optional<std::uint32_t> shinyPersonalityFor(
    const BoxedMonBytes& record, const ShinySearch& search, const std::function<bool(std::uint32_t)>& taken);

// The record under another personality: its substructures re-ordered and encrypted for the new key.
BoxedMonBytes withPersonality(const BoxedMonBytes& record, std::uint32_t personality);

} // namespace veskcore
