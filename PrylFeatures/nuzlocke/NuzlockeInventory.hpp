#pragma once

#include <cstdint>
#include <set>

namespace prylcore {
struct NuzlockeNativeRecoveredSave;
}

namespace prylfeatures {

class NuzlockeSpeciesRules;

// The evolution lines a Gen-3 save shows as caught, read from the flash image itself.
class NuzlockeInventory {
public:
    NuzlockeInventory() = delete;

    // The lines of the Pokémon in the party and the PC boxes, and of the species the Pokédex marks owned and
    // seen in all its copies; the save layout follows the rules' cartridge. Liquid Crystal's Pokédex counts
    // only once the save is `normalizedLiquidCrystal`. Throws NuzlockeError `invalidEvent` for a save without
    // exactly one intact slot, an impossible party count or a damaged or bad-egg record, the save's own
    // validation error, and the rules' error for a species outside their tables.
    static std::set<std::int64_t> caughtLines(const prylcore::NuzlockeNativeRecoveredSave& save,
        const NuzlockeSpeciesRules& rules, bool normalizedLiquidCrystal);
};

} // namespace prylfeatures
