/*
 * Checks resumePausedGame, which brings a paused game back online without a full reconciliation as
 * long as nothing has changed. Three outcomes are told apart: a session, an empty result that asks
 * for a full reconciliation, and an exception for a refusal. The setup admits a game and pauses
 * it, then records the service actions that follow. The tests change the battery, journal, head,
 * account or digest before or during the resumption, then check the outcome, the published state
 * and whether the service was asked.
 */
#include "ReconciliationFixture.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveReply;
using ErrorCase = SaveReconciliationError::Case;

// A game admitted online, then paused as the hub pauses it: the session retired, presence dropped, and
// the record of the session with the digest of the battery it left on the device.
class ResumePausedGameTest : public ReconciliationTest {
protected:
    // The order matters. The session and battery digest are recorded while the game is still
    // online, and told is cleared after the retirement so that it starts empty for the resumption.
    // The recording send goes in last, which keeps the first reconciliation out of actions.
    void SetUp() override
    {
        ReconciliationTest::SetUp();
        paused = reconcile();
        selection = paused.selection;
        pausedDigest = store.load(rom).value().image.digest();
        reconciliation->retire();
        presence.reset();
        told.clear();
        send = [this](ServiceSaveAction action) -> QCoro::Task<ServiceSaveReply> {
            actions.push_back(action.value.index());
            // Runs before the Begin action is passed on, so a test can change something after the
            // resumption has made its earlier checks but before the service opens the session.
            if (std::holds_alternative<ServiceSaveAction::Begin>(action.value) && beforeBegin)
                beforeBegin();
            co_return co_await sendSaveAction(saves, std::move(action));
        };
    }

    // Without a renewed account the resumption works from the one stored in paused. An empty
    // result is not a failure; refusals arrive as exceptions.
    std::optional<ReconciledSaveSession> resume(
        std::optional<SaveReconciliationAccount> renewed = std::nullopt)
    {
        return testsupport::runTask(reconciliation->resumePausedGame(paused, pausedDigest, renewed));
    }

    // Catches the one error type asked for and lets others escape. An empty result means that
    // nothing was thrown, whether or not a session came back.
    template <typename Error>
    std::optional<Error> failure(std::optional<SaveReconciliationAccount> renewed = {})
    {
        try {
            resume(std::move(renewed));
        } catch (const Error& error) {
            return error;
        }
        return std::nullopt;
    }

    // A battery save the player made while the game was paused.
    void playerSaves()
    {
        // Leaves pausedDigest as it was, so the stored battery no longer matches the digest
        // recorded at the pause.
        store.commit({ prylruntime::BatterySaveImage(rom, image(8), std::nullopt),
            paused.selection.generation, 0, store.load(rom).value().image.digest() });
    }

    // Positions of the alternatives in the ServiceSaveAction variant, compared with the index that
    // send records. They have to follow any reordering of that variant.
    static constexpr std::size_t download = 3;
    static constexpr std::size_t begin = 4;
    ReconciledSaveSession paused;
    std::string pausedDigest;
    std::vector<std::size_t> actions;
    std::function<void()> beforeBegin;
};

TEST_F(ResumePausedGameTest, NothingChangedResumesOnTheSameHeadWithoutTouchingTheBattery)
{
    // Expects two service actions, the download at index 3 and then the begin at index 4, with
    // presence connected in between.
    const std::optional<ReconciledSaveSession> resumed = resume();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->selection, paused.selection) << "the game was not reloaded";
    EXPECT_EQ(resumed->head, paused.head);
    EXPECT_EQ(resumed->account, player);
    EXPECT_EQ(resumed->presence, presence);
    EXPECT_NE(resumed->presence, paused.presence) << "presence is connected anew";
    EXPECT_EQ(actions, (std::vector<std::size_t> { download, begin }))
        << "the head is downloaded only to compare";
    EXPECT_EQ(battery(), headImage);
    EXPECT_EQ(generation(), paused.selection.generation);
    EXPECT_EQ(told,
        (std::vector<State> { { State::Inspecting {} }, { State::Downloading {} }, { State::Connecting {} },
            { State::Beginning {} }, { State::Ready { *resumed } } }));

    // The resumed session is the service's: an upload in it is accepted.
    const pryltrade::ServiceSaveIntent next = upload(resumed->head, 3);
    EXPECT_NO_THROW(reply<ServiceSaveReply::Accepted>(next.uploadAction(resumed->sessionID)));
}

// What changed while the game was paused.
enum class Change { playerSaved, uploadUnsettled, headMoved };

