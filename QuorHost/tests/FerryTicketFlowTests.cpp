// The ticket flow over FireRed's Vermilion harbour, fed the dock detection's synthetic frames and holding a
// game whose held memory is the harbour's.

#include "QuorHost/ferry/FerryTicketFlow.hpp"
#include "QuorHost/tests/FerrySourceBench.hpp"

#include "PrylCore/tests/ClaimedCartridgeImage.hpp"
#include "PrylFeatures/world/tests/FerryDockside.hpp"
#include "PrylFerry/FerryError.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylServices/ferry/ServiceFerrySource.hpp"
#include "tests/support/RunTask.hpp"

#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

using namespace ferrytest;
using prylruntime::NativeFrameObservationEvent;
using prylruntime::NativeFrameProgression;
using prylruntime::Reservation;
using quorhost::FerryTicketFlow;

// Keeps every worker of the global thread pool waiting while it lives, so that work queued behind them at a
// lower priority starts only afterwards.
class HeldThreadPool {
public:
    // Queues one waiting task for each worker the pool may have. With four workers, four tasks
    // block on the gate and a fifth piece of work finds no thread until the gate opens.
    HeldThreadPool()
    {
        auto* pool = QThreadPool::globalInstance();
        m_workers = pool->maxThreadCount();
        for (int worker = 0; worker < m_workers; ++worker)
            pool->start([gate = m_gate] { gate->acquire(); });
    }
    // Opens the gate for all the workers at once and does not wait for them to leave. Each task
    // holds its own share of the semaphore, so it outlives this object for as long as a worker
    // still needs it.
    ~HeldThreadPool() { m_gate->release(m_workers); }
    // A copy would release the same gate a second time.
    HeldThreadPool(const HeldThreadPool&) = delete;
    HeldThreadPool& operator=(const HeldThreadPool&) = delete;

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    // Remembered from the constructor, so that the release matches the number of tasks started
    // even if the pool's limit changes in between.
    int m_workers = 0;
};

// Public: the table of cases arranges the fixture's state.
class FerryTicketFlowTest : public ::testing::Test {
public:
    // Builds a harbour where a press succeeds: the profile, the admitted save, the cartridge and
    // the account access all take their values from the one `harbour.scope()`. A test then breaks
    // a single value and sees what the flow makes of it.
    FerryTicketFlowTest()
    {
        const auto scope = harbour.scope();
        character.profile.id = scope.gameProfileID;
        character.profile.rom = scope.romSHA1;
        character.profile.regionRevision = static_cast<std::int64_t>(scope.regionRevision);
        // The login account and the authority account differ on purpose. The first matches the
        // login session below, the second the account of the admitted save's scope, so mixing them
        // up would not pass unnoticed.
        character.loginAccount = "account-1";
        character.authorityAccount = "authority-1";
        admitted.head.scope.playerID = scope.gameProfileID;
        admitted.head.scope.accountID = "authority-1";
        admitted.head.scope.lineage = scope.lineage;
        admitted.selection.token = scope.cartridgeToken;
        admitted.selection.generation = scope.generation;
        admitted.account.credentialRevision = scope.credentialRevision;

        const auto server = prylservices::ServiceProfile::make("Quor West", "https://play.example.org",
            scope.gameProfileID, prylservices::ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
        // Counted from the present time, so the session cannot run out during a test whenever it
        // is run.
        const auto expiresAt
            = prylservices::unixSeconds(std::chrono::system_clock::now() + std::chrono::hours(24));
        access = std::make_shared<quorhost::QuorFerryAccountAccess>(
            server,
            prylservices::ServiceLoginSession { "account-1", "trainer", "0123456789abcdef0123", expiresAt },
            character.profile, [] { return true; },
            [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); },
            [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); }, true);

