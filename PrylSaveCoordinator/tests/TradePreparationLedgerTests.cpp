/*
 * Plays two players against one fake service through the real ledger client, so that a step of one
 * side reaches the other by way of the fake ledger. SetUp joins both, giving each a save, a
 * session, a journal and its two coordinators. A test then starts on one side, answers with an
 * incoming poll on the other and polls the first again, since a coordinator learns of its peer by
 * polling. The save port moves a player's `session` to the new head, and the tests compare the
 * records with that session.
 */
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QUrl>

#include <gtest/gtest.h>

namespace prylsavecoordinator::preparationledgertests {
namespace {

using Progress = TradePreparationProgress::Case;
using PreparationState = pryltrade::ServiceLedgerTradePreparationState;

// One player of the fake on its admitted save, with a trade journal in a folder of its own and the
// preparation and request coordinators over the real ledger client. Its save port makes the next online
// checkpoint of the same party on the fake and admits it.
struct Player {
    // Stays as it was at joining: later saves work on a copy. `inputs.head` is therefore the head
    // from before the preparation, while `session` follows the newest save.
    fixtures::BaselineInputs inputs;
    std::optional<ReconciledSaveSession> session;
    // Kept so that each later save holds the same party that was enrolled on the ledger.
    std::uint16_t firstSpecies = 1;
    std::string id;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    // Declared before the journal and the coordinators. Members are destroyed in reverse order, so
    // the folder goes after everything that may use its files.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;
    std::unique_ptr<TradePreparationCoordinator> preparation;
    std::unique_ptr<TradeRequestCoordinator> requests;
    int saves = 0;
    // Counts how often the coordinator gave its claim back; the tests expect one release when a
    // preparation ends.
    int releases = 0;
};

class TradePreparationLedgerTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        // Comes first, because joining needs the fake service that the base class prepares.
        JoinedPlayerTest::SetUp();
        // The service names what a trade delivers as the fixture cartridge does.
        fake.ledger().setCartridgeNames(fixtures::serviceNames);
        // The seeds differ so that each player gets a save scope id of its own. The last number is
        // the first species: ash enrols 25 and 26, gary 7 and 8.
        join(ash, "ash_k", 1, 25);
        join(gary, "gary_o", 2, 7);
    }

