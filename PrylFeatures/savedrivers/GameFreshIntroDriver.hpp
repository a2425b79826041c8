#pragma once

#include "PrylCore/GBAKeys.hpp"
#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/MainScreen.hpp"

#include <cstdint>
#include <string_view>
#include <variant>

namespace prylfeatures {

// The fresh intro driver's reader: the same guard limits as the continue driver's.
using FreshReads = ContinueReads;

// The new game's introduction has begun; the drive is over.
struct GameFreshIntroBegun {
    bool operator==(const GameFreshIntroBegun&) const = default;
};

using GameFreshIntroAction = std::variant<FireRedContinueInput, GameFreshIntroBegun>;

// Takes a saveless cartridge from power-on through its boot scenes, title screen and main menu to the
// start of the new game's introduction, one guarded input at a time.
struct GameFreshIntroDriver {
    static constexpr std::uint64_t maximumFrames = 7200;
    // FireRed family: the main callback once the new game's introduction runs.
    static constexpr profile::Address fireRedNewGameCallback = 0x0812EB11;

    // Throws FireRedContinueError.wrongIdentity for a ROM outside the autosave's set or without a profile.
    GameFreshIntroDriver(std::string_view romSHA1, std::uint64_t generation, std::uint64_t frameSequence);

    // Throws FireRedContinueError, the snapshot's read errors and CommandValidationError; every error
    // ends the drive.
    GameFreshIntroAction next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);

    GameProfile profile;
    std::uint64_t generation = 0;
    std::uint64_t first = 0;
    std::uint64_t expected = 0;
    bool released = false;
    bool started = false;
    bool selected = false;
    bool sawMenu = false;
    bool ended = false;
    std::uint64_t titleAt = 0;
    std::uint64_t selectionAt = 0;

private:
    // A decision: hold no key for `frames`, or press `key` once.
    struct Decision {
        prylcore::GBAKeys key;
        std::uint32_t frames = 1;
    };
    // The boot, title and menu functions of one game, from its intro symbols or the continue table.
    struct Symbols;

    GameFreshIntroAction step(const prylcore::MemorySnapshot& memory, std::uint64_t callGeneration,
        std::string_view romSHA1, std::uint64_t frameSequence);
    Decision title(const MainScreen& screen, const Symbols& symbols, std::uint64_t frameSequence);
    GameFreshIntroAction menu(
        FreshReads& reads, const MainScreen& screen, const Symbols& symbols, std::uint64_t frameSequence);
    Decision press(prylcore::GBAKeys key, bool& flag, std::uint64_t& time, std::uint64_t frameSequence);
    GameFreshIntroAction answer(FreshReads& reads, std::uint64_t frameSequence, Decision decision);
    GameFreshIntroAction scripted(
        FreshReads& reads, std::uint64_t frameSequence, std::vector<prylcore::KeyScriptStep> steps);
    GameFreshIntroAction end();
};

} // namespace prylfeatures
