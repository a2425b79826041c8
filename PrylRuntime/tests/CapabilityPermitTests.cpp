/*
 * Checks the rules shared by three permits: a lease with an upper limit, a scope that runs steps
 * only while the permit is active, revocation, and a binding to one load, ROM and request. Typed
 * tests run the same body for each permit type and take its limits and errors from Promise. Expiry
 * is tested on LeasedPermit with a manual clock, while revocation uses real threads. Arming is
 * tested separately, for the two permits that offer it.
 */
#include "PrylRuntime/session/BattleAdminPermit.hpp"
#include "PrylRuntime/session/CheatExecutionPermit.hpp"
#include "PrylRuntime/session/NextWildEncounterPermit.hpp"

#include "ManualClock.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using namespace prylruntime;
using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;
using sessiontest::ManualClock;

const std::string romID(40, 'a');
const std::string digest(64, 'd');
constexpr std::uint64_t generation = 7;

// What each permit promises its holder, stated apart from its implementation.
template <typename Permit> struct Promise;
// An expired cheat permit reports permitRevoked too, so inactive() covers both expiry and
// revocation. There is no alreadyArmed() because this permit cannot be armed.
template <> struct Promise<CheatExecutionPermit> {
    static constexpr Seconds overlong = 20s;
    static constexpr Seconds cap = 15s;
    static CheatCodeError inactive() { return CheatCodeError(CheatCodeError::Case::permitRevoked); }
    static CheatCodeError invalidOwner() { return CheatCodeError(CheatCodeError::Case::invalidOwner); }
};
// Here the single inactive error is permitExpired, which is also what a revoked permit reports.
template <> struct Promise<BattleAdminPermit> {
    static constexpr Seconds overlong = 600s;
    static constexpr Seconds cap = 300s;
    static BattleAdminError inactive() { return BattleAdminError(BattleAdminError::Case::permitExpired); }
    static BattleAdminError invalidOwner() { return BattleAdminError(BattleAdminError::Case::invalidOwner); }
    static BattleAdminError alreadyArmed() { return BattleAdminError(BattleAdminError::Case::alreadyArmed); }
};
template <> struct Promise<NextWildEncounterPermit> {
    static constexpr Seconds overlong = 600s;
    static constexpr Seconds cap = 300s;
    static NextWildEncounterError inactive()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::permitExpired);
    }
    static NextWildEncounterError invalidOwner()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::invalidOwner);
    }
    static NextWildEncounterError alreadyArmed()
    {
        return NextWildEncounterError(NextWildEncounterError::Case::alreadyArmed);
    }
};

// The error type is deduced from inactive(), so a new permit needs only its Promise specialization
// to work with refusal.
template <typename Permit> using ErrorOf = decltype(Promise<Permit>::inactive());

// Returns the permit's own error if the action throws it, or nothing if the action completes.
// Other exception types pass through and fail the test.
template <typename Permit> std::optional<ErrorOf<Permit>> refusal(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ErrorOf<Permit>& error) {
        return error;
    }
    return std::nullopt;
}

template <typename Permit> class LeasedPermits : public ::testing::Test {
};
using AllPermits = ::testing::Types<CheatExecutionPermit, BattleAdminPermit, NextWildEncounterPermit>;
TYPED_TEST_SUITE(LeasedPermits, AllPermits);

// The permit's lease logic on the test's own clock.
template <typename Permit> using ClockedLike = LeasedPermit<typename Permit::Lease, ManualClock>;

TYPED_TEST(LeasedPermits, capTheirLeaseAndTakeANegativeOneAsOver)
{
    using Expected = Promise<TypeParam>;
    struct Row {
        Seconds validFor;
        Seconds lease;
    };
    // An overlong lease is cut to the cap, 2.5 s is kept as it is, and -4 s becomes a lease of
    // zero, which is over from the start and so never runs the step.
    for (const Row& row :
        { Row { Expected::overlong, Expected::cap }, Row { 2.5s, 2.5s }, Row { -4s, 0s } }) {
        ClockedLike<TypeParam> permit(generation, romID, digest, row.validFor);
        // The exact comparison relies on the manual clock standing still between issuing the
        // permit and reading the time.
        EXPECT_EQ(Seconds(permit.deadline() - ManualClock::now()), row.lease) << row.validFor.count() << " s";
        bool ran = false;
        auto refused = refusal<TypeParam>([&] { permit.whileActive([&] { ran = true; }); });
        EXPECT_EQ(ran, row.lease > 0s) << row.validFor.count() << " s";
        EXPECT_EQ(refused, ran ? std::nullopt : std::optional(Expected::inactive()));
    }
    const auto issued = std::chrono::steady_clock::now();
    TypeParam onTheSystemClock(generation, romID, digest, Expected::overlong);
    // The permit reads its clock at some point between the two readings here, so its deadline must
    // lie between each of them plus the cap.
    EXPECT_GE(Seconds(onTheSystemClock.deadline() - issued), Expected::cap);
    EXPECT_LE(onTheSystemClock.deadline(), std::chrono::steady_clock::now() + Expected::cap);
}