    // Follows the order the fake needs: the save gives the identity, the identity the enrolled
    // scope, and after that come the checkpoint and the session. The coordinators are built last,
    // over the finished journal.
    void join(Player& player, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies)
    {
        const auto character = joinCharacter(login);
        player.id = character.id;
        player.firstSpecies = firstSpecies;
        auto& inputs = player.inputs;
        const auto rom = fixtures::fireRed().romSHA1();
        inputs.save = fixtures::partySave(2, fixtures::baselineCounter, firstSpecies);
        // Supplies both the lineage for the enrolled scope and the digest for the checkpoint, so
        // the two describe one save image.
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(character.account, character.id, rom,
                                fakeservice::hexID(seed), identity.lineage),
            { fixtures::monster(firstSpecies), fixtures::monster(firstSpecies + 1) });
        // The counter is the one written into the save above; the head and the image have to agree
        // on it.
        inputs.head = fake.ledger().checkpoint(character.id, identity.imageDigest, fixtures::baselineCounter);
        inputs.account = SaveReconciliationAccount::make(
            character.credential->credentialRevision(), character.id, origin, prefix);
        prylservices::ServicePresenceContext presence { rom, inputs.selection.generation, 1,
            { 3, rom, character.id, inputs.account.credentialRevision } };
        // Built from the same selection, account and head that the ports hand out separately, so
        // the coordinator finds them in agreement.
        inputs.session = ReconciledSaveSession { inputs.selection, inputs.account, inputs.head,
            fake.ledger().openSession(character.id), presence };
        player.session = inputs.session;
        player.client
            = prylservices::trade::ServiceLedgerTradeClient::create(character.credential, http, clock);
        player.client->setActive(true);
        player.journal = std::make_shared<pryltradestorage::TradeJournal>(
            QUrl::fromLocalFile(QString::fromStdString(player.folder.path().string()))
                .toString()
                .toStdString());
        // Both coordinators share this journal. Each has its own set of ports, but over the same
        // client and session.
        player.preparation
            = std::make_unique<TradePreparationCoordinator>(player.journal, preparationPorts(player));
        player.requests = std::make_unique<TradeRequestCoordinator>(player.journal, requestPorts(player));
    }

    TradePreparationPorts preparationPorts(Player& player)
    {
        // The ports are given by position, so their order here has to follow that of the
        // declaration.
        return {
            [&player](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
                // Reads `player.client` at the time of the call, not when the ports are made.
                return sendLedgerTradeAction(player.client, std::move(action), std::move(sessionID));
            },
            [&player] { return player.inputs.account; },
            [&player]() -> QCoro::Task<SaveReconciliationSelection> {
                // A coroutine lambda keeps its captures in the closure and not in the coroutine
                // frame, so the ports must outlive the task they return.
                co_return SaveReconciliationSelection(player.inputs.selection);
            },
            [&player] { return player.session; },
            [&player] { return std::optional(player.session->presence); },
            [](TradePreparationClaim) -> QCoro::Task<bool> { co_return true; },
            [this, &player](
                TradePreparationClaim) -> QCoro::Task<TradeRequestBaseline> { co_return freshSave(player); },
            [&player](TradePreparationClaim) { ++player.releases; },
            [&player] { player.client->resetConnection(); },
        };
    }

    // Can be static because nothing here touches the fake. The preparation's ports need `this` for
    // the fresh save.
    static TradeRequestPorts requestPorts(Player& player)
    {
        return {
            // Only a prepared pair's baseline is quoted here.
            [](std::optional<pryltrade::ServiceSaveReceipt>) -> QCoro::Task<TradeRequestBaseline> {
                // Makes a quote fail if it asks for a baseline of its own. With no `co_return`
                // this is a plain function, so it throws at the call and not when a task is
                // awaited.
                throw std::logic_error("No baseline is prepared outside the preparation.");
            },
            [&player](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
                return sendLedgerTradeAction(player.client, std::move(action), std::move(sessionID));
            },
            [&player] { return player.inputs.account; },
            [&player]() -> QCoro::Task<SaveReconciliationSelection> {
                co_return SaveReconciliationSelection(player.inputs.selection);
            },
            [&player] { return player.session; },
            [&player] { return std::optional(player.session->presence); },
            [&player] { player.client->resetConnection(); },
        };
    }

    // The game's next save of the same party, checkpointed on the fake and admitted.
    TradeRequestBaseline freshSave(Player& player)
    {
        ++player.saves;
        auto fresh = player.inputs;
        // Counts on from the live session, not from `inputs`, so a second save would follow the
        // first. The first one gets `baselineCounter + 1`.
        const auto counter = player.session->head.counter + 1;
        fresh.save = fixtures::partySave(2, counter, player.firstSpecies);
        const auto identity
            = prylruntime::GameSaveProfile::savedIdentity(fixtures::fireRed().romSHA1(), fresh.save);
        fresh.head = fake.ledger().checkpoint(player.id, identity.imageDigest, counter);
        // The copied session takes the new head and keeps its session id, as a baseline has to
        // follow the admitted head in the same session.
        fresh.session->head = fresh.head;
        // Admits the save before the baseline is handed back. A baseline whose head the session
        // has not reached yet is refused by the coordinator.
        player.session = fresh.session;
        return fresh.controlled();
    }

    static TradePreparationProgress run(QCoro::Task<TradePreparationProgress> task)
    {
        return testsupport::runTask(std::move(task));
    }

    static constexpr const char* origin = "https://trade.example.net";
    static constexpr const char* prefix = "/api/v3";
    // The ports hold references to these players, so they must not be moved or copied once joined.
    Player ash;
    Player gary;
};