        quorhost::FerryTicketHost host;
        host.online = [] { return true; };
        // `scope` is local to this constructor, so the callbacks that outlive it capture a copy.
        host.credentialRevision = [scope] { return scope.credentialRevision; };
        host.servicePlayerID = [scope] { return std::optional(scope.gameProfileID); };
        // These callbacks read the fixture's fields at each call, so a test changes what the flow
        // sees by assigning a field, with no need to build the flow again.
        host.presenceConnected = [this] { return presenceConnected; };
        host.character = [this] { return std::optional(character); };
        host.cartridge = [this] { return std::optional(cartridge); };
        host.tradeAdmission = [this] { return std::optional(admitted); };
        host.ferryAccount = [this] { return access; };
        host.lifecycle = [] { return std::uint64_t(1); };
        host.acceptsInput = [this] { return acceptsInput; };
        host.chatExpanded = [this] { return chatExpanded; };
        host.sceneActive = [] { return true; };
        host.holdGame = [this] { ++holds; };
        host.reconcilePlayback = []() -> QCoro::Task<> { co_return; };
        host.changed = [] {};
        // The fixture keeps a share of each reservation. A null `reservation` tells a test that
        // none was asked for, and `isActive()` whether the game is still held.
        host.game.reserve = [this](std::uint64_t generation, std::string romID) -> QCoro::Task<Reservation> {
            auto made = std::make_shared<prylruntime::EmulatorInputReservation>(generation, romID);
            reservation = made;
            co_return made;
        };
        host.game.capture = [this](Reservation held) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
            // Runs once the reservation is made and before the snapshot is answered, which lets a
            // test change the state in the middle of a press.
            if (whileCapturing)
                whileCapturing();
            co_return prylruntime::ReservedEmulatorSnapshot { held->generation(), held->romID(), heldSequence,
                0, harbour.memory().snapshot() };
        };
        // Releasing cancels the reservation as well as counting, so input is free again
        // afterwards.
        host.game.release = [this](Reservation held) -> QCoro::Task<> {
            ++releases;
            held->cancel();
            co_return;
        };
        // Pausing only counts. It does not cancel the reservation, so one found inactive after a
        // pause was ended by another step.
        host.game.pause = [this]() -> QCoro::Task<> {
            ++pauses;
            co_return;
        };
        flow = std::make_unique<FerryTicketFlow>(std::move(host));
        // Run to its end here, so that the controller for the first scope is ready before a test
        // feeds its first frame.
        testsupport::runTask(flow->prepare(cartridge));
    }

    void frame(
        std::uint64_t sequence, NativeFrameProgression progression = NativeFrameProgression::autonomous)
    {
        // The game's frame counter advances with the sequence: `frame(2)` shows sequence 2 at
        // `gameFrame + 2`, one game frame after `frame(1)`.
        flow->observe({ NativeFrameObservationEvent::Frame {
            harbour.capture(sequence, gameFrame + static_cast<std::uint32_t>(sequence)), progression } });
        // The next capture reports this sequence, so the held memory belongs to the last frame the
        // flow has seen.
        heldSequence = sequence;
    }

    // True when the flow took the press for the ticket, false when it belongs to the game.
    bool pressA() { return testsupport::runTask(flow->interceptA()); }

    // Declared before `cartridge`, whose initializer calls `harbour.scope()`; members are
    // initialized in the order of their declaration.
    Dockside harbour { GameProfile::fireRed(), facingVermilionTicket };
    quorhost::FerryTicketCharacter character;
    prylsavecoordinator::ReconciledSaveSession admitted;
    quorhost::FerryTicketCartridge cartridge { harbour.scope().cartridgeToken,
        prylcore::ClaimedCartridgeImage::of(GameProfile::fireRed().sha1), GameProfile::fireRed().sha1 };
    std::shared_ptr<quorhost::QuorFerryAccountAccess> access;
    bool presenceConnected = true;
    bool acceptsInput = true;
    bool chatExpanded = false;
    std::function<void()> whileCapturing;
    std::uint64_t heldSequence = 0;
    Reservation reservation;
    int holds = 0;
    int releases = 0;
    int pauses = 0;
    // Declared last and so destroyed first, while the fields its callbacks reach through `this`
    // still exist.
    std::unique_ptr<FerryTicketFlow> flow;
};

