#pragma once

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeEvent.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRunState.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace prylfeatures {

// What a nuzlocke driver knows of the encounter in progress.
struct NuzlockeBattleTracking {
    // The battle serial of the encounter in progress; absent outside an encounter.
    std::optional<std::uint64_t> battleSerial;
    // The battle serial of the last encounter start accepted; never decreases.
    std::uint64_t lastWildSerial = 0;
    // The rules encounter id of the encounter in progress.
    std::optional<std::string> battleEncounter;
    // The encounter in progress was delivered into storage.
    bool caught = false;
};

// One native event with everything its translation reads. The native cartridges' driver gives the event's
// checkpoint; the replacement cartridges have none and play by their own differences (records of the
// cartridge's storage form without checksum checks, the cartridge's shiny threshold, the trainer and the
// delivery place taken from the event).
struct NuzlockeNativeTranslation {
    enum class Rules { native, replacement };

    Rules rules = Rules::native;
    const prylcore::NuzlockeNativeEvent& event;
    // The run state read from the rules session just before.
    const NuzlockeRunState& state;
    const NuzlockeBinding& binding;
    const std::string& ownerToken;
    const NuzlockeSpeciesRules& species;
    const NuzlockeBattleTracking& battle;
    const prylcore::NuzlockeNativeCheckpoint* checkpoint = nullptr;
    // Given with a wild start the service authorised.
    const std::optional<std::string>& authorization;

    // The rule event the native event stands for; none only for some encounter ends. Throws NuzlockeError
    // for an event the run's rules or its records refuse, NuzlockeRecoveryError `unavailable` for a native
    // catch without its checkpoint, and passes the Pokémon records' and species tables' errors on. Changes
    // nothing.
    std::optional<NuzlockeEvent> rule() const;
};

} // namespace prylfeatures
