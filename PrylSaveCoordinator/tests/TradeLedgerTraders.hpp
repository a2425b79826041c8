/*
 * Joins two players to a fake ledger and gives each a save, a journal and a request coordinator,
 * so that tests can drive real trade requests between them. Joining builds each part from the ones
 * before it: the save gives the identity, the identity gives the ledger's head, and the head goes
 * into the session from which the baseline is taken. The coordinator's ports refer back to the
 * trader, so a trader must not be moved or copied elsewhere once joined. Since the ports read its
 * fields when called, a test can change those fields afterwards and the coordinator will see the
 * change.
 */
#pragma once

#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prylsavecoordinator::fixtures {

// One trading player of the fake: its live controlled save, which the ledger holds as its current head, a
// trade journal in a folder of its own, and a request coordinator over the real ledger client.
struct Trader {
    BaselineInputs inputs;
    std::optional<TradeRequestBaseline> baseline;
    std::shared_ptr<prylservices::ServiceAccount> credential;
    std::shared_ptr<prylservices::trade::ServiceLedgerTradeClient> client;
    // Members are destroyed in reverse order, so the coordinator and this journal reference go
    // before the folder that holds the journal's files. Keep the folder declared ahead of them.
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;
    std::unique_ptr<TradeRequestCoordinator> coordinator;
    // Actions in the order the coordinator issued them. An action is added before `beforeSend`
    // runs, so one that the hook stops by throwing is still listed.
    std::vector<pryltrade::ServiceLedgerTradeAction> sent;
    // Runs before each action is sent.
    std::function<void(const pryltrade::ServiceLedgerTradeAction&)> beforeSend;

    // Needs a joined trader: both the baseline and the journal are empty until then. The result is
    // empty if the journal has nothing for the baseline's scope.
    std::optional<pryltradestorage::TradeJournalSnapshot> latest()
    {
        return journal->load(baseline->scope(), std::nullopt);
    }
    const std::string& player() const { return inputs.account.playerID; }
    // The journal's root as a file URL, and the folder beside it where its leftovers are set aside.
    std::string journalRoot() const
    {
        return QUrl::fromLocalFile(QString::fromStdString((folder.path() / "Trades").string()))
            .toString()
            .toStdString();
    }
    std::string asideFolder() const { return (folder.path() / "Trades-aside").string(); }
};

// Two players of the fake, "ash_k" and "gary_o", each with its own save, journal and ledger client.
class TradeLedgerTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        // The base must be set up first, because the names and both joins below work on its fake
        // service.
        JoinedPlayerTest::SetUp();
        // The service names what a trade delivers as the fixture cartridge does.
        fake.ledger().setCartridgeNames(fixtures::serviceNames);
        // The last argument is the first of two consecutive species: ash is enrolled with 25 and
        // 26, gary with 7 and 8. No species is shared, so a traded one shows whose it was.
        join(ash, "ash_k", 1, 25);
        join(gary, "gary_o", 2, 7);
    }

    void join(Trader& trader, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies)
    {
        const auto character = joinCharacter(login);
        auto& inputs = trader.inputs;
        const auto rom = fireRed().romSHA1();
        inputs.save = partySave(2, baselineCounter, firstSpecies);
        // Lineage and image digest are both read from the save just made. The enrolment, the
        // checkpoint and the held image below must all come from this one save, or the ledger's
        // head would name an image that is not the trader's.
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(character.account, character.id, rom,
                                fakeservice::hexID(seed), identity.lineage),
            { monster(firstSpecies), monster(firstSpecies + 1) });
        // The checkpoint repeats the counter the save was built with, and its result becomes the
        // head that the session carries.
        inputs.head = fake.ledger().checkpoint(character.id, identity.imageDigest, baselineCounter);
        fake.ledger().holdImage(character.id, identity.imageDigest, inputs.save);
        inputs.account = SaveReconciliationAccount::make(
            character.credential->credentialRevision(), character.id, origin, prefix);
        prylservices::ServicePresenceContext presence { rom, inputs.selection.generation, 1,
            { 3, rom, character.id, inputs.account.credentialRevision } };
        inputs.session = ReconciledSaveSession { inputs.selection, inputs.account, inputs.head,
            fake.ledger().openSession(character.id), presence };
        // Taken once head, account and session are filled in, as the baseline is drawn from these
        // inputs.
        trader.baseline = inputs.controlled();
        trader.credential = character.credential;
        trader.client = prylservices::trade::ServiceLedgerTradeClient::create(trader.credential, http, clock);
        trader.client->setActive(true);
        trader.journal = std::make_shared<pryltradestorage::TradeJournal>(trader.journalRoot());
        trader.coordinator = std::make_unique<TradeRequestCoordinator>(trader.journal, ports(trader));
    }

    static TradeRequestPorts ports(Trader& trader)
    {
        // Ports are given by position, so their order must follow the fields of TradeRequestPorts.
        // The first ignores the receipt it is offered and answers with a copy of the trader's
        // present baseline, which must be set.
        return {
            [&trader](std::optional<pryltrade::ServiceSaveReceipt>) -> QCoro::Task<TradeRequestBaseline> {
                co_return TradeRequestBaseline(*trader.baseline);
            },
            [&trader](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
                // Recorded as a copy before the action is moved into the client call.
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
        // From ash to gary this quotes ash's 25 for gary's 8. Confirming takes the quote just
        // made, so the two calls go in this order.
        auto quote = testsupport::runTask(from.coordinator->quote(to.player(), 0, 1));
        return testsupport::runTask(from.coordinator->confirm(quote));
    }
    TradeRequestReview inspect(Trader& trader)
    {
        // An empty answer becomes an exception, so a test that expected an open request stops here
        // and not at a null dereference.
        auto review = testsupport::runTask(trader.coordinator->incoming());
        if (!review)
            throw std::runtime_error("The ledger shows no open request.");
        return *review;
    }
    template <typename Case> static std::size_t sentCount(const Trader& trader)
    {
        // Counts attempts, not successes, because an action is recorded before it is sent.
        return std::count_if(trader.sent.begin(), trader.sent.end(),
            [](const auto& action) { return std::holds_alternative<Case>(action.value); });
    }

    static constexpr const char* origin = "https://trade.example.net";
    static constexpr const char* prefix = "/api/v3";
    Trader ash;
    Trader gary;
};

} // namespace prylsavecoordinator::fixtures
