#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"

#include <set>

namespace prylfeatures {

// The save-dialog steps of Pokémon FireRed (USA 1.0), stored as the game stores them (bit 0 set).
struct FireRedSaveSymbols {
    static const std::set<profile::Address>& dialogueStages();
    static const std::set<profile::Address>& writingOrResultStages();
    static const std::set<profile::Address>& resultStages();
    static const std::set<profile::Address>& errorStages();
};

// The start-menu tasks, callbacks and save-dialog steps of one cartridge.
struct GameSaveSymbols {
    profile::Address buildTask = 0;
    profile::Address inputTask = 0;
    profile::Address menuInput = 0;
    profile::Address saveChosen = 0;
    profile::Address saveStarting = 0;
    std::set<profile::Address> dialogueStages;
    std::set<profile::Address> errorStages;
    std::set<profile::Address> resultStages;
    std::set<profile::Address> writingOrResultStages;

    // The profile's menu guards when they name prompt steps, otherwise FireRed's values.
    explicit GameSaveSymbols(const GameProfile& profile);
};

} // namespace prylfeatures
