/*
 * Runs beginEnrolledSave, which admits a session on a head whose image the device already holds,
 * so nothing is downloaded and the battery is not written. SetUp commits the enrolled image to the
 * store and takes the service's enrolment as head; begin passes both with the current selection
 * and player. The refusals are grouped by how far the operation got: inputs that do not fit are
 * refused before any connection, changes on the device or in presence before the session begins,
 * and the rest around the service's reply. Ports are wrapped or Begin is intercepted to place a
 * change at one exact moment.
 */
#include "ReconciliationFixture.hpp"

#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using ErrorCase = SaveReconciliationError::Case;

// A campaign just enrolled: the service's head is the enrolment, and the device's battery save is the
// enrolled image.
class BeginEnrolledSaveTest : public ReconciliationTest {
protected:
    BeginEnrolledSaveTest() { playedOnline = false; }

    void SetUp() override
    {
        ReconciliationTest::SetUp();
        enrolledImage = prylruntime::BatterySaveImage(rom, image(1), std::nullopt);
        // The last argument is the digest of the battery being replaced, read from the store at
        // this moment. From here on the device holds exactly the enrolled image.
        store.commit({ *enrolledImage, selection.generation, 0, store.load(rom).value().image.digest() });
        head = enrolled;
    }

    ReconciledSaveSession begin()
    {
        return testsupport::runTask(
            reconciliation->beginEnrolledSave(head, selection, player, *enrolledImage));
    }

    // Lets every error but the named type escape, so a wrong kind of failure fails the test
    // instead of reading as none.
    template <typename Error> std::optional<Error> failure()
    {
        try {
            begin();
        } catch (const Error& error) {
            return error;
        }
        return std::nullopt;
    }

    // Filled in SetUp and replaced by tests that offer an image the enrolment does not fit. It is
    // what the operation is given, apart from what the store holds.
    std::optional<prylruntime::BatterySaveImage> enrolledImage;
    pryltrade::ServiceSaveReceipt head;
};

TEST_F(BeginEnrolledSaveTest, TheEnrolledHeadIsAdmittedWithoutTouchingTheBattery)
{
    const ReconciledSaveSession ready = begin();
    EXPECT_EQ(ready.head, enrolled);
    EXPECT_EQ(ready.selection, selection);
    EXPECT_EQ(ready.account, player);
    EXPECT_EQ(ready.presence, presence);
    EXPECT_EQ(sent, 1) << "only the session is begun: nothing is downloaded";
    EXPECT_TRUE(rebound.empty());
    EXPECT_EQ(battery(), enrolledImage->bytes());
    EXPECT_EQ(generation(), selection.generation) << "the game is not reloaded";
    // No Inspecting, Downloading or Restoring here: the device already has the head's image.
    EXPECT_EQ(told,
        (std::vector<State> {
            { State::Connecting {} }, { State::Beginning {} }, { State::Ready { ready } } }));
    EXPECT_FALSE(reconciliation->isOccupied());
    EXPECT_EQ(reconciliation->permit(), nullptr);

    // The session is the service's: an upload on the enrolment is accepted in it.
    const pryltrade::ServiceSaveIntent next = upload(ready.head, 2);
    const auto accepted = reply<ServiceSaveReply::Accepted>(next.uploadAction(ready.sessionID));
    EXPECT_EQ(reconciliation->acceptedOrdinarySave(accepted.receipt, next, ready.sessionID, ready).head,
        accepted.receipt);
}

TEST_F(BeginEnrolledSaveTest, AHeadOrImageThatIsNotTheEnrolmentIsRefusedBeforeAnythingIsAsked)
{
    // One fact is spoiled per case, on the head or on the image offered. The refusal comes from
    // comparing the inputs alone: nothing has been sent and no presence connected by then.
    const std::vector<std::pair<std::string, std::function<void()>>> cases {
        { "an online checkpoint", [&] { head.purpose = pryltrade::ServiceSavePurpose::onlineCheckpoint; } },
        { "a head of another player", [&] { head.scope.playerID = "blue"; } },
        { "a head of another cartridge", [&] { head.scope.romSHA1 = std::string(40, '1'); } },
        { "a head of another save counter", [&] { ++head.counter; } },
        { "a head of another lineage", [&] { head.scope.lineage = "00000000"; } },
        { "a head of another image", [&] { head.digest = std::string(64, 'e'); } },
        { "a battery of another cartridge",
            [&] {
                enrolledImage = prylruntime::BatterySaveImage(
                    prylruntime::GameSaveProfile::fireRed10().romSHA1(), image(1), std::nullopt);
            } },
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        // Input that does not fit still uses up an epoch: with 4 before the call it is 5 after it.
        // A call refused as busy does not.
        const std::uint64_t epoch = reconciliation->epoch();
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::invalidReply));
        EXPECT_EQ(heldMessage(), reconnect);
        EXPECT_EQ(reconciliation->epoch(), epoch + 1) << "the epoch was taken before the refusal";
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(connections, 0U);
        head = enrolled;
        enrolledImage = prylruntime::BatterySaveImage(rom, image(1), std::nullopt);
    }
}

