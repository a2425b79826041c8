/*
 * Judges whether a completed save is the one a relocation drove, and builds the guarded idle frame
 * that lets the game run on without input.
 */
#include "QuorHost/player/RelocationSaveSteps.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

namespace quorhost {

bool provesRelocationSave(const std::optional<prylruntime::CompletedGameSave>& completion,
    const prylruntime::CompletedBatterySave& battery,
    const prylsavecoordinator::ReconciledSaveSession& session, std::uint64_t startFrame)
{
    // With a start frame of 100, a battery at frame 160 and a head counter of 7, a completion at
    // frames 101 to 160 with generation 8 can pass; one at frame 100 cannot. The counter is
    // widened before 1 is added.
    return completion && completion->sessionGeneration == session.selection.generation
        && completion->frameSequence > startFrame && completion->frameSequence <= battery.frameSequence
        && completion->image.generation == static_cast<std::uint64_t>(session.head.counter) + 1
        && completion->image.bytes == battery.image.bytes();
}

prylruntime::GuardedInputBatch idleRelocationStep(
    const prylruntime::ReservedEmulatorSnapshot& last, const std::vector<prylcore::RAMExpectation>& guarded)
{
    prylsavecoordinator::requireGameplay(
        !guarded.empty(), prylsavecoordinator::GameplayCase::invalidSaveProof);
    std::vector<prylcore::RAMExpectation> expectations;
    expectations.reserve(guarded.size());
    // Addresses and lengths come from the old guards but the bytes from last, so memory the game
    // has since changed is expected with its new content.
    for (const prylcore::RAMExpectation& expectation : guarded)
        expectations.emplace_back(expectation.address(),
            last.memory.readBytes(
                expectation.address(), static_cast<std::int64_t>(expectation.bytes().size())));
    return prylruntime::GuardedInputBatch(last.frameSequence, std::move(expectations),
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, 1) }, 1));
}

} // namespace quorhost
