#pragma once

#include "PrylCore/CaseError.hpp"
#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/GameFreshIntroDriver.hpp"
#include "PrylFeatures/savedrivers/HackIntroSymbols.hpp"
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace prylfeatures {

// The managed intro driver's reader for one step; every byte read guards the step's input.
class ManagedIntroReads : public RecordingReader {
public:
    using RecordingReader::RecordingReader;
    // Throws CommandValidationError for a run the runtime cannot guard.
    std::vector<prylcore::RAMExpectation> expectations() const { return guardRuns(); }
};

struct GameManagedIntroErrorCases {
    enum class Case { nativeClockUnavailable };
    static const char* text(Case errorCase) noexcept;
};
// Why a managed introduction stopped beyond the continue driver's reasons.
using GameManagedIntroError = prylcore::CaseError<GameManagedIntroErrorCases>;

using GameManagedIntroAction = std::variant<FireRedContinueInput, GameAutoSaveObservation>;

// The cartridges whose new-game introduction can be played by the managed intro driver.
const std::set<std::string, std::less<>>& gameFreshIntroDriverSupported();
// Whether the managed intro driver can play a new game of `romSHA1`: one of those, or a cartridge whose
// profile describes its own introduction (`GameProfile::keyIntroduction`).
bool gameManagedIntroPlays(std::string_view romSHA1);

// Plays a new game's whole introduction with the character's name and gender: boots to the new game,
// answers the professor, types the names, goes through the hacks' own set-up, and hands back the idle
// observation the first save starts from. One guarded input per step; every error ends the drive.
struct GameManagedIntroDriver {
    static constexpr std::uint64_t maximumFrames = 36000;
    static constexpr std::uint64_t speechTaskFrames = 2400;
    // Where save block 1 holds the rival's name.
    static constexpr std::uint32_t rivalNameOffset = 0x3A4C;

    // Throw NativeTrainerNameError for a username the game cannot hold, FireRedContinueError.wrongIdentity
    // for generation 0, a gender above 1 or a cartridge `gameManagedIntroPlays` refuses.
    GameManagedIntroDriver(std::string_view romSHA1, std::uint64_t generation, std::uint64_t frameSequence,
        std::string_view profileUsername, std::uint8_t gender);
    GameManagedIntroDriver(std::string_view romSHA1, std::uint64_t generation, std::uint64_t frameSequence,
        NativeTrainerName nativeName, std::uint8_t gender);

    // Throws FireRedContinueError, GameManagedIntroError and the read and script builders' errors.
    GameManagedIntroAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);

    // FireRed's rival, Gary, as the naming screen holds it.
    static const std::vector<std::uint8_t>& fireRedRivalName();
    // The offsets in `taskBytes` of the tasks among `tasks` that run `function`, in ascending order.
    static std::vector<std::size_t> running(
        const std::vector<int>& tasks, const std::vector<std::uint8_t>& taskBytes, profile::Address function);

    // The one key that brings the naming screen closer to the name, or none while it is busy.
    prylcore::GBAKeys namingInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
        const std::vector<std::uint8_t>& taskBytes, const std::optional<GameProfile::ManagedIntro>& intro);
    // The answer to Radical Red's bedroom customization script.
    prylcore::GBAKeys radicalRedFieldInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
        const std::vector<std::uint8_t>& taskBytes, bool faded, profile::Address lockFieldControls);
    // The answer to Crystal Advance Redux's cutscene scripts on `map`.
    prylcore::GBAKeys reduxFieldInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
        const std::vector<std::uint8_t>& taskBytes, bool faded, IntroMapKey map);
    // The answer to Liquid Crystal's clock set-up.
    prylcore::GBAKeys liquidClockInput(ManagedIntroReads& reads, const std::vector<int>& tasks,
        const std::vector<std::uint8_t>& taskBytes, bool faded);
    // The key that moves a list menu's cursor to `target`, or A on it.
    prylcore::GBAKeys menuChoice(ManagedIntroReads& reads, std::uint8_t target, std::uint8_t maximum,
        const std::optional<GameProfile::ManagedIntro>& intro) const;
    // Refuses with wrongIdentity unless the game holds the character's name, gender and the settings
    // this game's introduction must leave.
    void verifyIdentity(ManagedIntroReads& reads, bool final) const;

    NativeTrainerName name;
    std::uint8_t gender = 0;
    GameProfile profile;
    std::uint64_t generation = 0;
    std::uint64_t first = 0;
    std::uint64_t expected = 0;
    std::optional<GameFreshIntroDriver> boot;
    GameAutoSaveSession observer;
    bool ended = false;
    bool playerNamed = false;
    bool rivalNamed = false;
    bool leavingIntro = false;
    std::uint32_t lastState = 0;
    std::uint64_t stateSince = 0;
    std::optional<std::uint8_t> keyboardKind;
    std::size_t typed = 0;
    std::optional<bool> confirmingRival;
    bool liquidClockSeen = false;
    bool reduxDifficultyChosen = false;
    bool radicalRedDifficultyEntered = false;
    bool radicalRedHardcoreChosen = false;
    bool radicalRedDifficultyDone = false;
    bool radicalRedCustomMenuDone = false;
    bool radicalRedCustomized = false;

private:
    struct Step;

    GameManagedIntroAction step(const prylcore::MemorySnapshot& memory, std::uint64_t callGeneration,
        std::string_view romSHA1, std::uint64_t frameSequence);
    GameManagedIntroAction speech(Step& step);
    GameManagedIntroAction keyIntroduction(Step& step);
    GameManagedIntroAction overworld(Step& step);
    GameManagedIntroAction observed(Step& step, bool checkReadiness, prylcore::GBAKeys keys);
    GameManagedIntroAction input(Step& step, prylcore::GBAKeys keys, std::uint32_t frames);
    std::uint32_t block(ManagedIntroReads& reads, const GameProfile::BlockLocation& location) const;
};

} // namespace prylfeatures
