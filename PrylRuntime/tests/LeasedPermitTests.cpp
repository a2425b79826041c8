/*
 * Exercises a permit that lets work run until its lease runs out or it is revoked. arm and
 * whileActive both run a caller's step under the permit, but arm may succeed only once. A manual
 * clock takes the place of real time, and the traits supply the longest lease and the exceptions
 * thrown on refusal.
 */
#include "PrylRuntime/session/LeasedPermit.hpp"

#include "ManualClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct PermitError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct FifteenSecondTraits {
    static constexpr std::chrono::seconds maximumLifetime { 15 };
    static PermitError inactive() { return PermitError("inactive"); }
    static PermitError alreadyArmed() { return PermitError("armed"); }
};

using Permit = prylruntime::LeasedPermit<FifteenSecondTraits, sessiontest::ManualClock>;

// Returns the message of the PermitError, or an empty string when the action went through. Other
// exceptions escape to the caller.
std::string refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const PermitError& error) {
        return error.what();
    }
    return "";
}

TEST(LeasedPermit, clampsItsLeaseToTheCap)
{
    struct Row {
        std::chrono::duration<double> validFor;
        std::chrono::duration<double> lease;
    };
    // 20 seconds are cut to the cap of 15, 2.5 stay as they are, and -4 become 0. A lease of zero
    // puts the deadline at the current time, which already counts as inactive. The exact
    // comparison needs a clock that stands still between the two reads.
    for (const auto& row : { Row { 20s, 15s }, Row { 2.5s, 2.5s }, Row { -4s, 0s } }) {
        Permit permit(1, "rom", "digest", row.validFor);
        EXPECT_EQ(std::chrono::duration<double>(permit.deadline() - Permit::Clock::now()), row.lease);
        EXPECT_EQ(permit.isActive(), row.lease > 0s);
    }
    Permit expired(1, "rom", "digest", -1s);
    EXPECT_EQ(refusal([&] { expired.whileActive([] {}); }), "inactive");
}

TEST(LeasedPermit, armsOnceAndNeverAfterRevocation)
{
    Permit permit(1, "rom", "digest", 10s);
    EXPECT_EQ(permit.arm([] { return 7; }), 7);
    EXPECT_EQ(refusal([&] { permit.arm([] {}); }), "armed");
    // Being armed does not use up the permit; steps may still run until it is revoked.
    EXPECT_NO_THROW(permit.whileActive([] {}));
    permit.revoke();
    EXPECT_EQ(refusal([&] { permit.whileActive([] {}); }), "inactive");
    EXPECT_FALSE(permit.isActive());

    Permit failing(1, "rom", "digest", 10s);
    EXPECT_THROW(failing.arm([]() -> void { throw std::logic_error("native refusal"); }), std::logic_error);
    EXPECT_NO_THROW(failing.arm([] {})) << "a failed arming does not count";
}

TEST(LeasedPermit, revocationWaitsForTheStepInProgress)
{
    Permit permit(1, "rom", "digest", 10s);
    std::atomic<bool> inside { false };
    std::atomic<bool> finished { false };
    std::thread step([&] {
        permit.whileActive([&] {
            inside = true;
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
    });
    // Waits until the step is running, because a revoke that came first would make whileActive
    // throw on the other thread and end the process.
    while (!inside)
        std::this_thread::yield();
    permit.revoke();
    EXPECT_TRUE(finished);
    step.join();
}

} // namespace
