/*
 * Checks the ports as they come before a host replaces them: capturing the battery is refused and
 * waiting really pauses, each task being run to its end by runTask.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace prylsavecoordinator {
namespace {

TEST(ControlledGameplayPortsTest, TheDefaultBatteryCaptureRefusesAsUnproven)
{
    ControlledGameplayPorts ports;
    auto reservation = std::make_shared<prylruntime::EmulatorInputReservation>(1, "rom");
    try {
        testsupport::runTask(ports.captureBattery(reservation));
        FAIL() << "The default capture returned a candidate.";
    } catch (const ControlledGameplayError& error) {
        EXPECT_EQ(error.errorCase(), ControlledGameplayError::Case::unprovenBattery);
    }
}

TEST(ControlledGameplayPortsTest, TheDefaultWaitPausesAtLeastItsInterval)
{
    ControlledGameplayPorts ports;
    // The steady clock never runs backwards, so a change of the system time cannot shorten the
    // measured pause.
    auto start = std::chrono::steady_clock::now();
    testsupport::runTask(ports.wait());
    EXPECT_GE(std::chrono::steady_clock::now() - start, ControlledGameplayPorts::defaultPause);
}

} // namespace
} // namespace prylsavecoordinator
