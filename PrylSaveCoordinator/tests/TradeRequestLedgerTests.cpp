#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace prylsavecoordinator::ledgertests {
namespace {

using pryltrade::ServiceLedgerTradeAction;
using pryltradestorage::TradeJournalPhase;
using State = TradeRequestCoordinator::State;
using Error = TradeRequestError::Case;
using fixtures::refusal;

// One trading player of the fake: its live controlled save, which the ledger holds as its current head, a
// trade journal in a folder of its own, and a request coordinator over the real ledger client.
struct Trader {
    fixtures::BaselineInputs inputs;
    std::optional<TradeRequestBaseline> baseline;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;
    std::unique_ptr<TradeRequestCoordinator> coordinator;
    std::vector<ServiceLedgerTradeAction> sent;
    // Runs before each action is sent.
    std::function<void(const ServiceLedgerTradeAction&)> beforeSend;

    std::optional<pryltradestorage::TradeJournalSnapshot> latest()
    {
        return journal->load(baseline->scope(), std::nullopt);
    }
    const std::string& player() const { return inputs.account.playerID; }
};

class TradeRequestLedgerTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        JoinedPlayerTest::SetUp();
        join(ash, "ash_k", 1, 25);
        join(gary, "gary_o", 2, 7);
    }

    void join(Trader& trader, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies)
    {
        const auto character = joinCharacter(login);
        auto& inputs = trader.inputs;
        const auto rom = fixtures::fireRed().romSHA1();
        inputs.save = fixtures::partySave(2, fixtures::baselineCounter, firstSpecies);
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(character.account, character.id, rom,
                                fakeservice::hexID(seed), identity.lineage),
            { fixtures::monster(firstSpecies), fixtures::monster(firstSpecies + 1) });
        inputs.head = fake.ledger().checkpoint(character.id, identity.imageDigest, fixtures::baselineCounter);
        inputs.account = SaveReconciliationAccount::make(
            character.credential->credentialRevision(), character.id, origin, prefix);
        prylservices::ServicePresenceContext presence { rom, inputs.selection.generation, 1,
            { 3, rom, character.id, inputs.account.credentialRevision } };
        inputs.session = ReconciledSaveSession { inputs.selection, inputs.account, inputs.head,
            fake.ledger().openSession(character.id), presence };
        trader.baseline = inputs.controlled();
        trader.client
            = prylservices::trade::ServiceLedgerTradeClient::create(character.credential, http, clock);
        trader.client->setActive(true);
        trader.journal = std::make_shared<pryltradestorage::TradeJournal>(
            QUrl::fromLocalFile(QString::fromStdString(trader.folder.path().string()))
                .toString()
                .toStdString());
        trader.coordinator = std::make_unique<TradeRequestCoordinator>(trader.journal, ports(trader));
    }

    static TradeRequestPorts ports(Trader& trader)
    {
        return {
            [&trader](std::optional<pryltrade::ServiceSaveReceipt>) -> QCoro::Task<TradeRequestBaseline> {
                co_return TradeRequestBaseline(*trader.baseline);
            },
            [&trader](ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
                trader.sent.push_back(action);
                if (trader.beforeSend)
                    trader.beforeSend(action);
                return sendLedgerTradeAction(trader.client, std::move(action), std::move(sessionID));
            },
            [&trader] { return trader.inputs.account; },
            [&trader]() -> QCoro::Task<SaveReconciliationSelection> {
                co_return SaveReconciliationSelection(trader.inputs.selection);
            },
            [&trader] { return trader.inputs.session; },
            [&trader] { return std::optional(trader.inputs.session->presence); },
            [&trader] { trader.client->resetConnection(); },
        };
    }

    // `from` asks `to` for its slot 1 against its own slot 0; the outgoing request.
    TradeRequestReview request(Trader& from, const Trader& to)
    {
        auto quote = testsupport::runTask(from.coordinator->quote(to.player(), 0, 1));
        return testsupport::runTask(from.coordinator->confirm(quote));
    }
    TradeRequestReview inspect(Trader& trader)
    {
        auto review = testsupport::runTask(trader.coordinator->incoming());
        if (!review)
            throw std::runtime_error("The ledger shows no open request.");
        return *review;
    }
    template <typename Case> static std::size_t sentCount(const Trader& trader)
    {
        return std::count_if(trader.sent.begin(), trader.sent.end(),
            [](const auto& action) { return std::holds_alternative<Case>(action.value); });
    }

    static constexpr const char* origin = "https://trade.example.net";
    static constexpr const char* prefix = "/api/v3";
    Trader ash;
    Trader gary;
};

