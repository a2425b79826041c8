#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/KeyScript.hpp"

#include <cstdint>
#include <vector>

namespace prylruntime {

// One step of scripted input under a reservation: the frame it starts from, the bytes that must still be
// in memory, and a short key script.
class GuardedInputBatch {
public:
    static constexpr std::uint32_t maximumFrames = 30;
    static constexpr std::size_t maximumExpectations = 32;
    static constexpr std::size_t maximumGuardBytes = 4096;

    // Throws InputReservationError (invalidFrameBudget, invalidGuards).
    GuardedInputBatch(std::uint64_t expectedFrameSequence, std::vector<prylcore::RAMExpectation> expectations,
        prylcore::KeyScript script);

    std::uint64_t expectedFrameSequence() const { return m_expectedFrameSequence; }
    const std::vector<prylcore::RAMExpectation>& expectations() const { return m_expectations; }
    const prylcore::KeyScript& script() const { return m_script; }
    bool operator==(const GuardedInputBatch&) const = default;

private:
    std::uint64_t m_expectedFrameSequence;
    std::vector<prylcore::RAMExpectation> m_expectations;
    prylcore::KeyScript m_script;
};

} // namespace prylruntime
