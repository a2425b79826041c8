/*
 * Answers each snapshot with one guarded batch, to bring the game's own save about. While the
 * planner returns inputs, the driver passes them on and remembers the guards of the last one. The
 * first action of another kind starts the drain, which answers from then on; the planner is not
 * asked again.
 */
#include "PrylSaveCoordinator/regional/RegionalSaveRecoveryDriver.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include <limits>

namespace prylsavecoordinator {

prylruntime::GuardedInputBatch RegionalCompletionDrain::next(
    const prylruntime::ReservedEmulatorSnapshot& snapshot)
{
    // Checked before any field changes. The upper bound on expected keeps the increment below from
    // wrapping to 0. With expected at 500 and 180 steps left, frames 500 to 679 are granted and a
    // snapshot of frame 680 is refused.
    requireGameplay(snapshot.generation == generation && snapshot.romID == rom
            && snapshot.frameSequence == expected && !guards.empty()
            && expected < std::numeric_limits<std::uint64_t>::max() && remaining > 0,
        GameplayCase::invalidSaveProof);
    const std::uint64_t frame = expected;
    ++expected;
    --remaining;
    // The bytes are taken anew from this frame: the frame runs only if they still stand when it starts.
    std::vector<prylcore::RAMExpectation> expectations;
    expectations.reserve(guards.size());
    for (const prylcore::RAMExpectation& guard : guards)
        expectations.emplace_back(guard.address(),
            snapshot.memory.readBytes(guard.address(), static_cast<std::int64_t>(guard.bytes().size())));
    prylcore::KeyScript idleFrame({ prylcore::KeyScriptStep(prylcore::GBAKeys(), 1) }, 1);
    return prylruntime::GuardedInputBatch(frame, std::move(expectations), std::move(idleFrame));
}

RegionalSaveRecoveryDriver::RegionalSaveRecoveryDriver(prylfeatures::GameAutoSaveSession observer,
    std::uint64_t generation, std::string_view rom, std::string_view lineage, std::uint32_t counter,
    std::uint64_t firstFrame)
    : m_planner(std::move(observer), generation, rom, lineage, counter, firstFrame, std::nullopt)
{
}

prylruntime::GuardedInputBatch RegionalSaveRecoveryDriver::next(
    const prylruntime::ReservedEmulatorSnapshot& snapshot)
{
    if (m_completionDrain) {
        // The step works on a copy because a memory read can throw after expected and remaining
        // have moved; the stored drain is replaced only on success.
        RegionalCompletionDrain drain = *m_completionDrain;
        prylruntime::GuardedInputBatch batch = drain.next(snapshot);
        m_completionDrain = std::move(drain);
        return batch;
    }
    const prylfeatures::FireRedAutoSaveAction action
        = m_planner.next(snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence);
    if (const auto* input = std::get_if<prylfeatures::FireRedAutoSaveInput>(&action)) {
        m_guards = input->expectations;
        return prylruntime::GuardedInputBatch(
            input->expectedFrameSequence, input->expectations, input->script);
    }
    // The drain starts at this very snapshot, so its frame check holds at once. If the planner
    // gave no input before, the guards are empty and the first step throws.
    RegionalCompletionDrain drain { snapshot.generation, snapshot.romID, m_guards, snapshot.frameSequence };
    prylruntime::GuardedInputBatch batch = drain.next(snapshot);
    m_completionDrain = std::move(drain);
    return batch;
}

} // namespace prylsavecoordinator
