#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylRuntime/tests/SessionFixture.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::FireRedAutoSaveInput;
using prylfeatures::SaveGuardReads;
using prylruntime::GuardedInputBatch;
using sessiontest::cartridge::frameCounterAddress;
using sessiontest::cartridge::magicAddress;

using SaveGuardsInSession = sessiontest::SessionTest;

// The driver's input as the runtime runs it.
GuardedInputBatch batchOf(const FireRedAutoSaveInput& input)
{
    return GuardedInputBatch(input.expectedFrameSequence, input.expectations, input.script);
}

// What a driver hands out after reading the cartridge's magic word and frame counter on one frame.
FireRedAutoSaveInput inputReading(const prylcore::MemorySnapshot& memory, std::uint64_t frameSequence)
{
    SaveGuardReads reads(memory);
    reads.word(magicAddress);
    reads.word(frameCounterAddress);
    return { frameSequence, reads.expectations(),
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::down, 2) }, 30) };
}

TEST_F(SaveGuardsInSession, TheRuntimeRunsAnInputOnlyOnTheBytesItWasDecidedOn)
{
    load();
    const auto identity = play();
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    const auto before = run(session->captureReservedMemory(reservation));
    const auto input = inputReading(before.memory, before.frameSequence);
    ASSERT_EQ(input.expectations.size(), 1u) << "the two words are one run of guards";

    const auto after = run(session->advanceReservedInput(batchOf(input), reservation));
    EXPECT_EQ(after.frameSequence, before.frameSequence + 2);

    // The same decision offered on the next frame: the frame counter it read has moved on.
    auto late = input;
    late.expectedFrameSequence = after.frameSequence;
    EXPECT_TRUE(sessiontest::errorOf<prylruntime::RAMTransactionError>(
        [&] { run(session->advanceReservedInput(batchOf(late), reservation)); }));
    const auto fresh = inputReading(after.memory, after.frameSequence);
    EXPECT_EQ(run(session->advanceReservedInput(batchOf(fresh), reservation)).frameSequence,
        after.frameSequence + 2);
    run(session->releaseInputReservation(reservation));
}

} // namespace
