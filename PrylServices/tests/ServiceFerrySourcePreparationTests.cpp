/*
 * Runs ServiceFerrySourcePreparation against a scripted SourceGame and checks the order of its
 * work: a snapshot, the cartridge hash, a second snapshot, one save, a third snapshot, then an
 * identity and a PC registration with snapshots around them. Tests alter the game through hooks
 * that fire before a numbered snapshot, on the save or on a registration. They then read the error
 * case and the game's counters, which show how far the run got, so a refusal that comes too late
 * fails as well. GatedSave holds the save open to let a second call, an invalidation or a stop
 * request arrive in the middle.
 */
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"

#include "FerrySourceDoubles.hpp"
#include "tests/support/RunTask.hpp"

#include "PrylFerry/FerryError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace {

using namespace ferrytest;
using prylferry::FerryAction;
using prylservices::ServiceFerryCapabilities;
using prylservices::ferry::ServiceFerryPreparedSource;
using prylservices::ferry::ServiceFerrySourceError;
using prylservices::ferry::ServiceFerrySourcePreparation;
using Case = ServiceFerrySourceError::Case;

class FerrySourcePreparation : public ::testing::Test {
protected:
    ServiceFerryPreparedSource prepare()
    {
        return testsupport::runTask(preparation->prepare(ferryCapabilities()));
    }

    // An exception of another type passes through this helper and fails the test in GoogleTest.
    // FAIL() returns from the enclosing function, so the helper has to return void.
    void expectFailure(Case expected)
    {
        try {
            prepare();
            FAIL() << "the preparation succeeded";
        } catch (const ServiceFerrySourceError& error) {
            EXPECT_EQ(error.errorCase(), expected) << error.what();
        }
    }

    // preparation is built from the ports of this very object, so game must be declared before it.
    // Tests later assign a fresh SourceGame to the same member without rebuilding preparation,
    // which also shows that a refused run leaves it ready for the next one.
    SourceGame game;
    std::shared_ptr<ServiceFerrySourcePreparation> preparation
        = ServiceFerrySourcePreparation::create(game.ports());
};

TEST_F(FerrySourcePreparation, SavesThenRegistersIdentityAndPCWithTheNewSave)
{
    // Copied by value, because the save moves game.state.head on during the run.
    const ServiceSaveReceipt before = game.state.head;
    const ServiceFerryPreparedSource prepared = prepare();

    EXPECT_EQ(game.saves, 1);
    EXPECT_EQ(prepared.snapshot, game.state);
    EXPECT_EQ(prepared.snapshot.head.revision, before.revision + 1);
    ASSERT_EQ(game.registrations.size(), 2U);
    EXPECT_EQ(game.registrations[0].action(), FerryAction::registerIdentity);
    EXPECT_EQ(game.registrations[1].action(), FerryAction::registerPC);
    EXPECT_EQ(prepared.registration.request(), game.registrations[1]);
    // Both registrations must describe the new save and not the head the run began with: the
    // revision goes from 12 to 13 and the counter from 40 to 41. A payload built before the save
    // would carry the old numbers.
    const FerryValue expected = FerryValue::Object { { "rom", sourceROM() },
        { "campaign", std::string(32, 'c') }, { "lineage", "0a1b2c3d" }, { "revision", std::int64_t { 13 } },
        { "digest", digestOf("save 13") }, { "counter", std::int64_t { 41 } } };
    for (const FerryRequest& request : game.registrations) {
        EXPECT_EQ(request.account(), "login-account");
        EXPECT_EQ(request.profile(), "character-7");
        EXPECT_EQ(request.payload(),
            (FerryRequest::Payload { { "expected", expected }, { "region_revision", 4 } }));
        EXPECT_EQ(request.nonce().size(), 32U);
    }
    // Account, profile and payload are equal in both requests, so besides the action only the
    // nonce tells them apart.
    EXPECT_NE(game.registrations[0].nonce(), game.registrations[1].nonce());
}