TYPED_TEST(LeasedPermits, refuseOnceTheirDeadlineHasPassedWithoutARevoke)
{
    ClockedLike<TypeParam> permit(generation, romID, digest, 40ms);
    ManualClock::advance(39ms);
    EXPECT_EQ(permit.whileActive([] { return 3; }), 3);
    // At 39 ms the step still runs and its result is passed back; at exactly 40 ms the permit is
    // already over, so the deadline itself is excluded.
    ManualClock::advance(1ms);
    bool ran = false;
    EXPECT_EQ(
        refusal<TypeParam>([&] { permit.whileActive([&] { ran = true; }); }), Promise<TypeParam>::inactive());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(permit.isActive());
}

TYPED_TEST(LeasedPermits, revokeReturnsOnlyAfterTheRunningStep)
{
    // The cheat permit cuts these 60 s to 15 s, so the steps below have to finish within that time
    // for revocation, not expiry, to be what ends the lease.
    TypeParam permit(generation, romID, digest, 60s);
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> stepFinished { false };
    std::thread step([&, released = release.get_future()] {
        permit.whileActive([&] {
            entered.set_value();
            released.wait();
            stepFinished = true;
        });
    });
    // Waits until the step is inside whileActive; otherwise revoke could win the race and the step
    // would be refused.
    entered.get_future().wait();

    std::atomic<bool> finishedBeforeRevokeReturned { false };
    auto revoked = std::async(std::launch::async, [&] {
        permit.revoke();
        // Read directly after revoke returns: a revoke that did not wait would record false here.
        finishedBeforeRevokeReturned = stepFinished.load();
    });
    // revoke has to turn the permit inactive before it waits, so that no new step starts while the
    // running one finishes.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !permit.isActive(); })) << "inactive at once";
    EXPECT_EQ(revoked.wait_for(30ms), std::future_status::timeout) << "yet waiting for the step";
    // The step must be released before revoked.get(), because revoke is waiting for the step and
    // the two would otherwise block forever.
    release.set_value();
    revoked.get();
    step.join();
    EXPECT_TRUE(finishedBeforeRevokeReturned);
    EXPECT_EQ(refusal<TypeParam>([&] { permit.whileActive([] {}); }), Promise<TypeParam>::inactive());
}

TYPED_TEST(LeasedPermits, acceptOnlyTheCartridgeLoadAndRequestTheyWereIssuedFor)
{
    TypeParam permit(generation, romID, digest, 60s);
    EXPECT_NO_THROW(permit.requireBinding(generation, romID, digest));
    struct Row {
        const char* name;
        std::uint64_t generation;
        std::string romID;
        std::string digest;
    };
    // Each row changes one of the three bound values and keeps the other two, so a check that
    // skipped one of them would let its row through.
    for (const Row& row : { Row { "a reload", generation + 1, romID, digest },
             Row { "another ROM", generation, std::string(40, 'b'), digest },
             Row { "another request", generation, romID, std::string(64, 'e') } }) {
        EXPECT_EQ(refusal<TypeParam>([&] { permit.requireBinding(row.generation, row.romID, row.digest); }),
            Promise<TypeParam>::invalidOwner())
            << row.name;
    }
}

// Satisfied when arm can be called with an empty action, which makes the presence of arm a
// compile-time question.
template <typename Permit>
concept Armable = requires(Permit& permit)
{
    permit.arm([] {});
};
static_assert(!Armable<CheatExecutionPermit>, "a cheat permit scopes steps but never arms a control");
static_assert(Armable<BattleAdminPermit> && Armable<NextWildEncounterPermit>);

// A separate suite is needed because a typed test body that calls arm would not compile for the
// cheat permit.
template <typename Permit> class ArmablePermits : public ::testing::Test {
};
using ControlPermits = ::testing::Types<BattleAdminPermit, NextWildEncounterPermit>;
TYPED_TEST_SUITE(ArmablePermits, ControlPermits);

TYPED_TEST(ArmablePermits, armOnceAfterASuccessAndNeverWhenInactive)
{
    using Expected = Promise<TypeParam>;
    TypeParam permit(generation, romID, digest, 60s);
    // The action's exception leaves arm unchanged and does not use up the single arming, so the
    // next call succeeds and returns the action's result.
    EXPECT_THROW(
        permit.arm([]() -> void { throw std::runtime_error("native refusal"); }), std::runtime_error);
    EXPECT_EQ(permit.arm([] { return 5; }), 5) << "a failed arming does not count";
    int runs = 0;
    EXPECT_EQ(refusal<TypeParam>([&] { permit.arm([&] { ++runs; }); }), Expected::alreadyArmed());
    EXPECT_EQ(runs, 0);
    EXPECT_NO_THROW(permit.whileActive([] {})) << "the armed control's frames still run in its scope";
    permit.revoke();
    // The permit was armed and is now revoked, and it reports inactive rather than alreadyArmed,
    // so inactivity takes precedence.
    EXPECT_EQ(refusal<TypeParam>([&] { permit.arm([&] { ++runs; }); }), Expected::inactive());

    TypeParam expired(generation, romID, digest, -1s);
    EXPECT_EQ(refusal<TypeParam>([&] { expired.arm([&] { ++runs; }); }), Expected::inactive());
    // Still zero after three refusals: a refused arm never starts its action.
    EXPECT_EQ(runs, 0);
}

} // namespace