class ResumeAfterAChangeTest : public ResumePausedGameTest, public testing::WithParamInterface<Change> { };

TEST_P(ResumeAfterAChangeTest, AChangeBeforeTheServiceSessionBeginsAsksForAFullReconciliation)
{
    // The state in which the resumption should stop. A changed battery and an unsettled upload are
    // found while inspecting; a moved head shows up after the download, so that case replaces the
    // value.
    State last { State::Inspecting {} };
    switch (GetParam()) {
    case Change::playerSaved:
        playerSaves();
        break;
    case Change::uploadUnsettled:
        journal->prepare(upload(paused.head, 4), owner, std::nullopt);
        break;
    case Change::headMoved:
        // The pause retired the session on the device's side alone. The service still accepts its
        // id, which is how the head can move here.
        reply<ServiceSaveReply::Accepted>(upload(paused.head, 5).uploadAction(paused.sessionID));
        last = { State::Downloading {} };
        break;
    }
    // Read after the change, because the playerSaved case itself writes the battery; the
    // comparison below is about what the resumption does.
    const Bytes held = battery();
    EXPECT_EQ(resume(), std::nullopt);
    EXPECT_EQ(reconciliation->state(), last);
    EXPECT_EQ(std::ranges::count(actions, begin), 0) << "no service session is begun";
    EXPECT_FALSE(reconciliation->isOccupied());
    EXPECT_EQ(battery(), held) << "nothing is written to the device";
    EXPECT_EQ(presence, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Changes, ResumeAfterAChangeTest,
    testing::Values(Change::playerSaved, Change::uploadUnsettled, Change::headMoved));

TEST_F(ResumePausedGameTest, ABatteryChangedOnceTheServiceSessionBeganNeedsLocalRecovery)
{
    // The same save as in the playerSaved case above, but made after the battery was compared. By
    // then a session is being opened, so the result is an error and a held state instead of a
    // quiet request for full reconciliation.
    beforeBegin = [this] { playerSaves(); };
    EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::localRecoveryRequired));
    EXPECT_EQ(reconciliation->state(),
        (State { State::Held { "Save synchronization is incomplete. Reconnect to try again." } }));
}

TEST_F(ResumePausedGameTest, AnotherPlayerIsRefusedBeforeAnythingIsAsked)
{
    SaveReconciliationAccount other = player;
    other.playerID = "blue";
    // Refused before the run starts: no state is published, no action is sent, and the
    // reconciliation stays Idle instead of being held.
    EXPECT_EQ(failure<SaveReconciliationError>(other), SaveReconciliationError(ErrorCase::retired));
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_FALSE(reconciliation->isOccupied());
}

TEST_F(ResumePausedGameTest, AMalformedStorageDigestIsHeld)
{
    const std::string digest = pausedDigest;
    // One character short, one too long, and 64 uppercase letters, which have an accepted length
    // but the wrong case. The loop reuses one reconciliation, so being held does not prevent
    // another attempt.
    for (const std::string& malformed : { digest.substr(1), digest + "0", std::string(64, 'A') }) {
        pausedDigest = malformed;
        EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::invalidReply))
            << malformed;
        EXPECT_EQ(reconciliation->state(),
            (State { State::Held { "Save synchronization is incomplete. Reconnect to try again." } }));
    }
    EXPECT_TRUE(actions.empty());
}

TEST_F(ResumePausedGameTest, AnUnfinishedReservationSendsTheGameToTradeRecovery)
{
    pryltradestorage::TradeJournalSnapshot open;
    // The reservation belongs to another account but names the same player, service, cartridge and
    // campaign, and that is enough to block the resumption.
    open.scope = pryltradestorage::TradeJournalScope::make("another-account", origin, prefix, red.id, rom,
        paused.head.scope.campaignID, paused.head.scope.lineage);
    open.phase = pryltradestorage::TradeJournalPhase::committed;
    reservations = { open };
    EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::recoveryRequired));
    // Publishes TradeRecovery, not Held, so the state itself tells an observer that a trade must
    // be finished first.
    EXPECT_EQ(reconciliation->state(), (State { State::TradeRecovery { std::nullopt } }));
    EXPECT_TRUE(actions.empty());
}