TEST_F(FerrySourcePreparation, RefusesWithoutNewTravelBeforeAnyPort)
{
    // Recovery is turned down as early as off: the mode is checked before the first snapshot is
    // taken.
    for (const auto mode :
        { ServiceFerryCapabilities::Mode::off, ServiceFerryCapabilities::Mode::recovery }) {
        try {
            testsupport::runTask(preparation->prepare(ferryCapabilities(mode)));
            ADD_FAILURE() << "the preparation succeeded";
        } catch (const ServiceFerrySourceError& error) {
            EXPECT_EQ(error.errorCase(), Case::unavailable);
        }
    }
    EXPECT_EQ(game.snapshots, 0);
}

TEST_F(FerrySourcePreparation, RefusesAnOwnerOrHeadItCannotTrustBeforeHashing)
{
    // The unknown cartridge is set on owner and head alike, so they still agree and only the check
    // against the known regions can refuse it. The last case does the reverse, with a known
    // cartridge that differs from the owner's. Putting the login account into the head's scope is
    // also a mismatch, since saves are scoped by a different account id.
    const std::vector<std::pair<std::string, std::function<void(ServiceFerrySourceSnapshot&)>>> cases {
        { "generation 0", [](auto& s) { s.owner.generation = 0; } },
        { "region revision 0", [](auto& s) { s.owner.regionRevision = 0; } },
        { "account not an identifier", [](auto& s) { s.owner.loginAccount = "login account"; } },
        { "profile not an identifier", [](auto& s) { s.owner.profileID = ""; } },
        { "not a region's cartridge",
            [](auto& s) { s.owner.romSHA1 = s.head.scope.romSHA1 = std::string(40, 'a'); } },
        { "head of another player", [](auto& s) { s.head.scope.playerID = "character-8"; } },
        { "head under another account", [](auto& s) { s.head.scope.accountID = "login-account"; } },
        { "head of another cartridge",
            [](auto& s) {
                s.head.scope.romSHA1 = prylservices::ServiceGameRegion::allCases().back().romSHA1();
            } },
    };
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        game = SourceGame();
        alter(game.state);
        expectFailure(Case::ownerChanged);
        EXPECT_EQ(game.hashes, 0);
        EXPECT_EQ(game.saves, 0);
    }
}

TEST_F(FerrySourcePreparation, RefusesAHashThatDiffersOnlyInCase)
{
    // Hashes are compared as exact text. The ASSERT_NE guards the setup: a hash of digits alone
    // would come out of this loop unchanged, and the run would then have nothing to refuse. The
    // cast is needed because toupper is undefined for negative char values.
    for (char& letter : game.romHash)
        letter = char(std::toupper(static_cast<unsigned char>(letter)));
    ASSERT_NE(game.romHash, sourceROM());
    expectFailure(Case::ownerChanged);
    EXPECT_EQ(game.saves, 0);
}

TEST_F(FerrySourcePreparation, RefusesASourceThatMovedWhileItsCartridgeWasHashed)
{
    // The hook with key 2 fires after the cartridge was hashed and before the save. Presence and
    // head must be unchanged by then, and the frame sequence may grow but not shrink.
    const std::vector<std::pair<std::string, std::function<void(SourceGame&)>>> cases {
        { "other presence", [](SourceGame& g) { g.state.owner.presenceRevision += 1; } },
        { "other head", [](SourceGame& g) { g.state.head.counter += 1; } },
        { "frames went back", [](SourceGame& g) { g.state.frameSequence -= 1; } },
    };
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        game = SourceGame();
        game.beforeSnapshot[2] = alter;
        expectFailure(Case::ownerChanged);
        EXPECT_EQ(game.saves, 0);
    }
    // Frames that ran on before the save are not a change.
    game = SourceGame();
    game.beforeSnapshot[2] = [](SourceGame& g) { g.state.frameSequence += 5; };
    EXPECT_NO_THROW(prepare());
}

