/*
 * Deals out one frame of keys per call, cut from longer scripts that an introduction driver makes
 * first and an autosave driver makes after it. Each call to next checks the frame number, drops
 * the pending script once its frames are used up, has refill fetch another if none is left, and
 * lets offer cut out the frame asked for. The pending script and lastOffered carry the state from
 * call to call, so frames have to be asked for in order. Sub-drivers are consulted only at script
 * boundaries.
 */
#include "PrylFeatures/savedrivers/GameManagedStartupDriver.hpp"

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include "PrylCore/HeldBytes.hpp"

namespace prylfeatures {
namespace {

using StartupCase = FireRedContinueError::Case;

// The end is exclusive: a script of 8 frames expected at frame 100 ends at 108, the first frame
// that needs a new script.
std::uint64_t endOf(const FireRedContinueInput& input)
{
    return input.expectedFrameSequence + input.script.totalFrames();
}

prylcore::KeyScript oneFrame(prylcore::GBAKeys keys)
{
    return prylcore::KeyScript({ prylcore::KeyScriptStep(keys, 1) }, 1);
}

} // namespace

const std::set<std::string, std::less<>>& GameManagedStartupDriver::supportedROMs()
{
    return GameAutoSaveSession::supportedROMs();
}

GameManagedStartupDriver::GameManagedStartupDriver(std::string_view romSHA1,
    std::uint64_t cartridgeGeneration, std::uint64_t frameSequence, std::string_view profileUsername,
    std::uint8_t gender)
{
    // A game the autosave session drives, as a test cartridge given a profile is.
    require(GameAutoSaveSession::supports(romSHA1), StartupCase::wrongIdentity);
    generation = cartridgeGeneration;
    rom = romSHA1;
    intro.emplace(romSHA1, cartridgeGeneration, frameSequence, profileUsername, gender);
}

FireRedContinueInput GameManagedStartupDriver::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t callGeneration, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(callGeneration == generation && romSHA1 == rom, StartupCase::wrongIdentity);
    // After frame 100 the caller may ask for 100 again or go on to 101; 99 and 102 throw. The
    // first call has nothing to compare with and passes.
    require(!lastOffered || frameSequence == *lastOffered || frameSequence == *lastOffered + 1,
        StartupCase::staleBoundary);
    // Equality is enough because frames advance by at most one. Asking again for a frame inside
    // the script keeps it pending, so the sub-driver isn't asked twice for the same frame.
    if (pending && frameSequence == endOf(*pending))
        pending.reset();
    if (!pending)
        refill(memory, romSHA1, frameSequence);
    return offer(memory, frameSequence);
}

void GameManagedStartupDriver::refill(
    const prylcore::MemorySnapshot& memory, std::string_view romSHA1, std::uint64_t frameSequence)
{
    if (intro) {
        // A failed step leaves the introduction as it was.
        auto advanced = *intro;
        auto action = advanced.next(memory, generation, romSHA1, frameSequence);
        intro = std::move(advanced);
        if (auto* input = std::get_if<FireRedContinueInput>(&action)) {
            pending = std::move(*input);
            return;
        }
        // An action that isn't an input is the observation that ends the introduction. The save
        // driver starts from it on this same frame and is asked at once below, so the handover
        // frame still gets its keys.
        firstSaveObservation = std::get<GameAutoSaveObservation>(std::move(action));
        intro.reset();
        save.emplace(*firstSaveObservation, frameSequence);
    }
    require(save.has_value(), StartupCase::staleBoundary);
    askSave(memory, romSHA1, frameSequence);
}

void GameManagedStartupDriver::askSave(
    const prylcore::MemorySnapshot& memory, std::string_view romSHA1, std::uint64_t frameSequence)
{
    // As with the introduction, the step runs on a copy, so an exception leaves the save driver
    // unchanged.
    auto advanced = *save;
    const auto action = advanced.next(memory, generation, romSHA1, frameSequence);
    save = std::move(advanced);
    if (const auto* input = std::get_if<FireRedAutoSaveInput>(&action)) {
        pending = FireRedContinueInput { input->expectedFrameSequence, input->expectations, input->script };
        return;
    }
    // The save is the game's now: hold it still, guarded by the idle bytes the first save started from.
    require(firstSaveObservation.has_value(), DriverCase::unsafeWorld);
    // A hold lasts one frame without keys, so the next frame comes back here and asks the save
    // driver again.
    pending = FireRedContinueInput { frameSequence,
        prylcore::heldBytes(memory, firstSaveObservation->ramExpectations), oneFrame({}) };
}

FireRedContinueInput GameManagedStartupDriver::offer(
    const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    const auto& input = *pending;
    require(frameSequence >= input.expectedFrameSequence && frameSequence < endOf(input),
        StartupCase::staleBoundary);
    // If a script starts at frame 200 with steps of 3 and 5 frames, frame 204 has offset 4. The
    // first step covers offsets 0 to 2, the second 3 to 7, so the second step's keys are used.
    const std::uint64_t offset = frameSequence - input.expectedFrameSequence;
    prylcore::GBAKeys keys;
    std::uint64_t stepStart = 0;
    for (const auto& step : input.script.steps()) {
        if (offset >= stepStart && offset < stepStart + step.frameCount()) {
            keys = step.keys();
            break;
        }
        stepStart += step.frameCount();
    }
    auto current = prylcore::heldBytes(memory, input.expectations);
    // The sub-driver's guards are checked on the frame its script starts; later frames are guarded by what
    // the same spans hold in the frame they are made from.
    if (frameSequence == input.expectedFrameSequence)
        require(current == input.expectations, StartupCase::staleBoundary);
    // Set only after the checks above, so a frame that was refused doesn't count as offered.
    lastOffered = frameSequence;
    return FireRedContinueInput { frameSequence, std::move(current), oneFrame(keys) };
}

} // namespace prylfeatures
