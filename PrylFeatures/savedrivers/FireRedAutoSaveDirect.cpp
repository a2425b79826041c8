/*
 * Runs the direct save over two calls that change the game. The first call checks that the field
 * is idle, remembers the save counter and sends one frame of the direct-save key. The second
 * repeats the world, position and lineage checks, compares the counter and moves to
 * awaitingEvidence, after which step answers without coming here.
 */
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"

#include <limits>

namespace prylfeatures {

// The native direct save: the same idle checks as the menu path, then one frame of the direct-save
// pseudo-key, then only the save counter is watched until it holds the old or the next value.
FireRedAutoSaveAction FireRedAutoSaveDriver::nextDirect(
    const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    SaveGuardReads reads(memory);
    if (stage == Stage::start)
        requireInitialGuards(reads);
    require(reads.word(profile.main.callback2()) == profile.main.overworldCB2, DriverCase::unsafeWorld);
    require((reads.byte(profile.main.inBattleByte) & 2) == 0, DriverCase::unsafeWorld);
    const auto pointer1 = profile.saveBlocks.block1.pointer();
    const auto pointer2 = profile.saveBlocks.block2.pointer();
    require(pointer1 && pointer2, DriverCase::unsafeWorld);
    require(reads.word(*pointer1) == block1 && reads.word(*pointer2) == block2, DriverCase::unsafeWorld);
    require(reads.bytes(block1 + profile::SaveBlocks::location, 2) == map, DriverCase::unsafeWorld);
    require(saveworld::lineageAt(reads, profile, block2) == identity.lineage, DriverCase::unsafeWorld);
    const std::uint32_t counter = reads.word(profile.idle.saveCounter);

    if (stage == Stage::dialogue) {
        require(directBaseline.has_value(), DriverCase::unknownDialogue);
        // The sum wraps in 32 bits, so a baseline of 0xFFFFFFFF accepts 0 as its successor.
        require(counter == *directBaseline || counter == static_cast<std::uint32_t>(*directBaseline + 1),
            DriverCase::unsafeWorld);
        stage = Stage::awaitingEvidence;
        return AwaitCompletionEvidence {};
    }
    require(stage == Stage::start, DriverCase::retired);

    // From here on the checks run only before the key goes out; the dialogue branch has already
    // returned, so it never demands an idle field.
    require(!saveworld::noSaveFlagSet(reads, profile, block1), DriverCase::unsafeWorld);
    require(saveworld::frlgScreensClear(reads, profile), DriverCase::unsafeWorld);
    requireSavedState(reads, frameSequence, false);
    require(reads.byte(profile.idle.lockFieldControls) == 0 && reads.half(profile.idle.flashRemaining) == 0
            && reads.byte(profile.idle.scriptContextStatus) == 2
            && (reads.byte(profile.world.paletteFadeActive) & 0x80) == 0
            && reads.byte(profile.world.fieldMessageBox) == 0,
        DriverCase::unsafeWorld);
    require(saveworld::playerReady(reads, profile, false), DriverCase::unsafeWorld);
    // The value itself is unused; reading through `reads` matters because its expectations become
    // the guards of the script.
    reads.word(profile.main.vblankCounter2());

    const prylcore::GBAKeys none;
    // The plan uses its whole limit of 3 frames: a script for frame 1000 makes 1003 the next frame
    // step accepts.
    auto input = scriptInput(
        reads, frameSequence, { { none, 1 }, { prylcore::GBAKeys::quorDirectSave, 1 }, { none, 1 } }, 3);
    directBaseline = counter;
    hackMenuSince = frameSequence + 1;
    stage = Stage::dialogue;
    return input;
}

} // namespace prylfeatures