TEST_F(FerrySourcePreparation, RefusesASaveThatIsNotTheNextOnlineCheckpoint)
{
    // The save must complete after the second snapshot, at frame 100, and no later than the third,
    // at frame 130; so 100 is refused, and so is 130 + 1. The receipt must extend the head by
    // exactly one step: base revision 12 with that head's digest, revision 13, counter 41, the
    // same scope, a new digest and no trade.
    const std::vector<std::pair<std::string, std::function<void(ServiceFerrySourceSave&)>>> cases {
        { "other generation", [](auto& v) { v.generation += 1; } },
        { "completed at the second snapshot", [](auto& v) { v.completionFrameSequence = 100; } },
        { "completed after the third snapshot", [](auto& v) { v.completionFrameSequence += 1; } },
        { "trade delivery",
            [](auto& v) { v.receipt.purpose = pryltrade::ServiceSavePurpose::tradeDelivery; } },
        { "trade identifier", [](auto& v) { v.receipt.tradeID = "trade-1"; } },
        { "other scope", [](auto& v) { v.receipt.scope.lineage = "ffffffff"; } },
        { "revision skipped", [](auto& v) { v.receipt.revision += 1; } },
        { "other base revision", [](auto& v) { v.receipt.baseRevision -= 1; } },
        { "no base digest", [](auto& v) { v.receipt.baseDigest.reset(); } },
        { "other base digest", [](auto& v) { v.receipt.baseDigest = digestOf("other"); } },
        { "counter skipped", [](auto& v) { v.receipt.counter += 1; } },
        { "counter kept", [](auto& v) { v.receipt.counter -= 1; } },
        { "digest unchanged", [](auto& v) { v.receipt.digest = digestOf("head"); } },
    };
    for (const auto& [name, alter] : cases) {
        SCOPED_TRACE(name);
        game = SourceGame();
        game.alterSave = alter;
        expectFailure(Case::saveNotSynchronized);
        EXPECT_TRUE(game.registrations.empty());
    }
    // The head at the largest revision has no next one.
    game = SourceGame();
    // One more than this value does not fit a signed 64-bit integer, so the next revision cannot
    // be found by plain addition.
    game.state.head.revision = std::numeric_limits<std::int64_t>::max();
    expectFailure(Case::saveNotSynchronized);
}

TEST_F(FerrySourcePreparation, RefusesWhenTheServiceHeadIsNotTheNewSave)
{
    // The receipt itself is in order here. The head read by the third snapshot disagrees with it,
    // and a matching receipt alone is not enough to go on to the registrations.
    game.beforeSnapshot[3] = [](SourceGame& g) { g.state.head.digest = digestOf("someone else"); };
    expectFailure(Case::saveNotSynchronized);
}

TEST_F(FerrySourcePreparation, AcceptsTheCounterWrappingAndASaveCompletedAtTheThirdSnapshot)
{
    // The counter has 32 bits and goes from 4294967295 to 0, so the next counter must be compared
    // with wrapping and not as a larger number. The save revision has no such wrap.
    game.state.head.counter = 4294967295U;
    const ServiceFerryPreparedSource prepared = prepare();
    EXPECT_EQ(prepared.snapshot.head.counter, 0U);
    EXPECT_EQ(prepared.snapshot.frameSequence, 130U);
}

TEST_F(FerrySourcePreparation, RefusesASingleFrameRunAroundAnyRegistration)
{
    // Snapshots 4 and 5 enclose the identity registration, 6 and 7 the PC registration. Integer
    // division gives the number already sent: (4 - 3) / 2 is 0, calls 5 and 6 give 1, and 7 gives
    // 2. After the save a single frame is too much, while before it frames may run on.
    for (int call = 4; call <= 7; ++call) {
        SCOPED_TRACE(call);
        game = SourceGame();
        game.beforeSnapshot[call] = [](SourceGame& g) { g.state.frameSequence += 1; };
        expectFailure(Case::ownerChanged);
        EXPECT_EQ(game.registrations.size(), std::size_t((call - 3) / 2));
    }
}

