/*
 * Drives a reconciliation from the device's loaded battery to an admitted online session, and
 * through ways it can be refused, held or retired. A full run inspects, downloads the service's
 * head, restores it into the cartridge, connects, begins a session and ends Ready. The tests steer
 * it by replacing the fixture's `send`, `trade` and `restore` handlers or by changing `selection`,
 * `presence` and `reservations`, then compare the battery, the reported states and the error. A
 * successful restore changes the cartridge generation, so work that builds on an admission first
 * takes over its selection.
 */
#include "ReconciliationFixture.hpp"
#include "TradeBaselineFixture.hpp"

#include "PrylTrade/ledger/ServiceSaveError.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

namespace savecoordinatortests {
namespace {

using namespace prylsavecoordinator;
using pryltrade::ServiceSaveAction;
using pryltrade::ServiceSaveError;
using pryltrade::ServiceSaveReply;
using ErrorCase = SaveReconciliationError::Case;

SaveReconciliationError error(ErrorCase errorCase)
{
    return SaveReconciliationError(errorCase);
}

class ReconcileBeforeOnlinePlayTest : public ReconciliationTest {
protected:
    // Makes a journal snapshot whose player, service origin and phase the caller picks, while
    // account, campaign and lineage come from the enrolment. Varying one argument at a time shows
    // which of them ties a reservation to this game.
    pryltradestorage::TradeJournalSnapshot reservation(
        const std::string& playerID, const std::string& at, pryltradestorage::TradeJournalPhase phase)
    {
        pryltradestorage::TradeJournalSnapshot snapshot;
        snapshot.scope = pryltradestorage::TradeJournalScope::make(enrolled.scope.accountID, at, prefix,
            playerID, rom, enrolled.scope.campaignID, enrolled.scope.lineage);
        snapshot.phase = phase;
        return snapshot;
    }
};

TEST_F(ReconcileBeforeOnlinePlayTest, TheServicesHeadReplacesTheBatteryAndASessionIsAdmittedOnTheReloadedGame)
{
    const std::uint64_t loaded = selection.generation;
    const ReconciledSaveSession ready = reconcile();

    EXPECT_EQ(battery(), headImage) << "the device's later save gives way to the service's head";
    EXPECT_EQ(ready.head, serviceHead);
    EXPECT_NE(ready.selection.generation, loaded);
    EXPECT_EQ(ready.selection, (SaveReconciliationSelection { selection.token, rom, generation() }));
    EXPECT_EQ(ready.account, player);
    EXPECT_EQ(ready.presence, presence);
    EXPECT_EQ(rebound, std::vector<Bytes> { headImage });
    EXPECT_EQ(told,
        (std::vector<State> { { State::Inspecting {} }, { State::Downloading {} }, { State::Restoring {} },
            { State::Connecting {} }, { State::Beginning {} }, { State::Ready { ready } } }));
    EXPECT_EQ(reconciliation->permit(), nullptr);
    EXPECT_FALSE(reconciliation->isOccupied());

    // The session the service began takes the next ordinary upload, and the admission moves to its head.
    selection = ready.selection;
    // upload() stamps the intent with the generation in `selection`, so taking over the admitted
    // selection has to come first; with the old one the intent would belong to a cartridge no
    // longer loaded.
    const pryltrade::ServiceSaveIntent next = upload(ready.head, 3);
    const auto accepted = reply<ServiceSaveReply::Accepted>(next.uploadAction(ready.sessionID));
    const ReconciledSaveSession advanced
        = reconciliation->acceptedOrdinarySave(accepted.receipt, next, ready.sessionID, ready);
    EXPECT_EQ(advanced.head, accepted.receipt);
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { advanced } }));
}

