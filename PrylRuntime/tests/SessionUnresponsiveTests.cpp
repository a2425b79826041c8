#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"

#include "VeskCore/tests/cartridge/CartridgeImage.hpp"
#include "VeskCore/tests/cartridge/SpinningCartridge.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <ctime>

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
        const auto running = session->gameCodeRunningSeconds();
        return running && *running > 1.0;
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

// Stops this whole process for `seconds` from a helper process of its own, then lets it go on; returns once
// it goes on again. False when the helper could not be made.
bool stopThisProcessFor(std::chrono::seconds seconds)
{
    int resumed[2];
    if (pipe(resumed) != 0)
        return false;
    const pid_t helper = fork();
    if (helper < 0)
        return false;
    if (helper == 0) {
        // Only calls that are safe in a child of a process with threads.
        const pid_t stopped = getppid();
        kill(stopped, SIGSTOP);
        timespec pause { seconds.count(), 0 };
        while (nanosleep(&pause, &pause) != 0) { }
        kill(stopped, SIGCONT);
        const char done = 1;
        [[maybe_unused]] const auto written = write(resumed[1], &done, 1);
        _exit(0);
    }
    char done = 0;
    while (read(resumed[0], &done, 1) < 0) { }
    close(resumed[0]);
    close(resumed[1]);
    int status = 0;
    waitpid(helper, &status, 0);
    return done == 1;
}

// Plays the spinning cartridge until its frame has taken a second of processor time, stops the process for
// 8 s and lets it go on, then checks that the watch did not count the stop and that it still finds the game
// stuck; the exit status tells which step failed (0: none).
int stopAndResumeAStuckGame()
{
    const auto session = std::make_shared<EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    testsupport::runTask(session->load(prylcore::CartridgeImage(
        veskcore::testcartridge::readImage(veskcore::spinningcartridge::imagePath))));
    testsupport::runTask(session->resume());
    const bool stuck = testsupport::waitUntil(
        [&] {
            const auto running = session->gameCodeRunningSeconds();
            return running && *running > 1.0;
        },
        std::chrono::seconds(90));
    if (!stuck || session->abandonIfUnresponsive())
        return 1;
    const auto stoppedAt = std::chrono::steady_clock::now();
    if (!stopThisProcessFor(std::chrono::seconds(8)))
        return 2;
    // The wall clock counted the stop; the game's own time did not.
    if (std::chrono::steady_clock::now() - stoppedAt < std::chrono::seconds(8))
        return 3;
    if (session->abandonIfUnresponsive())
        return 4;
    const bool found
        = testsupport::waitUntil([&] { return session->abandonIfUnresponsive(); }, std::chrono::seconds(120));
    if (!found)
        return 5;
    try {
        testsupport::runTask(session->cartridgeIdentity());
        return 6;
    } catch (const EmulatorError& error) {
        if (error != EmulatorError(EmulatorError::Case::stopped))
            return 7;
    }
    return 0;
}

// The thread stuck in the emulator spins on until its process ends, so each case runs in a child of its own.
TEST(SessionUnresponsiveGame, anAbandonedSessionAnswersAtOnceAndItsThreadEndsWithTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(prylruntime::heldthreads::endProcess(abandonAStuckGame()), testing::ExitedWithCode(0), "");
}

TEST(SessionUnresponsiveGame, aStoppedAndResumedProcessIsNotTakenForAStuckGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        prylruntime::heldthreads::endProcess(stopAndResumeAStuckGame()), testing::ExitedWithCode(0), "");
}

} // namespace
