#pragma once

#include "PrylFeatures/savedrivers/GameSaveRecoveryPlanner.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylsavecoordinator {

// Once the game's own save has started, keeps it running one frame at a time with no key held until the
// completed save shows, each frame guarded by the bytes the last planned step watched.
struct RegionalCompletionDrain {
    static constexpr int maximumSteps = 180;

    std::uint64_t generation = 0;
    std::string rom;
    std::vector<prylcore::RAMExpectation> guards; // only their addresses and lengths are used
    std::uint64_t expected = 0; // the frame the next snapshot must show
    int remaining = maximumSteps;

    // One frame from `snapshot`, which must be of the drain's cartridge load and exactly the expected
    // frame. Throws ControlledGameplayError::invalidSaveProof for another load or frame, no guards, or
    // after the last step; memory read and batch errors pass on.
    prylruntime::GuardedInputBatch next(const prylruntime::ReservedEmulatorSnapshot& snapshot);
};

// The steps an inventory refresh has the emulator run so that the game saves itself: the recovery
// planner's walk through the game's save menu, then the completion drain. The emulator thread calls it
// one step at a time through the recovery permit; it never ends the recovery by itself.
class RegionalSaveRecoveryDriver {
public:
    // The planner's error (no generation or first frame, another ROM than the observer's) passes on.
    RegionalSaveRecoveryDriver(prylfeatures::GameAutoSaveSession observer, std::uint64_t generation,
        std::string_view rom, std::string_view lineage, std::uint32_t counter, std::uint64_t firstFrame);

    // The next guarded batch from `snapshot`. Errors of the planner and of the drain pass on; a drain
    // step that fails leaves the drain as it was.
    prylruntime::GuardedInputBatch next(const prylruntime::ReservedEmulatorSnapshot& snapshot);

private:
    prylfeatures::GameSaveRecoveryPlanner m_planner;
    std::vector<prylcore::RAMExpectation> m_guards; // of the last input step the planner returned
    std::optional<RegionalCompletionDrain> m_completionDrain;
};

} // namespace prylsavecoordinator
