#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"
#include "PrylRuntime/session/SessionClock.hpp"

#include "VeskCore/tests/cartridge/CartridgeImage.hpp"
#include "VeskCore/tests/cartridge/SpinningCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace {

using prylruntime::EmulatorError;
using prylruntime::EmulatorSession;

// Plays the spinning cartridge until its frame has run for a second, abandons the session and checks that it
// answered everything at once; the exit status tells which step failed (0: none).
int abandonAStuckGame()
{
    auto session = std::make_unique<EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    testsupport::runTask(session->load(prylcore::CartridgeImage(
        veskcore::testcartridge::readImage(veskcore::spinningcartridge::imagePath))));
    testsupport::runTask(session->resume());
    const bool stuck = testsupport::waitUntil([&] {
        const auto since = session->frameRunningSince();
        return since && prylruntime::systemUptime() - *since > 1.0;
    });
    if (!stuck)
        return 1;
    auto waiting = session->cartridgeIdentity();
    session->abandon();
    try {
        testsupport::runTask(std::move(waiting));
        return 2;
    } catch (const EmulatorError& error) {
        if (error != EmulatorError(EmulatorError::Case::stopped))
            return 3;
    }
    try {
        testsupport::runTask(session->pause());
        return 4;
    } catch (const EmulatorError&) {
    }
    testsupport::runTask(session->stop());
    session.reset();
    return 0;
}

// The thread stuck in the emulator spins on until its process ends, so the case runs in a child of its own.
TEST(SessionUnresponsiveGame, anAbandonedSessionAnswersAtOnceAndItsThreadEndsWithTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prylruntime::heldthreads::endProcess(abandonAStuckGame()), testing::ExitedWithCode(0), "");
}

} // namespace
