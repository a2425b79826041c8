/*
 * Waits on idle frames until a running game may be saved, then passes every call on to an autosave
 * driver. While waiting, step reads the idle state, compares it with the first one it saw and
 * feeds the observer, answering with a single frame without keys. When the observer's sample is
 * ready, step builds the driver and drive takes over for good. m_expected holds the one frame
 * number the next call may bring, and an exception in step ends the planner's use.
 */
#include "PrylFeatures/savedrivers/GameSaveRecoveryPlanner.hpp"

#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"

#include <limits>

namespace prylfeatures {
namespace {

// The idle state a recovery save may start from must not move while the planner waits.
bool sameIdleWorld(const GameAutoSaveObservation& now, const GameAutoSaveObservation& first)
{
    // The frame number in the sample is left out, as it differs from one waiting frame to the
    // next.
    return now.party == first.party && now.block1 == first.block1 && now.block2 == first.block2
        && now.map == first.map && now.sample.saveCounter == first.sample.saveCounter;
}

} // namespace

GameSaveRecoveryPlanner::GameSaveRecoveryPlanner(GameAutoSaveSession observer, std::uint64_t generation,
    std::string_view romSHA1, std::string_view lineage, std::uint32_t saveCounter, std::uint64_t firstFrame,
    std::optional<GameAcknowledgedSave> acknowledgedSave)
    : m_observer(std::move(observer))
    , m_identity { generation, std::string(romSHA1), std::string(lineage) }
    , m_expected(firstFrame)
    , m_expectedSaveCounter(saveCounter)
    , m_acknowledgedSave(std::move(acknowledgedSave))
{
    // The ROM is compared through m_observer because the parameter has already been moved from
    // when the body runs.
    require(generation != 0 && firstFrame != 0 && romSHA1 == m_observer.romSHA1(), DriverCase::wrongIdentity);
    m_observer.reset();
}

FireRedAutoSaveAction GameSaveRecoveryPlanner::next(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(!m_failed, DriverCase::retired);
    try {
        return step(memory, generation, romSHA1, frameSequence);
    } catch (...) {
        // The caller gets the original error now; later calls get the retired case.
        m_failed = true;
        throw;
    }
}

FireRedAutoSaveAction GameSaveRecoveryPlanner::step(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    require(generation == m_identity.generation && romSHA1 == m_identity.romSHA1, DriverCase::wrongIdentity);
    require(frameSequence == m_expected, DriverCase::staleBoundary);
    if (m_driver)
        return drive(memory, generation, romSHA1, frameSequence);

    auto observation = m_observer.recoveryIdle(memory, m_identity, frameSequence, m_acknowledgedSave);
    // Checked on each waiting frame, so a save counter that moves away from the caller's value
    // ends the wait with an error.
    require(observation.sample.saveCounter == m_expectedSaveCounter, DriverCase::unsafeWorld);
    if (!m_first) {
        m_first = observation;
        m_saveCounter = observation.sample.saveCounter;
    } else {
        require(sameIdleWorld(observation, *m_first), DriverCase::unsafeWorld);
    }
    const prylcore::NativeMemoryCapture capture { generation, frameSequence, 0, memory, false };
    // The time in seconds is derived from the frame number at 60 frames a second, so frame 120
    // gives 2.0 and no clock is involved.
    const auto sample = m_observer.observe(
        capture, true, static_cast<double>(frameSequence) / 60.0, false, m_acknowledgedSave);
    if (!sample || !sample->readyToSave()) {
        // Without this check the addition below would wrap to 0 at the largest frame number.
        require(frameSequence != std::numeric_limits<std::uint64_t>::max(), DriverCase::deadline);
        prylcore::KeyScript idle({ prylcore::KeyScriptStep(prylcore::GBAKeys {}, 1) }, 1);
        m_expected = frameSequence + 1;
        return FireRedAutoSaveInput { frameSequence, observation.ramExpectations, std::move(idle) };
    }
    // The world is read again from the same snapshot, and the driver starts from that reading. It
    // is asked on this same frame, so the frame that became ready isn't lost.
    const auto ready
        = m_observer.revalidateReserved(memory, generation, romSHA1, frameSequence, m_acknowledgedSave);
    require(ready.has_value(), DriverCase::unsafeWorld);
    m_driver.emplace(*ready, frameSequence);
    return drive(memory, generation, romSHA1, frameSequence);
}

FireRedAutoSaveAction GameSaveRecoveryPlanner::drive(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::string_view romSHA1, std::uint64_t frameSequence)
{
    auto action = m_driver->next(memory, generation, romSHA1, frameSequence);
    // The next call is due when the whole script has run: 12 frames handed out at frame 500 make
    // 512 the expected frame. Any other action leaves m_expected as it is.
    if (const auto* input = std::get_if<FireRedAutoSaveInput>(&action))
        m_expected = frameSequence + input->script.totalFrames();
    return action;
}

} // namespace prylfeatures
