/*
 * Checks a scripted input step once, at construction, so that a batch which exists already keeps
 * its frame and guard limits. The constructor takes over its arguments, tests the frame budget
 * first and the memory guards second, and throws for the first that fails.
 */
#include "PrylRuntime/session/GuardedInputBatch.hpp"

#include "PrylRuntime/session/InputReservationError.hpp"

#include <algorithm>

namespace prylruntime {

namespace {

bool guardsAreValid(const std::vector<prylcore::RAMExpectation>& expectations)
{
    if (expectations.empty() || expectations.size() > GuardedInputBatch::maximumExpectations)
        return false;
    std::vector<const prylcore::RAMExpectation*> sorted;
    for (const auto& expectation : expectations)
        sorted.push_back(&expectation);
    // Sorting pointers leaves the caller's order untouched and means each guard need only be
    // compared with the one before it.
    std::sort(
        sorted.begin(), sorted.end(), [](auto* lhs, auto* rhs) { return lhs->address() < rhs->address(); });
    std::uint64_t totalBytes = 0;
    std::uint64_t previousEnd = 0;
    for (const auto* expectation : sorted) {
        totalBytes += expectation->bytes().size();
        // Touching guards pass, overlapping ones fail: after 4 bytes at 100 the end is 104, so a
        // guard at 104 is accepted and one at 102 refused.
        if (totalBytes > GuardedInputBatch::maximumGuardBytes || expectation->address() < previousEnd)
            return false;
        previousEnd = std::uint64_t { expectation->address() } + expectation->bytes().size();
    }
    return true;
}

} // namespace

GuardedInputBatch::GuardedInputBatch(std::uint64_t expectedFrameSequence,
    std::vector<prylcore::RAMExpectation> expectations, prylcore::KeyScript script)
    : m_expectedFrameSequence(expectedFrameSequence)
    , m_expectations(std::move(expectations))
    , m_script(std::move(script))
{
    if (m_expectedFrameSequence == 0 || m_script.totalFrames() > maximumFrames)
        throw InputReservationError(InputReservationError::Case::invalidFrameBudget);
    if (!guardsAreValid(m_expectations))
        throw InputReservationError(InputReservationError::Case::invalidGuards);
}

} // namespace prylruntime
