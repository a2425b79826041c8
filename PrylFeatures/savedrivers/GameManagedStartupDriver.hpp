#pragma once

#include "PrylCore/MemorySnapshot.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedContinueDriver.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "PrylFeatures/savedrivers/GameManagedIntroDriver.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace prylfeatures {

// Turns an empty cartridge into a saved game without the player: plays the new game's introduction, then
// makes the game save itself through its own menu, then holds the game still until the caller sees the
// written save. Every sub-driver script is handed out one frame at a time, so the caller sees each frame.
struct GameManagedStartupDriver {
    // The autosave's cartridges.
    static const std::set<std::string, std::less<>>& supportedROMs();

    // Throws FireRedContinueError.wrongIdentity for an unsupported cartridge and the intro driver's errors.
    GameManagedStartupDriver(std::string_view romSHA1, std::uint64_t generation, std::uint64_t frameSequence,
        std::string_view profileUsername, std::uint8_t gender);

    // One frame's keys and the bytes that must still hold when it runs. Throws FireRedContinueError, the
    // sub-drivers' errors and the read and script builders' errors; every error ends the drive.
    FireRedContinueInput next(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
        std::string_view romSHA1, std::uint64_t frameSequence);

    std::uint64_t generation = 0;
    std::string rom;
    std::optional<GameManagedIntroDriver> intro;
    std::optional<FireRedAutoSaveDriver> save;
    std::optional<FireRedContinueInput> pending;
    std::optional<std::uint64_t> lastOffered;
    // The observation with which the introduction handed the game to the first save.
    std::optional<GameAutoSaveObservation> firstSaveObservation;

private:
    void refill(
        const prylcore::MemorySnapshot& memory, std::string_view romSHA1, std::uint64_t frameSequence);
    void askSave(
        const prylcore::MemorySnapshot& memory, std::string_view romSHA1, std::uint64_t frameSequence);
    FireRedContinueInput offer(const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence);
};

} // namespace prylfeatures