TEST_F(TradeRequestLedgerTest, QuoteConfirmReceiveAndAcceptCommitTheTradeInBothJournals)
{
    auto outgoing = request(ash, gary);
    EXPECT_EQ(ash.coordinator->state(), State::requested);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
    EXPECT_EQ(ash.latest()->requestID, outgoing.request.requestID);

    auto incoming = inspect(gary);
    EXPECT_EQ(incoming.direction, pryltrade::ServiceLedgerTradeDirection::incoming);
    EXPECT_EQ(incoming.request, outgoing.request);
    EXPECT_EQ(gary.coordinator->state(), State::incoming);
    // The same open request polled again keeps its id in a new epoch.
    auto again = inspect(gary);
    EXPECT_EQ(again.id, incoming.id);
    EXPECT_NE(again.epoch, incoming.epoch);
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(gary.coordinator->accept(incoming)); }),
        Error::staleReview);

    auto commit = testsupport::runTask(gary.coordinator->accept(again));
    EXPECT_EQ(gary.coordinator->state(), State::committed);
    EXPECT_FALSE(gary.coordinator->requestReview());
    EXPECT_EQ(commit.journal.phase, TradeJournalPhase::committed);
    EXPECT_EQ(commit.journal, *gary.latest());
    EXPECT_EQ(commit.debt.incoming, ash.baseline->mon(0));
    EXPECT_EQ(commit.debt.given, gary.baseline->mon(1));
    EXPECT_EQ(commit.session, *gary.inputs.session);
    EXPECT_EQ(commit.journal.intent,
        pryltradestorage::TradeJournalIntent::accept(ash.player(), outgoing.request.requestID));

    // The requester now has a committed trade owed: it is for recovery, not for another request.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(ash.coordinator->incoming()); }),
        Error::recoveryRequired);
    EXPECT_EQ(ash.coordinator->state(), State::recoveryRequired);
}

TEST_F(TradeRequestLedgerTest, TheRequesterWithdrawsItsRequestAndMayAskAgainOnTheSameSave)
{
    auto outgoing = request(ash, gary);
    testsupport::runTask(ash.coordinator->cancel(outgoing));
    EXPECT_EQ(ash.coordinator->state(), State::cancelled);
    EXPECT_FALSE(ash.coordinator->requestReview());
    auto released = ash.latest();
    EXPECT_EQ(released->phase, TradeJournalPhase::released);
    EXPECT_EQ(released->releaseReason, pryltradestorage::TradeJournalReleaseReason::cancelled);
    EXPECT_FALSE(testsupport::runTask(gary.coordinator->incoming()));
    EXPECT_EQ(gary.coordinator->state(), State::idle);

    // The next reservation on the same save follows the cancelled one, proven by the ledger's record.
    const auto operationsBefore = sentCount<ServiceLedgerTradeAction::Operation>(ash);
    auto second = request(ash, gary);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Operation>(ash), operationsBefore + 1);
    EXPECT_NE(ash.latest()->reservationID, released->reservationID);
    EXPECT_EQ(ash.latest()->requestID, second.request.requestID);
}

TEST_F(TradeRequestLedgerTest, TheReceiverDeclinesARequestItNeverReserved)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    testsupport::runTask(gary.coordinator->cancel(incoming));
    EXPECT_EQ(gary.coordinator->state(), State::cancelled);
    auto declined = gary.latest();
    EXPECT_EQ(declined->phase, TradeJournalPhase::released);
    EXPECT_EQ(declined->intent,
        pryltradestorage::TradeJournalIntent::accept(ash.player(), outgoing.request.requestID));
    EXPECT_EQ(declined->actions.size(), 1u);
    // The ledger holds no request for the requester any more; its own reservation is left to recovery.
    EXPECT_FALSE(testsupport::runTask(ash.coordinator->incoming()));
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
}

TEST_F(TradeRequestLedgerTest, ARequestAnsweredTwiceIsSettledOnce)
{
    auto outgoing = request(ash, gary);
    auto incoming = inspect(gary);
    testsupport::runTask(gary.coordinator->accept(incoming));
    const auto trades = fake.ledger().committedTrades();

    // The requester's withdrawal comes after the acceptance: the ledger shows the debt, nothing is sent.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(ash.coordinator->cancel(outgoing)); }),
        Error::recoveryRequired);
    EXPECT_EQ(ash.coordinator->state(), State::held);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(ash), 1u);
    EXPECT_EQ(ash.latest()->phase, TradeJournalPhase::requested);
    // Accepting the same review again is refused before anything is asked.
    EXPECT_EQ(refusal<TradeRequestError>([&] { testsupport::runTask(gary.coordinator->accept(incoming)); }),
        Error::staleReview);
    EXPECT_EQ(sentCount<ServiceLedgerTradeAction::Mutate>(gary), 1u);
    EXPECT_EQ(fake.ledger().committedTrades(), trades);
}

TEST_F(TradeRequestLedgerTest, AnAcceptanceWhoseAnswerIsLostNeedsRecoveryAndIsNeverSentAgain)
{
    request(ash, gary);
    auto incoming = inspect(gary);
    gary.beforeSend = [&](const ServiceLedgerTradeAction& action) {
        if (std::holds_alternative<ServiceLedgerTradeAction::Mutate>(action.value))
            fake.ledger().dropReplies(1);
    };
    EXPECT_THROW(
        testsupport::runTask(gary.coordinator->accept(incoming)), pryltrade::ServiceLedgerTradeError);
    EXPECT_EQ(gary.coordinator->state(), State::recoveryRequired);
    auto prepared = gary.latest();
    EXPECT_EQ(prepared->phase, TradeJournalPhase::reserved);
    ASSERT_EQ(prepared->actions.size(), 1u);
    EXPECT_FALSE(prepared->actions.front().completion);
    // The journal's unanswered accept stops the next operation before it reaches the ledger.
    const auto sent = gary.sent.size();
    EXPECT_EQ(refusal<TradeRequestError>(
                  [&] { testsupport::runTask(gary.coordinator->quote(ash.player(), 0, 1)); }),
        Error::recoveryRequired);
    EXPECT_EQ(gary.sent.size(), sent);
    EXPECT_EQ(fake.ledger().committedTrades(), 1u);
}

} // namespace
} // namespace prylsavecoordinator::ledgertests