TEST_F(FerryTicketFlowTest, APressAtAStableTicketHoldsTheGameWithTheMenuOpenUntilItCloses)
{
    // Two frames are the fewest that make the sighting stable; the next test shows that one is not
    // enough.
    frame(1);
    frame(2);
    ASSERT_TRUE(pressA());
    ASSERT_TRUE(flow->request());
    EXPECT_EQ(flow->request()->dock.id, "vermilion");
    EXPECT_EQ(flow->request()->scope, harbour.scope());
    EXPECT_FALSE(flow->pickingDestination());
    EXPECT_EQ(holds, 1);
    // Taking the press leaves the reservation in place. It is ended only when the menu closes.
    EXPECT_EQ(releases, 0);
    EXPECT_TRUE(reservation->isActive()) << "the open menu keeps the game held";
    EXPECT_TRUE(flow->holdsOpenMenu());

    flow->pickDestination();
    EXPECT_TRUE(flow->pickingDestination());
    // A retail region is no region-ferry pick: the menu closes all the same.
    EXPECT_FALSE(testsupport::runTask(flow->takeRegionFerry("johto")));
    EXPECT_FALSE(flow->request());
    EXPECT_FALSE(flow->pickingDestination());
    EXPECT_FALSE(reservation->isActive());
    EXPECT_EQ(pauses, 1);

    // Leaving the menu forgot the sighting: the next press needs two fresh stable frames.
    reservation.reset();
    frame(3);
    EXPECT_FALSE(pressA());
    EXPECT_FALSE(reservation) << "no input was reserved";
    frame(4);
    EXPECT_TRUE(pressA());
}

TEST_F(FerryTicketFlowTest, WithoutAScopeOrAStableSightingThePressGoesToTheGameUnheld)
{
    struct Case {
        const char* name;
        std::function<void(FerryTicketFlowTest&)> arrange;
    };
    const Case cases[] = {
        { "one frame seen", [](FerryTicketFlowTest& test) { test.frame(1); } },
        { "presence not connected",
            [](FerryTicketFlowTest& test) {
                // Set before the frames, so there is no scope while they are seen; the chat case
                // below changes its flag only after a stable sighting.
                test.presenceConnected = false;
                test.frame(1);
                test.frame(2);
            } },
        { "frames run under a reservation",
            [](FerryTicketFlowTest& test) {
                test.frame(1);
                // The second frame ran under a reservation and does not count, which leaves one
                // autonomous frame, too few for a stable sighting.
                test.frame(2, NativeFrameProgression::reserved);
            } },
        { "the chat panel open",
            [](FerryTicketFlowTest& test) {
                test.frame(1);
                test.frame(2);
                // The sighting is already stable here, so the press itself has to look at the chat
                // panel.
                test.chatExpanded = true;
            } },
        // Last: the access stays invalidated.
        { "the ferry access no longer current",
            [](FerryTicketFlowTest& test) {
                test.access->invalidate();
                test.frame(1);
                test.frame(2);
            } },
    };
    for (const Case& item : cases) {
        // The cases share one flow and each starts its frames at 1 again, so the flow is retired
        // and the fixture's flags are put back first. The access is not restored, hence the order
        // of the table.
        flow->retire();
        presenceConnected = true;
        chatExpanded = false;
        reservation.reset();
        item.arrange(*this);
        EXPECT_FALSE(pressA()) << item.name;
        // The press must be turned away before any input is reserved; a reservation made and then
        // given back would still show here.
        EXPECT_FALSE(reservation) << item.name;
        EXPECT_FALSE(flow->request()) << item.name;
    }
}

TEST_F(FerryTicketFlowTest, AGameThatChangedWhileThePressWasCheckedIsGivenBackAndThePressRefused)
{
    frame(1);
    frame(2);
    // Input is accepted when the press begins and refused once the snapshot is taken, so only a
    // second check after the capture can notice it.
    whileCapturing = [this] { acceptsInput = false; };
    try {
        pressA();
        ADD_FAILURE() << "the press went through";
    } catch (const prylservices::ferry::ServiceFerrySourceError& error) {
        EXPECT_EQ(error.errorCase(), prylservices::ferry::ServiceFerrySourceError::Case::ownerChanged);
    }
    EXPECT_FALSE(flow->request());
    // The reservation goes back through `release`, which lets the game run on, and not through
    // `pause`, which is how a closed menu leaves it.
    EXPECT_EQ(releases, 1) << "the scene is active and the scope unchanged";
    EXPECT_EQ(pauses, 0);
}

