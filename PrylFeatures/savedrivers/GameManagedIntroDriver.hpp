#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace prylfeatures {

// The managed intro driver's reader for one step; every byte read guards the step's input.
class ManagedIntroReads : public RecordingReader {
public:
    using RecordingReader::RecordingReader;
    // Throws CommandValidationError for a run the runtime cannot guard.
    std::vector<prylcore::RAMExpectation> expectations() const { return guardRuns(guarded()); }
};

// Plays a new game's introduction with the character's name and gender. So far: typing on the naming
// screen.
struct GameManagedIntroDriver {
    // FireRed's rival, Gary, as the naming screen holds it.
    static const std::vector<std::uint8_t>& fireRedRivalName();

    GameManagedIntroDriver(NativeTrainerName trainerName, GameProfile gameProfile);

    // The one key that brings the naming screen closer to the name, or none while it is busy.
    // Throws FireRedContinueError and the snapshot's read errors.
    prylcore::GBAKeys namingInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
        const std::vector<std::uint8_t>& taskBytes, const std::optional<GameProfile::ManagedIntro>& intro);

    NativeTrainerName name;
    GameProfile profile;
    bool playerNamed = false;
    std::optional<std::uint8_t> keyboardKind;
    std::size_t typed = 0;
};

} // namespace prylfeatures