TEST_F(ReconcileBeforeOnlinePlayTest, AnAcceptedUploadThatNoLongerFitsTheAdmissionIsRefusedAndChangesNothing)
{
    const ReconciledSaveSession ready = reconcile();
    selection = ready.selection;
    const pryltrade::ServiceSaveIntent next = upload(ready.head, 3);
    const auto accepted = reply<ServiceSaveReply::Accepted>(next.uploadAction(ready.sessionID));
    const std::optional<prylservices::ServicePresenceContext> connected = presence;

    // This row gives both the expected session and the current presence the raised connection
    // generation, so those two agree and what differs is the admission itself.
    ReconciledSaveSession stalePresence = ready;
    ++stalePresence.presence.connectionGeneration;
    // Raised just while this intent is built and then put back: the intent names a generation one
    // above the admitted one, and the fixture's selection stays right for the rest of the test.
    selection.generation += 1;
    const pryltrade::ServiceSaveIntent otherGeneration = upload(ready.head, 3);
    selection.generation -= 1;
    const std::vector<std::tuple<std::string, ReconciledSaveSession, pryltrade::ServiceSaveIntent,
        std::string, std::optional<prylservices::ServicePresenceContext>>>
        cases {
            { "a stale presence", stalePresence, next, ready.sessionID, stalePresence.presence },
            { "presence disconnected", ready, next, ready.sessionID, std::nullopt },
            { "an intent of another cartridge generation", ready, otherGeneration, ready.sessionID,
                connected },
            { "another session", ready, next, std::string(32, '9'), connected },
        };
    for (const auto& [name, expected, intent, session, connection] : cases) {
        presence = connection;
        told.clear();
        EXPECT_THROW(reconciliation->acceptedOrdinarySave(accepted.receipt, intent, session, expected),
            SaveReconciliationError)
            << name;
        EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } })) << name;
        EXPECT_TRUE(told.empty()) << name;
    }
    presence = connected;
    // A receipt that does not accept the intent: the intent's own check refuses it.
    EXPECT_THROW(
        reconciliation->acceptedOrdinarySave(ready.head, next, ready.sessionID, ready), ServiceSaveError);
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } }));
}

TEST_F(ReconcileBeforeOnlinePlayTest, AnUnfinishedReservationOfThisAccountSendsTheGameToTradeRecoveryFirst)
{
    using Phase = pryltradestorage::TradeJournalPhase;
    // Each differs from a blocking reservation in one respect: another player, another origin, or
    // a phase, collected or released, that counts as finished.
    reservations = { reservation("blue", origin, Phase::delivered),
        reservation(red.id, "https://other.example.com", Phase::delivered),
        reservation(red.id, origin, Phase::collected), reservation(red.id, origin, Phase::released) };
    EXPECT_NO_THROW(reconcile()) << "reservations of others, or finished ones, do not hold the game";

    const Bytes restored = battery();
    reservations.push_back(reservation(red.id, origin, Phase::delivered));
    told.clear();
    sent = 0;
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::recoveryRequired));
    // The recovery state is empty because the local journal, not the ledger's work, stopped the
    // run; a committed trade found in the ledger is carried in the state instead.
    EXPECT_EQ(reconciliation->state(), (State { State::TradeRecovery { std::nullopt } }));
    EXPECT_EQ(
        told, (std::vector<State> { { State::Inspecting {} }, { State::TradeRecovery { std::nullopt } } }));
    EXPECT_EQ(sent, 0) << "nothing is downloaded";
    EXPECT_EQ(battery(), restored);
}