TEST_F(TradePreparationLedgerTest, BothReadySavesBecomeAPreparedPairThatARequestConsumes)
{
    auto invited = run(ash.preparation->start(gary.id, std::nullopt));
    ASSERT_EQ(invited.progressCase(), Progress::waiting);
    EXPECT_EQ(invited.preparation().fromReady, ash.session->head);
    // Gary has not saved yet, so his side still shows the head he joined with.
    EXPECT_EQ(invited.preparation().to, gary.inputs.head);

    auto answered = testsupport::runTask(gary.preparation->pollIncoming());
    ASSERT_TRUE(answered);
    // One incoming poll claims, saves and reports. Ash's save is already on the ledger, so gary's
    // report completes the pair and he skips waiting.
    ASSERT_EQ(answered->progressCase(), Progress::ready);
    // A reference into `answered`, which has to stay alive until the last check of this test.
    const auto& garyPair = *answered->pair();
    EXPECT_EQ(garyPair.baseline().head(), gary.session->head);
    EXPECT_EQ(garyPair.peerHead(), ash.session->head);
    EXPECT_EQ(gary.preparation->state(), TradePreparationCoordinator::State::ready);

    // Ash was left waiting and learns of gary's save from this poll.
    auto ready = run(ash.preparation->pollCurrent());
    ASSERT_EQ(ready.progressCase(), Progress::ready);
    const auto& ashPair = *ready.pair();
    EXPECT_NO_THROW(ashPair.requireActive());
    EXPECT_EQ(ashPair.peerHead(), gary.session->head);
    EXPECT_EQ(ash.saves, 1);
    EXPECT_EQ(gary.saves, 1);

    // The pair is quoted and confirmed: the ledger consumes the preparation for the request.
    auto quote = testsupport::runTask(ash.requests->quote(ashPair, gary.id, 0, 1));
    // The quote carries the preparation's id, which ties the request to the pair.
    EXPECT_EQ(quote.quote.preparationID, ashPair.preparation().preparationID);
    auto request = testsupport::runTask(ash.requests->confirm(quote));
    auto consumed = run(gary.preparation->pollCurrent());
    EXPECT_EQ(consumed.progressCase(), Progress::consumed);
    // Names the request that used the preparation up, so gary can tell which one it was.
    EXPECT_EQ(consumed.preparation().requestID, request.request.requestID);
    EXPECT_FALSE(gary.preparation->hasPending());
    EXPECT_EQ(gary.releases, 1);
    // The pair gary was given earlier stops being usable once his coordinator has seen the
    // preparation consumed.
    EXPECT_THROW(garyPair.requireActive(), TradePreparationError);
}

TEST_F(TradePreparationLedgerTest, ACancelledInvitationIsEndedForBothPlayers)
{
    run(ash.preparation->start(gary.id, std::nullopt));
    auto cancelled = run(ash.preparation->cancel());
    EXPECT_EQ(cancelled.progressCase(), Progress::ended);
    EXPECT_EQ(cancelled.preparation().state, PreparationState::cancelled);
    EXPECT_EQ(ash.releases, 1);
    // Nothing waits for the invited player any more.
    EXPECT_FALSE(testsupport::runTask(gary.preparation->pollIncoming()));
    // The invitation was gone before gary polled, so his game was not asked to save.
    EXPECT_EQ(gary.saves, 0);
}

TEST_F(TradePreparationLedgerTest, APreparationCancelledByThePeerEndsOnTheNextPoll)
{
    run(ash.preparation->start(gary.id, std::nullopt));
    auto answered = testsupport::runTask(gary.preparation->pollIncoming());
    ASSERT_EQ(answered->progressCase(), Progress::ready);
    // A cancel still goes through after both saves are ready, as long as no request has consumed
    // the preparation.
    EXPECT_EQ(run(gary.preparation->cancel()).progressCase(), Progress::ended);
    auto ended = run(ash.preparation->pollCurrent());
    EXPECT_EQ(ended.progressCase(), Progress::ended);
    EXPECT_EQ(ash.preparation->state(), TradePreparationCoordinator::State::ended);
    // The claim is given back as well when it was the peer who cancelled.
    EXPECT_EQ(ash.releases, 1);
}

} // namespace
} // namespace prylsavecoordinator::preparationledgertests