TEST_F(BeginEnrolledSaveTest, AnEnrolledImageThatIsNoSaveFailsWithTheSaveStoresError)
{
    // Has the length of the enrolled image but none of its contents, so it is the contents that
    // are refused. The caller gets the save store's error type, while the state is held with the
    // same message as for other refusals.
    enrolledImage = prylruntime::BatterySaveImage(rom, Bytes(enrolledImage->bytes().size()), std::nullopt);
    EXPECT_TRUE(failure<prylruntime::SaveError>());
    EXPECT_EQ(heldMessage(), reconnect);
    EXPECT_EQ(sent, 0);
}

TEST_F(BeginEnrolledSaveTest, TheDeviceOrPresenceNoLongerFittingTheEnrolmentIsRefusedBeforeTheSessionBegins)
{
    const std::vector<std::tuple<std::string, std::function<void()>, ErrorCase>> cases {
        { "another cartridge generation", [&] { ++selection.generation; }, ErrorCase::nativeIdentityChanged },
        { "presence connected for another credential",
            [&] {
                SaveReconciliationPorts ports = wiredPorts();
                // The original port is copied into the lambda before the member is replaced, so
                // the wrapper can still call it.
                ports.connectPresence
                    = [this, connect = ports.connectPresence](SaveReconciliationSelection game)
                    -> QCoro::Task<prylservices::ServicePresenceContext> {
                    prylservices::ServicePresenceContext connected = co_await connect(std::move(game));
                    // Raises the revision in the returned context and in the current presence
                    // alike, so the two agree with each other and only the account's credential
                    // differs from them.
                    presence->session.credentialRevision = ++connected.session.credentialRevision;
                    co_return connected;
                };
                reconciliation = makeReconciliation(std::move(ports));
            },
            ErrorCase::presenceChanged },
        { "presence reconnected as it was connected",
            [&] {
                SaveReconciliationPorts ports = wiredPorts();
                ports.connectPresence
                    = [this, connect = ports.connectPresence](SaveReconciliationSelection game)
                    -> QCoro::Task<prylservices::ServicePresenceContext> {
                    const prylservices::ServicePresenceContext connected = co_await connect(std::move(game));
                    // The returned context was copied before this, so it names a connection one
                    // generation behind the current one while everything else is equal.
                    ++presence->connectionGeneration;
                    co_return connected;
                };
                reconciliation = makeReconciliation(std::move(ports));
            },
            ErrorCase::presenceChanged },
        { "a battery saved since the enrolment",
            [&] {
                // The presence port of the case before is still wired in, so localRecoveryRequired
                // rather than presenceChanged means the battery is found changed first. This case
                // comes last, as nothing puts the battery back.
                store.commit({ prylruntime::BatterySaveImage(rom, image(2), std::nullopt),
                    selection.generation, 0, enrolledImage->digest() });
            },
            ErrorCase::localRecoveryRequired },
    };
    for (const auto& [name, arrange, expected] : cases) {
        SCOPED_TRACE(name);
        arrange();
        const Bytes stored = battery();
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(expected));
        EXPECT_EQ(heldMessage(), reconnect);
        EXPECT_EQ(sent, 0) << "no session is begun";
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(battery(), stored) << "nothing is written";
        // Undoes the first case; otherwise the later ones could be refused for their generation
        // instead of their own change.
        selection.generation = generation();
    }
}

TEST_F(BeginEnrolledSaveTest, ASessionReplyThatNoLongerBelongsToTheGameIsRefused)
{
    // These changes land while Begin is under way, after the device and presence checks have
    // passed. They are reported as invalidReply, even where the same kind of change earlier gives
    // presenceChanged or nativeIdentityChanged.
    const std::vector<std::pair<std::string, std::function<void()>>> cases {
        { "a session on a receipt of another transaction",
            [&] {
                tamper<ServiceSaveAction::Begin>([](ServiceSaveReply& answer) {
                    std::get<ServiceSaveReply::Session>(answer.state).receipt.transactionID
                        = std::string(32, 'f');
                });
            } },
        { "a reply for another credential revision",
            [&] {
                tamper<ServiceSaveAction::Begin>(
                    [](ServiceSaveReply& answer) { ++answer.credentialRevision; });
            } },
        { "presence lost while the session began",
            [&] { tamper<ServiceSaveAction::Begin>([this](ServiceSaveReply&) { presence.reset(); }); } },
        { "the cartridge reloaded while the session began",
            [&] {
                ahead<ServiceSaveAction::Begin>([this]() -> QCoro::Task<> {
                    // Loads the same cartridge with the same battery bytes, so only the generation
                    // tells the reload.
                    co_await session->load(testprofile::cartridgeROM(), enrolledImage->bytes());
                });
            } },
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::invalidReply));
        EXPECT_EQ(heldMessage(), reconnect);
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(battery(), enrolledImage->bytes());
        selection.generation = generation();
    }
}