// A request to the player that no reservation answers was never journaled or sent: it holds no game. The
// player's own request, or one beside an unfinished reservation, goes to trade recovery first.
TEST_F(ReconcileBeforeOnlinePlayTest, OnlyAnUnansweredRequestToThePlayerLetsTheGameStartBesideLedgerWork)
{
    using pryltrade::ServiceLedgerTradeWork;
    using Reply = pryltrade::ServiceLedgerTradeReply;
    // A copy of the fixture's original handler, hiding the member `ledger` in this test. Wrapping
    // the copy rather than `trade` itself keeps a second pending() call from stacking on the
    // first.
    const auto ledger = trade;
    const auto pending = [&](pryltrade::ServiceLedgerTradeDirection direction) {
        // `direction` is captured by value since pending() has returned by the time the handler
        // runs. The coroutine reads its captures from the closure stored in `trade`, so `trade`
        // must not be replaced while a reply is awaited.
        trade = [&ledger, direction](pryltrade::ServiceLedgerTradeAction action) -> QCoro::Task<Reply> {
            Reply reply = co_await ledger(std::move(action));
            const pryltrade::ServiceLedgerTradeRequest request { .requestID = std::string(32, 'a'),
                .from = {},
                .to = {},
                .fromSlot = 0,
                .toSlot = 0,
                .fromGiven = prylsavecoordinator::fixtures::monster(25),
                .toGiven = prylsavecoordinator::fixtures::monster(7),
                .expires = 1 };
            // Nothing but the work is altered, so the reply's credential revision still matches
            // and the run is judged on the request alone.
            std::get<Reply::Work>(reply.state).work
                = ServiceLedgerTradeWork { ServiceLedgerTradeWork::Request { direction, request } };
            co_return reply;
        };
    };
    pending(pryltrade::ServiceLedgerTradeDirection::incoming);
    EXPECT_NO_THROW(reconcile());

    // The same incoming request as before, now beside an unfinished reservation: the phase
    // `reserved` blocks just as `delivered` does.
    reservations.push_back(reservation(red.id, origin, pryltradestorage::TradeJournalPhase::reserved));
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::recoveryRequired));
    reservations.clear();
    pending(pryltrade::ServiceLedgerTradeDirection::outgoing);
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::recoveryRequired));
}

// Another device of the player trades while this one reconciles: the ledger's work is read again once the
// session began, which cut that device off. A trade committed meanwhile sends the game to trade recovery;
// a request to the player that arrived meanwhile holds nothing.
TEST_F(ReconcileBeforeOnlinePlayTest, TheLedgersWorkIsReadAgainOnceTheSessionBegan)
{
    using pryltrade::ServiceLedgerTradeWork;
    using Reply = pryltrade::ServiceLedgerTradeReply;
    const auto ledger = trade;
    int asked = 0;
    // Leaves the first ledger reply as the fixture gives it and puts `work` into later ones. The
    // counter restarts with each call: at 1, before the session, the ledger looks unchanged, and
    // at 2, after it began, the new work appears.
    const auto laterWork = [&](ServiceLedgerTradeWork work) {
        asked = 0;
        trade = [&ledger, &asked, work](pryltrade::ServiceLedgerTradeAction action) -> QCoro::Task<Reply> {
            Reply reply = co_await ledger(std::move(action));
            if (++asked > 1)
                std::get<Reply::Work>(reply.state).work = work;
            co_return reply;
        };
    };
    const auto one = prylsavecoordinator::fixtures::monster(25);
    const auto other = prylsavecoordinator::fixtures::monster(7);
    const ServiceLedgerTradeWork committed { ServiceLedgerTradeWork::Debt {
        pryltrade::ServiceLedgerTradeStage::committed,
        { std::string(32, 'a'), std::string(32, 'b'), serviceHead, {}, 0, one, other, {}, std::nullopt },
        std::nullopt } };
    const ServiceLedgerTradeWork offered { ServiceLedgerTradeWork::Request {
        pryltrade::ServiceLedgerTradeDirection::incoming,
        { .requestID = std::string(32, 'a'), .fromGiven = other, .toGiven = one, .expires = 1 } } };

    laterWork(offered);
    // The restore moved the generation, so the second run takes the new selection in order to get
    // as far as the second read.
    selection = reconcile().selection;
    EXPECT_EQ(asked, 2);

    laterWork(committed);
    told.clear();
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::recoveryRequired));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reconciliation->state(), (State { State::TradeRecovery { committed } }));
    // Guards the index below. Beginning right before TradeRecovery shows that the work was found
    // by the read after the session began, not by the first one.
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told[told.size() - 2], (State { State::Beginning {} }));
    EXPECT_FALSE(reconciliation->isOccupied());
}

TEST_F(ReconcileBeforeOnlinePlayTest, AGameTheServiceHoldsNoSaveOfIsHeldWithItsOwnMessage)
{
    // The selection now names a cartridge the service has no save for, so it answers 404 and there
    // is no head to restore over the battery.
    selection.romSHA1 = prylruntime::GameSaveProfile::fireRed10().romSHA1();
    EXPECT_EQ(failure<ServiceSaveError>(), ServiceSaveError::httpStatus(404));
    EXPECT_EQ(heldMessage(), "This game needs a server save before online play.");
    EXPECT_EQ(battery(), before);
    EXPECT_FALSE(reconciliation->isOccupied());
}