TEST_F(FerryTicketFlowTest, AScopeChangeDropsTheControllerUntilOneForTheNewScopeIsPrepared)
{
    frame(1);
    {
        // The controllers are prepared on the pool: held, the new one cannot be ready before it is looked
        // for.
        const HeldThreadPool pool;
        // The revision is part of the scope, so this alone makes the prepared controller belong to
        // an old scope.
        character.profile.regionRevision += 1;
        frame(2);
        // The frame above made the flow notice the change. The replacement waits behind the
        // blocked workers, so the answer is no on every run and does not depend on timing.
        EXPECT_FALSE(flow->detectorReady());
        // With these two frames the old controller would have a stable sighting, so the refusal
        // below shows that it was dropped and not merely short of frames.
        frame(3);
        frame(4);
        EXPECT_FALSE(pressA()) << "the old scope's controller took the press";
    }
    // The block has ended and freed the workers, so the new controller can now be prepared.
    ASSERT_TRUE(testsupport::waitUntil([&] { return flow->detectorReady(); }, std::chrono::seconds(30)));
    // Frames seen before the new controller was ready do not count for it, so it gets two of its
    // own.
    frame(5);
    frame(6);
    ASSERT_TRUE(pressA());
    // The harbour's own scope never changed, so the new revision is one above it.
    EXPECT_EQ(flow->request()->scope.regionRevision, harbour.scope().regionRevision + 1);
}

// The durable ferry's departure starts from the open menu: a retail region the menu offers, while the menu
// still holds this game under the same scope, closes the menu and prepares the departure with its source
// held.
TEST_F(FerryTicketFlowTest, ARetailDestinationOfTheOpenMenuClosesItAndPreparesTheDeparture)
{
    quorhost::testing::FerrySourceBench departing;
    // The source works on the bench's game but asks the fixture's flow about the menu. Its host
    // calls are therefore listed in `departing.calls` and do not add to the fixture's `pauses`.
    quorhost::FerrySource source(departing.host(), flow.get());
    departing.source = &source;
    // True only for a changed scope; a pick that succeeds answers false and fails the expectation.
    const auto refused = [&](prylferry::FerryRegion destination) {
        try {
            testsupport::runTask(source.prepareFerryQA(destination));
        } catch (const prylferry::FerryError& error) {
            return error == prylferry::FerryError(prylferry::FerryError::Case::scopeChanged);
        }
        return false;
    };
    EXPECT_TRUE(refused(prylferry::FerryRegion::johto)) << "no menu open";

    frame(1);
    frame(2);
    ASSERT_TRUE(pressA());
    EXPECT_TRUE(refused(prylferry::FerryRegion::kanto)) << "the harbour's own region is no destination";
    // Switched off and on again with the menu open: the pick is refused meanwhile, yet the menu
    // stays and can be used once presence is back.
    presenceConnected = false;
    EXPECT_TRUE(refused(prylferry::FerryRegion::johto)) << "the menu's scope is no longer current";
    presenceConnected = true;
    EXPECT_TRUE(flow->request()) << "a refused pick closed the menu";
    // The refused picks never reached the departing game, so the list checked below starts with
    // the accepted one.
    EXPECT_TRUE(departing.calls.empty());

    const auto departure = testsupport::runTask(source.prepareFerryQA(prylferry::FerryRegion::johto));
    ASSERT_TRUE(departure);
    EXPECT_FALSE(flow->request());
    EXPECT_FALSE(reservation->isActive()) << "the menu's hold on the game was not ended";
    EXPECT_TRUE(source.held());
    // Guards the two lookups below. Only the first two calls are pinned down; what the preparation
    // calls after them is left open.
    ASSERT_GE(departing.calls.size(), 2u);
    EXPECT_EQ(departing.calls[0], "pause");
    EXPECT_EQ(departing.calls[1], "closeGameMenu");
}

} // namespace