TEST_F(ResumePausedGameTest, ACredentialRenewedWhileThePauseLastedResumesUnderTheRenewedCredential)
{
    // The character joins again, as a renewal does: the device's credential takes a new revision.
    testsupport::runTask(account->apply(expect<prylservices::ServiceProfileReply::Joined>(
        *profiles, prylservices::ServiceProfileAction::Join { red.id, std::nullopt })
                                            .join.provisioning(fake.serverProfile(red.id))));
    SaveReconciliationAccount renewed = player;
    renewed.credentialRevision = account->credentialRevision();
    // Makes sure the renewal really changed the revision; with equal revisions the rest of the
    // test would prove nothing.
    ASSERT_NE(renewed.credentialRevision, paused.account.credentialRevision);
    // The current account must carry the new revision too, since the resumption is refused when
    // the account it is given differs from the current one, as the last part of this test shows.
    player = renewed;

    const std::optional<ReconciledSaveSession> resumed = resume(renewed);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->account, renewed);
    EXPECT_EQ(resumed->head, paused.head);
    EXPECT_EQ(resumed->presence.session.credentialRevision, renewed.credentialRevision);
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { *resumed } }));

    // Resuming with the credential of before the renewal is refused, not admitted.
    reconciliation->retire();
    // Called without a renewed account, so the old revision in paused meets the newer current one.
    // Unlike the attempt by another player, this one ends in Held with a message.
    EXPECT_EQ(failure<SaveReconciliationError>(), SaveReconciliationError(ErrorCase::retired));
    EXPECT_EQ(heldMessage(), reconnect);
}

TEST_F(ResumePausedGameTest, RetiringDuringAnyWaitStopsTheResumptionAndLeavesTheStateIdle)
{
    bool retired = false;
    // Wraps a port so that its first call retires the reconciliation before it is answered.
    const auto retiring = [&](auto port) {
        // Keeps its own copy of the port, because the wrapper is then assigned over the member the
        // port came from.
        return [&, port](auto... arguments) {
            // The exchange makes just the first call retire, even if the port is awaited several
            // times. The port still answers normally afterwards, so the resumption has to notice
            // the retirement by itself.
            if (!std::exchange(retired, true))
                reconciliation->retire();
            return port(std::move(arguments)...);
        };
    };
    const std::vector<std::pair<std::string, std::function<void(SaveReconciliationPorts&)>>> waits {
        { "identity", [&](SaveReconciliationPorts& ports) { ports.identity = retiring(ports.identity); } },
        { "inspectJournal",
            [&](SaveReconciliationPorts& ports) { ports.inspectJournal = retiring(ports.inspectJournal); } },
        { "trade", [&](SaveReconciliationPorts& ports) { ports.trade = retiring(ports.trade); } },
        { "hasPendingOrdinarySave",
            [&](SaveReconciliationPorts& ports) {
                ports.hasPendingOrdinarySave = retiring(ports.hasPendingOrdinarySave);
            } },
        { "batteryDigest",
            [&](SaveReconciliationPorts& ports) { ports.batteryDigest = retiring(ports.batteryDigest); } },
        { "the download", [&](SaveReconciliationPorts& ports) { ports.save = retiring(ports.save); } },
        { "connectPresence",
            [&](SaveReconciliationPorts& ports) {
                ports.connectPresence = retiring(ports.connectPresence);
            } },
        { "the session's beginning",
            [&](SaveReconciliationPorts&) {
                // Download and begin go through the same save port, and the wrapper would fire at
                // the download. The begin is therefore reached through the beforeBegin hook.
                beforeBegin = [&] {
                    if (!std::exchange(retired, true))
                        reconciliation->retire();
                };
            } },
    };
    const Bytes stored = battery();
    for (const auto& [name, retireIn] : waits) {
        SCOPED_TRACE(name);
        retired = false;
        beforeBegin = nullptr;
        // Starts from newly wired ports in each round, so a wrapper from an earlier row cannot
        // retire the run at the wrong wait.
        SaveReconciliationPorts ports = wiredPorts();
        retireIn(ports);
        reconciliation = makeReconciliation(std::move(ports));
        told.clear();
        EXPECT_THROW(resume(), std::exception);
        // Shows that the named wait was really reached. Without it, a run that threw earlier for
        // some other reason could pass.
        EXPECT_TRUE(retired);
        EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
        // The last published state must be Idle as well: a run that went on after the retirement
        // and reported progress or Held would show here.
        EXPECT_EQ(told.back(), (State { State::Idle {} })) << "nothing is published after the retirement";
        EXPECT_FALSE(reconciliation->isOccupied());
        EXPECT_EQ(battery(), stored);
    }
}

} // namespace
} // namespace savecoordinatortests