TEST_F(ReconcileBeforeOnlinePlayTest, AReplyThatDoesNotBelongToTheAccountCartridgeOrRequestIsRefused)
{
    const std::vector<std::pair<std::string, std::function<void()>>> cases {
        { "a ledger reply for another credential revision",
            [&] {
                trade = [this](pryltrade::ServiceLedgerTradeAction action)
                    -> QCoro::Task<pryltrade::ServiceLedgerTradeReply> {
                    auto answer = co_await sendLedgerTradeAction(ledger, std::move(action));
                    ++answer.credentialRevision;
                    co_return answer;
                };
            } },
        { "a download for another player",
            [&] {
                tamper<ServiceSaveAction::Download>(
                    [](ServiceSaveReply& answer) { answer.playerID = "blue"; });
            } },
        { "a downloaded head of another cartridge",
            [&] {
                tamper<ServiceSaveAction::Download>([](ServiceSaveReply& answer) {
                    std::get<ServiceSaveReply::Snapshot>(answer.state).receipt.scope.romSHA1
                        = std::string(40, '1');
                });
            } },
        { "a downloaded revision 0",
            [&] {
                tamper<ServiceSaveAction::Download>([](ServiceSaveReply& answer) {
                    std::get<ServiceSaveReply::Snapshot>(answer.state).receipt.revision = 0;
                });
            } },
        { "a session begun on another head",
            [&] {
                // Beginning comes after Restoring, so here the battery may already be the
                // service's head; that is why the loop below accepts either image.
                tamper<ServiceSaveAction::Begin>([](ServiceSaveReply& answer) {
                    ++std::get<ServiceSaveReply::Session>(answer.state).receipt.counter;
                });
            } },
    };
    for (const auto& [name, arrange] : cases) {
        SCOPED_TRACE(name);
        arrange();
        EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::invalidReply));
        EXPECT_EQ(heldMessage(), reconnect);
        EXPECT_EQ(reconciliation->permit(), nullptr);
        const Bytes now = battery();
        EXPECT_TRUE(now == before || now == headImage) << "never a third save";
        // Puts the plain handlers back, or the next row would still meet this row's altered
        // replies and could pass for the wrong reason.
        send = [this](ServiceSaveAction action) {
            ++sent;
            return sendSaveAction(saves, std::move(action));
        };
        trade = [this](pryltrade::ServiceLedgerTradeAction action) {
            return sendLedgerTradeAction(ledger, std::move(action));
        };
    }
}

TEST_F(ReconcileBeforeOnlinePlayTest, ACartridgeReloadedDuringTheDownloadLeavesTheBatteryAlone)
{
    // Loads the same ROM with the same battery while the download is in hand, so the bytes give
    // nothing away: the run has to notice from the cartridge's identity that its target was
    // reloaded.
    ahead<ServiceSaveAction::Download>(
        [this]() -> QCoro::Task<> { co_await session->load(testprofile::cartridgeROM(), before); });
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> handed;
    // Records the permit it is given, so a null `handed` afterwards proves that restore was not
    // called.
    restore = [&](auto replacement, auto permit, auto expected) {
        handed = permit;
        return session->replaceAuthoritativeBattery(replacement, store, permit, expected);
    };
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::nativeIdentityChanged));
    EXPECT_EQ(handed, nullptr) << "no restore was attempted";
    EXPECT_EQ(battery(), before);
    EXPECT_EQ(heldMessage(), reconnect);
}

TEST_F(ReconcileBeforeOnlinePlayTest, ARestoreReceiptWithoutANewGenerationIsRefusedAndItsPermitRevoked)
{
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> handed;
    restore = [&](auto replacement, auto permit,
                  auto expected) -> QCoro::Task<prylruntime::AuthoritativeRestoreReceipt> {
        handed = permit;
        prylruntime::AuthoritativeRestoreReceipt receipt
            = co_await session->replaceAuthoritativeBattery(replacement, store, permit, expected);
        // The battery has been replaced by now; only the receipt is altered, to claim the
        // generation the permit expected before the restore, as though no reload had taken place.
        receipt.generation = permit->expectedGeneration();
        co_return receipt;
    };
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::invalidReply));
    ASSERT_NE(handed, nullptr);
    // The permit is revoked although the replacement itself finished, so a failed run leaves no
    // active permit behind.
    EXPECT_FALSE(handed->isActive());
    EXPECT_EQ(reconciliation->permit(), nullptr);
    EXPECT_EQ(heldMessage(), reconnect);
}

