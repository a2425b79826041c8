#pragma once

#include <cstdint>
#include <optional>

namespace quorhost {

// What the display last submitted: a frame is submitted again only after the surface was invalidated.
struct FrameSubmissionPolicy {
    std::optional<std::uint64_t> generation;
    std::optional<std::uint64_t> sequence;
    bool surfaceInvalid = true;

    bool alreadySubmitted(std::uint64_t frameGeneration, std::uint64_t frameSequence) const
    {
        return !surfaceInvalid && generation == frameGeneration && sequence == frameSequence;
    }
    void submitted(std::uint64_t frameGeneration, std::uint64_t frameSequence)
    {
        generation = frameGeneration;
        sequence = frameSequence;
        surfaceInvalid = false;
    }
};

} // namespace quorhost
