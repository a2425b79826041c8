/*
 * Exercises how the recovery coordinator admits, checks and ends one operation at a time, with its
 * ports answered in memory. A probe opens the operation frame: each run takes a request budget and
 * optionally a settlement, then hands its epoch to a test body that checks it or sends with it.
 * The port closures and the tests share one World, which records the calls and whose hooks can
 * re-enter the coordinator while a request is still being answered. The tests then compare the
 * error, state, epoch and permit left once the frame has ended.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryCoordinator.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylTrade/tests/LedgerFixtures.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prylsavecoordinator::recoverycoordinatortests {
namespace {

using Case = TradeRecoveryError::Case;
using State = TradeRecoveryCoordinator::State;
using pryltrade::ServiceLedgerTradeAction;
using pryltrade::ServiceLedgerTradeReply;

const SaveReconciliationAccount ash { 5, "ash_k", "https://ledger.example", "/" };
// The token is drawn afresh in each process, so tests compare with this constant and get a
// different cartridge by changing a copy of it.
const SaveReconciliationSelection cartridge { QUuid::createUuid(), std::string(40, 'a'), 7 };

// What the ports saw and what they answer; `duringTrade` and `duringIdentity` run inside the wait.
struct World {
    // Holds "trade" and "reset" in the order they happen. Account and identity reads are counted
    // apart, so they don't disturb comparisons of this list or its length.
    std::vector<std::string> calls;
    std::optional<SaveReconciliationAccount> account = ash;
    SaveReconciliationSelection running = cartridge;
    std::function<void()> duringTrade = [] {};
    std::function<void()> duringIdentity = [] {};
    // The failure is thrown after the call is recorded and the hook has run, so a failed request
    // still counts as one that reached the ledger.
    bool tradeFails = false;
    int accountReads = 0;
    int identityReads = 0;
    // Whether the watched permit was still valid at each reset of the ledger connection.
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> watched;
    std::vector<bool> permitActiveAtReset;
};

// Shared ownership lets a test ask whether the permit is still active after the coordinator has
// let go of it.
std::shared_ptr<prylruntime::AuthoritativeRestorePermit> permit()
{
    const std::string rom = prylruntime::GameSaveProfile::fireRed10().romSHA1();
    return std::make_shared<prylruntime::AuthoritativeRestorePermit>(
        prylruntime::AuthoritativeSaveContext("acct-1", "red", std::string(32, 'c'), 4, rom, "fire-red-1.0",
            std::string(64, 'e'), "0a0b0c0d", 9),
        3, prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade());
}

// The coordinator with its operation frame and guarded routines opened to the tests.
class Probe : public TradeRecoveryCoordinator {
public:
    // `ports` has to be static because it runs before the base class exists. Its closures keep a
    // reference to `world`, which must therefore outlive the probe.
    Probe(const std::filesystem::path& root, World& world)
        : TradeRecoveryCoordinator(std::make_shared<pryltradestorage::TradeJournal>(root.string()),
            TradeJournalLeftovers(root.string(), (root / "aside").string()), ports(world))
    {
    }

    using TradeRecoveryCoordinator::check;
    using TradeRecoveryCoordinator::Settlement;

    // One operation of `calls` ledger requests that runs `body` with its epoch.
    template <typename T>
    T run(int calls, std::function<QCoro::Task<T>(std::uint64_t)> body,
        std::optional<Settlement> settlement = std::nullopt, std::stop_token cancellation = {})
    {
        // Drives the operation to its end before returning, so a caller can read state, epoch and
        // budget on the next line or catch what the body threw.
        return testsupport::runTask(operate(calls, cancellation, std::move(settlement), std::move(body)));
    }
    QCoro::Task<ServiceLedgerTradeReply> sendWork(std::uint64_t epoch)
    {
        return send({ ServiceLedgerTradeAction::Work {} }, epoch);
    }
    QCoro::Task<void> owner(std::uint64_t epoch) { return checkSettlementOwner(epoch); }
    // Places a permit directly in the coordinator, so the tests of its release need no ledger
    // exchange to obtain one.
    void hold(std::shared_ptr<prylruntime::AuthoritativeRestorePermit> held) { m_permit = std::move(held); }
    bool settling() const { return m_settlement.has_value(); }

private:
    static TradeRecoveryPorts ports(World& world)
    {
        TradeRecoveryPorts made;
        // The closure is itself a coroutine and reads `world` through its own capture, so it must
        // stay alive while the task runs. Nothing in it suspends, so the hook runs while the
        // coordinator is waiting for the answer.
        made.trade = [&world](ServiceLedgerTradeAction) -> QCoro::Task<ServiceLedgerTradeReply> {
            world.calls.push_back("trade");
            world.duringTrade();
            if (world.tradeFails)
                throw std::runtime_error("ledger unreachable");
            // The reply names the constant `ash`, not `world.account`, so changing the account in
            // a test does not change who the ledger answers for.
            co_return ServiceLedgerTradeReply { "acct", ash.playerID, ash.credentialRevision,
                ServiceLedgerTradeReply::Work { std::nullopt } };
        };
        made.identity = [&world]() -> QCoro::Task<SaveReconciliationSelection> {
            ++world.identityReads;
            world.duringIdentity();
            // Copied after the hook, so a cartridge swapped by `duringIdentity` is already seen by
            // this read.
            co_return SaveReconciliationSelection(world.running);
        };
        made.resetTransports = [&world] {
            world.calls.push_back("reset");
            // Sampled at the moment of the reset: once retiring is over the permit is inactive
            // either way, and the order of the two steps could no longer be told.
            if (world.watched)
                world.permitActiveAtReset.push_back(world.watched->isActive());
        };
        made.currentAccount = [&world] {
            ++world.accountReads;
            return world.account;
        };
        return made;
    }
};

class TradeRecoveryCoordinatorTest : public testsupport::TemporaryFolderTest {
protected:
    // Built from the constants and not from `world`, so a test makes the settlement's owner differ
    // just by changing `world.account` or `world.running`.
    Probe::Settlement settlement() const { return { pryltrade::ledgerfixtures::request(), cartridge, ash }; }
    // The error the operation ended with, or nothing when it succeeded.
    std::optional<TradeRecoveryError> failure(const std::function<void()>& operation)
    {
        // Catches the coordinator's own error type alone; any other exception passes through to
        // the caller instead of being taken for a refusal.
        try {
            operation();
            return std::nullopt;
        } catch (const TradeRecoveryError& error) {
            return error;
        }
    }

    // Must stay declared before `coordinator`: members are built in this order and destroyed in
    // reverse, and the coordinator's ports refer to `world` throughout.
    World world;
    Probe coordinator { folder(), world };
};

QCoro::Task<void> nothing(std::uint64_t)
{
    co_return;
}

TEST_F(TradeRecoveryCoordinatorTest, ANewCoordinatorIsIdleWithNothingTaken)
{
    EXPECT_EQ(coordinator.state(), State::idle);
    // Both retiring and starting an operation move the epoch on by one, so the first operation of
    // a new coordinator runs as epoch 1.
    EXPECT_EQ(coordinator.epoch(), 0u);
    EXPECT_FALSE(coordinator.occupied());
    EXPECT_FALSE(coordinator.holdsPermit());
    EXPECT_FALSE(coordinator.settling());
    EXPECT_EQ(coordinator.callsRemaining(), 0);
}

TEST_F(TradeRecoveryCoordinatorTest, RetiringRevokesThePermitBeforeTheLedgerIsDropped)
{
    std::vector<State> seen;
    coordinator.setOnChange([&](State state) { seen.push_back(state); });
    const auto held = permit();
    world.watched = held;
    coordinator.hold(held);
    coordinator.retire();
    // Compared before the second retire, because `watched` stays set and another reset would
    // append another sample.
    EXPECT_EQ(world.permitActiveAtReset, std::vector<bool> { false });
    EXPECT_FALSE(held->isActive());
    EXPECT_FALSE(coordinator.holdsPermit());
    // Retiring with no permit and no operation is not skipped: it resets the connection again,
    // takes another epoch and reports idle a second time.
    coordinator.retire();
    EXPECT_EQ(world.calls, (std::vector<std::string> { "reset", "reset" }));
    EXPECT_EQ(coordinator.epoch(), 2u);
    EXPECT_EQ(seen, (std::vector<State> { State::idle, State::idle }));
}

TEST_F(TradeRecoveryCoordinatorTest, CheckRefusesAStaleOrCancelledOperationAndAnotherSettlementAccount)
{
    struct Row {
        const char* name;
        bool settling;
        std::optional<SaveReconciliationAccount> account;
        bool cancelled;
        bool stale;
        bool passes;
    };
    auto renewed = ash;
    // The player stays the same and just the revision moves, so the row fails unless the check
    // compares the credential as well as the identity.
    renewed.credentialRevision += 1;
    const Row rows[] = {
        { "current, no settlement", false, std::nullopt, false, false, true },
        { "stale epoch", false, ash, false, true, false },
        { "cancelled", false, ash, true, false, false },
        { "settlement, same account", true, ash, false, false, true },
        { "settlement, no account", true, std::nullopt, false, false, false },
        { "settlement, renewed credential", true, renewed, false, false, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A refused row ends held, so retiring brings the next one back to idle. It also uses up
        // an epoch: the first row retires to 1 and runs as 2, the second retires to 3 and runs as
        // 4.
        coordinator.retire();
        world.account = row.account;
        world.accountReads = 0;
        std::stop_source stop;
        if (row.cancelled)
            stop.request_stop();
        const auto error = failure([&] {
            coordinator.run<void>(
                1,
                [&](std::uint64_t epoch) -> QCoro::Task<void> {
                    // In the stale row the operation runs as epoch 4 and checks 3, the epoch left
                    // by the retire just before it.
                    coordinator.check(row.stale ? epoch - 1 : epoch);
                    co_return;
                },
                row.settling ? std::optional(settlement()) : std::nullopt, stop.get_token());
        });
        EXPECT_EQ(error, row.passes ? std::nullopt : std::optional(TradeRecoveryError(Case::retired)));
        // A check reads the account once, and just under a settlement. Rows without one pass or
        // fail regardless of the account they list.
        EXPECT_EQ(world.accountReads, row.settling ? 1 : 0);
        // The stale row ends held too: the operation itself is still the current one, and just the
        // number given to `check` is old.
        EXPECT_EQ(coordinator.state(), row.passes ? State::idle : State::held);
        EXPECT_FALSE(coordinator.occupied());
        EXPECT_FALSE(coordinator.settling());
    }
}

TEST_F(TradeRecoveryCoordinatorTest, TheSettlementOwnerIsTheCartridgeTheSettlementStartedOn)
{
    // Without a settlement there is no owner to compare, so the check passes without asking for
    // the running cartridge.
    coordinator.run<void>(1, [&](std::uint64_t epoch) { return coordinator.owner(epoch); });
    EXPECT_EQ(world.identityReads, 0);

    coordinator.run<void>(
        1, [&](std::uint64_t epoch) { return coordinator.owner(epoch); }, settlement());
    EXPECT_EQ(world.identityReads, 1);
    // Two reads for one owner check, where a plain `check` makes one. The operation before it had
    // no settlement and added none.
    EXPECT_EQ(world.accountReads, 2);

    // Token and hash still match, so this fails on the generation alone.
    world.running.generation += 1;
    EXPECT_EQ(failure([&] {
        coordinator.run<void>(
            1, [&](std::uint64_t epoch) { return coordinator.owner(epoch); }, settlement());
    }),
        TradeRecoveryError(Case::retired));
}

TEST_F(TradeRecoveryCoordinatorTest, EachSentRequestSpendsOneUnitOfTheBudget)
{
    struct Row {
        const char* name;
        int budget;
        bool tradeFails;
        bool ownerChanged;
        std::optional<Case> error;
        int trades;
        int left;
    };
    // The rows fix the order inside a send. A changed cartridge leaves its 1 unit unspent, so the
    // owner is checked before the budget is charged; a failed request leaves 1 of 2, so the charge
    // comes before the answer and is not given back.
    const Row rows[] = {
        { "no budget", 0, false, false, Case::budgetExceeded, 0, 0 },
        { "last unit", 1, false, false, std::nullopt, 1, 0 },
        { "failed request", 2, true, false, std::nullopt, 1, 1 },
        { "cartridge changed", 1, false, true, Case::retired, 0, 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        world.calls.clear();
        world.tradeFails = row.tradeFails;
        world.running = cartridge;
        if (row.ownerChanged)
            world.running.token = QUuid::createUuid();
        // No row expects -1, so a body that never reached its send would fail the comparison
        // below.
        int left = -1;
        std::optional<Case> error;
        try {
            coordinator.run<void>(
                row.budget,
                [&](std::uint64_t epoch) -> QCoro::Task<void> {
                    try {
                        co_await coordinator.sendWork(epoch);
                    } catch (...) {
                        // Read while the operation is still open, on the failing path as on the
                        // good one, then rethrown so the operation ends with the error it would
                        // have had.
                        left = coordinator.callsRemaining();
                        throw;
                    }
                    left = coordinator.callsRemaining();
                },
                settlement());
        } catch (const TradeRecoveryError& failed) {
            error = failed.errorCase();
        } catch (const std::runtime_error&) {
            // The ledger's own exception arrives unwrapped, and just the row that asked for it may
            // end this way.
            EXPECT_TRUE(row.tradeFails);
        }
        EXPECT_EQ(error, row.error);
        // Resets are recorded in the same list, so a match also shows that a failed operation does
        // not drop the ledger connection.
        EXPECT_EQ(static_cast<int>(world.calls.size()), row.trades);
        EXPECT_EQ(left, row.left);
    }
}

TEST_F(TradeRecoveryCoordinatorTest, AnOperationIsRefusedWhileAnotherHoldsTheCoordinator)
{
    std::optional<TradeRecoveryError> refused;
    std::uint64_t epochInside = 0;
    // The hook runs inside the outer request, so the nested run meets a coordinator that is still
    // occupied.
    world.duringTrade = [&] {
        epochInside = coordinator.epoch();
        refused = failure([&] { coordinator.run<void>(1, nothing); });
    };
    coordinator.run<void>(1, [&](std::uint64_t epoch) -> QCoro::Task<void> {
        co_await coordinator.sendWork(epoch);
        coordinator.check(epoch);
    });
    EXPECT_EQ(refused, TradeRecoveryError(Case::busy));
    EXPECT_EQ(epochInside, 1u);
    // The refused run took no epoch. Had it moved the count to 2, the outer operation's check of
    // epoch 1 would have failed.
    EXPECT_EQ(coordinator.epoch(), 1u);
    EXPECT_EQ(coordinator.state(), State::idle);
}

TEST_F(TradeRecoveryCoordinatorTest, RetiringDuringAWaitFailsTheOperationWithoutHoldingIt)
{
    std::vector<State> seen;
    coordinator.setOnChange([&](State state) { seen.push_back(state); });
    std::optional<TradeRecoveryError> refused;
    world.duringTrade = [&] {
        // Retiring makes the epoch stale but does not free the frame. Until the outer body has
        // unwound, a new operation is still refused as busy.
        coordinator.retire();
        refused = failure([&] { coordinator.run<void>(1, nothing); });
    };
    const auto held = permit();
    const auto error = failure([&] {
        coordinator.run<void>(1, [&](std::uint64_t epoch) -> QCoro::Task<void> {
            coordinator.hold(held);
            co_await coordinator.sendWork(epoch);
            coordinator.check(epoch);
        });
    });
    EXPECT_EQ(error, TradeRecoveryError(Case::retired));
    EXPECT_EQ(refused, TradeRecoveryError(Case::busy));
    // The one entry comes from the retire. An operation that fails after its epoch has passed must
    // not add held on top of it.
    EXPECT_EQ(seen, std::vector<State> { State::idle });
    EXPECT_FALSE(held->isActive());
    EXPECT_FALSE(coordinator.occupied());
}

TEST_F(TradeRecoveryCoordinatorTest, AFailedCurrentOperationIsHeldAndReleasesItsPermit)
{
    const auto held = permit();
    const auto error = failure([&] {
        coordinator.run<void>(
            1,
            [&](std::uint64_t) -> QCoro::Task<void> {
                coordinator.hold(held);
                throw TradeRecoveryError(Case::invalidReply);
                // Not reached, but the keyword makes the lambda a coroutine, so the throw is
                // delivered through the task and not out of the call that creates it.
                co_return;
            },
            settlement());
    });
    EXPECT_EQ(error, TradeRecoveryError(Case::invalidReply));
    EXPECT_EQ(coordinator.state(), State::held);
    EXPECT_FALSE(held->isActive());
    EXPECT_FALSE(coordinator.holdsPermit());
    EXPECT_FALSE(coordinator.occupied());
    EXPECT_FALSE(coordinator.settling());
    // Held does not block later work: the failed operation ran as epoch 1 and this one is admitted
    // as epoch 2.
    coordinator.run<void>(1, nothing);
    EXPECT_EQ(coordinator.epoch(), 2u);
}

TEST(TradeRecoveryErrorTest, OnlyTheCartridgeCaseComparesItsText)
{
    // The case is the same on both sides, so the text "a" against "b" is what makes them unequal.
    EXPECT_NE(TradeRecoveryError::differentCartridge("a"), TradeRecoveryError::differentCartridge("b"));
    EXPECT_EQ(TradeRecoveryError::differentCartridge("a"), TradeRecoveryError::differentCartridge("a"));
    EXPECT_EQ(TradeRecoveryError(Case::busy), TradeRecoveryError(Case::busy));
    EXPECT_NE(TradeRecoveryError(Case::busy), TradeRecoveryError(Case::retired));
}

} // namespace
} // namespace prylsavecoordinator::recoverycoordinatortests