TEST_F(ReconcileBeforeOnlinePlayTest, RetiringDuringTheRestoreRevokesItsPermitAndLeavesTheStateIdle)
{
    std::shared_ptr<prylruntime::AuthoritativeRestorePermit> handed;
    restore = [&](auto replacement, auto permit, auto expected) {
        // `handed` is empty just on the first call, so the first run is retired midway and the
        // second, at the end of the test, goes through. Retiring precedes the replacement, so the
        // permit passed on is already revoked and the battery is left as it was.
        if (!handed)
            reconciliation->retire();
        handed = permit;
        return session->replaceAuthoritativeBattery(replacement, store, permit, expected);
    };
    EXPECT_THROW(reconcile(), std::exception);
    ASSERT_NE(handed, nullptr);
    EXPECT_FALSE(handed->isActive());
    EXPECT_EQ(reconciliation->state(), (State { State::Idle {} }));
    EXPECT_EQ(told.back(), (State { State::Idle {} })) << "no held state after the retirement";
    EXPECT_FALSE(reconciliation->isOccupied());
    EXPECT_EQ(battery(), before);
    EXPECT_NO_THROW(reconcile()) << "a new reconciliation starts after the retired one unwound";
    EXPECT_EQ(battery(), headImage);
}

TEST_F(ReconcileBeforeOnlinePlayTest, ASecondReconciliationWhileOneDownloadsIsBusyAndTheFirstGoesOn)
{
    std::optional<ServiceSaveError> second;
    std::uint64_t epoch = 0;
    ahead<ServiceSaveAction::Download>([&]() -> QCoro::Task<> {
        // Taken before the second call: the refused attempt has to leave the epoch and the
        // Downloading state as the first run set them, since that run still continues from here.
        epoch = reconciliation->epoch();
        try {
            co_await reconciliation->reconcile(selection, player);
        } catch (const ServiceSaveError& refused) {
            second = refused;
        }
        EXPECT_EQ(reconciliation->epoch(), epoch);
        EXPECT_EQ(reconciliation->state(), (State { State::Downloading {} }));
    });
    const ReconciledSaveSession ready = reconcile();
    EXPECT_EQ(second, ServiceSaveError(ServiceSaveError::Case::busy));
    EXPECT_EQ(reconciliation->state(), (State { State::Ready { ready } }));
    EXPECT_EQ(battery(), headImage);
}

TEST_F(ReconcileBeforeOnlinePlayTest, PresenceLostBeforeTheSessionBeginsIsNotAdmitted)
{
    // Presence vanishes at the last step, after the run has connected, so having been present
    // earlier is not enough for admission. The bare co_return makes this lambda a coroutine, as it
    // awaits nothing.
    ahead<ServiceSaveAction::Begin>([this]() -> QCoro::Task<> {
        presence.reset();
        co_return;
    });
    EXPECT_EQ(failure<SaveReconciliationError>(), error(ErrorCase::presenceChanged));
    EXPECT_EQ(heldMessage(), reconnect);
}

TEST_F(ReconcileBeforeOnlinePlayTest, ACancelledReconciliationIsHeldWithoutTouchingTheBattery)
{
    std::stop_source stop;
    // Stopped before the run starts, so no save request goes out and the battery has nothing to be
    // replaced with. The coordinator is called directly in order to hand it the token.
    stop.request_stop();
    EXPECT_THROW(testsupport::runTask(reconciliation->reconcile(selection, player, stop.get_token())),
        SaveReconciliationError);
    EXPECT_EQ(heldMessage(), reconnect);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(battery(), before);
}

} // namespace
} // namespace savecoordinatortests
