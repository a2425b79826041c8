/*
 * Turns a frame snapshot into a verdict by testing a fixed list of reasons to hide; Visible is
 * left for when none applies.
 */
#include "PrylWorld/world/OverworldVisibility.hpp"

namespace prylworld::OverworldVisibility {

Verdict decide(const WorldFrameSnapshot& snapshot)
{
    // The whole array is built before the first test, so every field is read even without a valid
    // save block.
    const std::pair<bool, const char*> reasons[] {
        { !snapshot.saveBlockValid, "no save block" },
        { !snapshot.isOverworld, "not the overworld" },
        { snapshot.battleStarting, "battle starting" },
        { snapshot.inBattle, "in battle" },
        { snapshot.hideTaskActive, "full-screen task" },
        { snapshot.helpScreenOpen, "help screen" },
        { snapshot.saveFailedScreen, "save failed screen" },
        { snapshot.questLogPlaying, "quest log replay" },
        { snapshot.onIsolatedMap, "isolated map" },
        { snapshot.spritesDisabled, "sprites off" },
        { snapshot.playerPalette.empty(), "no palette" },
    };
    // The first match wins: with battleStarting and inBattle both set, the reason is "battle
    // starting".
    for (const auto& [applies, reason] : reasons)
        if (applies)
            return Hidden { reason };
    return Visible {};
}

} // namespace prylworld::OverworldVisibility