TEST_F(BeginEnrolledSaveTest, ASecondCallWhileTheFirstWaitsIsBusyAndTheFirstGoesOn)
{
    std::optional<ServiceSaveError> second;
    // Awaiting the second call inside the first one's Begin makes the overlap certain without any
    // timing. Epoch and state are compared right after it, while the first still waits: a busy
    // call must change neither.
    ahead<ServiceSaveAction::Begin>([&]() -> QCoro::Task<> {
        const std::uint64_t epoch = reconciliation->epoch();
        try {
            co_await reconciliation->beginEnrolledSave(head, selection, player, *enrolledImage);
        } catch (const ServiceSaveError& refused) {
            second = refused;
        }
        EXPECT_EQ(reconciliation->epoch(), epoch);
        EXPECT_EQ(reconciliation->state(), (State { State::Beginning {} }));
    });
    const ReconciledSaveSession ready = begin();
    EXPECT_EQ(second, ServiceSaveError(ServiceSaveError::Case::busy));
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } }));
}

TEST_F(BeginEnrolledSaveTest, RetiringWhileTheSessionBeginsLeavesTheStateIdle)
{
    ahead<ServiceSaveAction::Begin>([this]() -> QCoro::Task<> {
        reconciliation->retire();
        co_return;
    });
    // The type thrown is left open. What counts is that the failing operation, once retired, does
    // not overwrite Idle with a held state.
    EXPECT_THROW(begin(), std::exception);
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_EQ(told.back(), (State { State::Idle {} })) << "no held state after the retirement";
    EXPECT_FALSE(reconciliation->isOccupied());
}

TEST_F(BeginEnrolledSaveTest, ACredentialRenewedDuringAnyWaitIsRetiredAndHeld)
{
    // Each port the operation awaits, and the moment it renews the credential.
    const std::vector<std::pair<std::string, std::function<void(SaveReconciliationPorts&)>>> waits {
        { "identity",
            [this](SaveReconciliationPorts& ports) {
                ports.identity
                    = [this, identity = ports.identity]() -> QCoro::Task<SaveReconciliationSelection> {
                    // Like the other wrappers, this raises the current player's revision before
                    // calling the port it replaced, so the renewal has happened by the time the
                    // wait ends: started at revision 1, the operation comes back to a player at 2.
                    ++player.credentialRevision;
                    co_return co_await identity();
                };
            } },
        { "batteryDigest",
            [this](SaveReconciliationPorts& ports) {
                ports.batteryDigest = [this, digest = ports.batteryDigest](
                                          std::string romSHA1) -> QCoro::Task<std::optional<std::string>> {
                    ++player.credentialRevision;
                    co_return co_await digest(std::move(romSHA1));
                };
            } },
        { "connectPresence",
            [this](SaveReconciliationPorts& ports) {
                ports.connectPresence
                    = [this, connect = ports.connectPresence](SaveReconciliationSelection game)
                    -> QCoro::Task<prylservices::ServicePresenceContext> {
                    ++player.credentialRevision;
                    co_return co_await connect(std::move(game));
                };
            } },
        { "save",
            [this](SaveReconciliationPorts& ports) {
                ports.save
                    = [this, save = ports.save](ServiceSaveAction action) -> QCoro::Task<ServiceSaveReply> {
                    ++player.credentialRevision;
                    co_return co_await save(std::move(action));
                };
            } },
    };
    // A copy from before any renewal: it is what each run passes in and what player is set back
    // to.
    const SaveReconciliationAccount signedIn = player;
    for (const auto& [name, renewIn] : waits) {
        SCOPED_TRACE(name);
        player = signedIn;
        // Fresh ports for every case, so that just one of the four renews and the earlier wrapper
        // is gone.
        SaveReconciliationPorts ports = wiredPorts();
        renewIn(ports);
        reconciliation = makeReconciliation(std::move(ports));
        try {
            // Passes signedIn rather than calling begin, which hands over player, the very object
            // the wrappers change.
            testsupport::runTask(
                reconciliation->beginEnrolledSave(head, selection, signedIn, *enrolledImage));
            ADD_FAILURE() << "admitted for a renewed credential";
        } catch (const SaveReconciliationError& error) {
            EXPECT_EQ(error, SaveReconciliationError(ErrorCase::retired));
        }
        EXPECT_EQ(heldMessage(), reconnect);
        EXPECT_FALSE(reconciliation->isOccupied());
    }
}

TEST_F(BeginEnrolledSaveTest, AnObserverRetiringOnReadyGetsNoSession)
{
    reconciliation->onChange = [this](const State& state) {
        told.push_back(state);
        // Ready is announced before the operation returns, so an observer can retire it in
        // between. The caller must then get the retired error, not a session that has already
        // ended.
        if (std::holds_alternative<State::Ready>(state.value))
            reconciliation->retire();
    };
    EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::retired));
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_FALSE(reconciliation->isOccupied());
}

} // namespace
} // namespace savecoordinatortests