TEST_F(FerrySourcePreparation, RefusesAReplyToAnotherRegistrationAndKeepsTheIdentityRegistered)
{
    game.answer = [](const FerryRequest& request) {
        if (request.action() == FerryAction::registerIdentity)
            return registered(request);
        // The reply is well formed and fits the PC registration in account, profile, action and
        // payload; the nonce is the one difference.
        return registered(FerryRequest::make(
            request.account(), request.profile(), request.action(), request.payload(), std::string(32, 'f')));
    };
    expectFailure(Case::invalidRegistration);
    EXPECT_EQ(game.registrations.size(), 2U);
    // The failure undoes nothing: the new save stays the head and the identity registration has
    // already been answered.
    EXPECT_EQ(game.saves, 1);
    EXPECT_EQ(game.state.head.revision, 13);
}

TEST_F(FerrySourcePreparation, PassesAPortsErrorOnAndRunsAgainAfterIt)
{
    // A port's exception reaches the caller with its own type instead of being wrapped in
    // ServiceFerrySourceError. The failed run had already saved, so the retry saves a second time
    // on top of that newer head.
    game.answer = [](const FerryRequest&) -> FerryResponse {
        throw prylferry::FerryError(prylferry::FerryError::Case::conflict);
    };
    EXPECT_THROW(prepare(), prylferry::FerryError);
    game.answer = registered;
    EXPECT_NO_THROW(prepare());
    EXPECT_EQ(game.saves, 2);
}

class GatedSave : public FerrySourcePreparation {
protected:
    GatedSave() { game.saveGate = gate.future(); }
    // Finishes the gate when a test returned early, for instance at a failed ASSERT, while game
    // still exists. The flag prevents a second finish().
    ~GatedSave() override
    {
        if (!released)
            gate.finish();
    }

    // A QCoro task starts running as soon as it is created, so waiting for game.saving is enough
    // to know it has reached the gate. EXPECT is used because ASSERT cannot return from a function
    // that has a result.
    QCoro::Task<ServiceFerryPreparedSource> startWaitingOnTheSave()
    {
        gate.start();
        auto task = preparation->prepare(ferryCapabilities());
        EXPECT_TRUE(testsupport::waitUntil([&] { return game.saving; }));
        return task;
    }

    void release()
    {
        released = true;
        gate.finish();
    }

    QPromise<void> gate;
    bool released = false;
};

TEST_F(GatedSave, RefusesASecondPreparationWhileOneRunsAndLeavesItAlone)
{
    auto first = startWaitingOnTheSave();
    try {
        // The gate is still closed, so the second call has to be refused before it reaches the
        // save.
        testsupport::runTask(preparation->prepare(ferryCapabilities()));
        ADD_FAILURE() << "the second preparation ran";
    } catch (const ServiceFerrySourceError& error) {
        EXPECT_EQ(error.errorCase(), Case::busy);
    }
    release();
    EXPECT_NO_THROW(testsupport::runTask(std::move(first)));
    EXPECT_EQ(game.saves, 1);
}

TEST_F(GatedSave, InvalidationDuringTheSaveEndsItOnceTheSaveReturns)
{
    auto task = startWaitingOnTheSave();
    // Invalidation does not cut the save short. The save completes and is counted, and the run
    // then ends before its first registration.
    preparation->invalidate();
    release();
    try {
        testsupport::runTask(std::move(task));
        FAIL() << "the preparation succeeded";
    } catch (const ServiceFerrySourceError& error) {
        EXPECT_EQ(error.errorCase(), Case::ownerChanged);
    }
    EXPECT_EQ(game.saves, 1);
    EXPECT_TRUE(game.registrations.empty());
    // The next preparation runs under the new epoch.
    game.saveGate.reset();
    EXPECT_NO_THROW(prepare());
}

TEST_F(GatedSave, AStopRequestDuringTheSaveEndsIt)
{
    gate.start();
    std::stop_source stop;
    // Called directly because the helper passes no stop token. The test asks only for the error
    // type, not for a particular case.
    auto task = preparation->prepare(ferryCapabilities(), stop.get_token());
    ASSERT_TRUE(testsupport::waitUntil([&] { return game.saving; }));
    stop.request_stop();
    release();
    EXPECT_THROW(testsupport::runTask(std::move(task)), ServiceFerrySourceError);
    EXPECT_TRUE(game.registrations.empty());
}

} // namespace
