#pragma once

#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradePreparationError.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QPromise>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace prylsavecoordinator::fixtures {

// The player "player-1" admitted on its live save with "player-2" as the peer, a trade journal in a folder of
// its own, and a ledger that keeps one preparation as the ledger would unless a test scripts another answer.
// The save port makes the fresh save that follows the admitted head and moves the admitted session to it.
// Every action sent, every port effect and every state announced is recorded.
class TradePreparationScript : public testing::Test {
public:
    using Action = pryltrade::ServiceLedgerTradeAction;
    using Reply = pryltrade::ServiceLedgerTradeReply;
    using Preparation = pryltrade::ServiceLedgerTradePreparation;
    using State = TradePreparationCoordinator::State;

protected:
    TradePreparationScript();

    TradePreparationPorts ports();
    void makeCoordinator();

    // A reply of "account-1" to the account's player and credential revision.
    Reply reply(std::optional<Preparation> preparation) const;
    pryltrade::ServiceSaveReceipt peerHead() const;
    // The fresh save the peer reports ready.
    pryltrade::ServiceSaveReceipt peerReady() const;
    // The peer's invitation to this player's admitted head.
    Preparation invitation() const;
    // What the ledger answers when the test scripts nothing else; keeps `record`.
    Reply answer(const Action& action);

    TradePreparationProgress start(std::optional<std::string> purpose = std::nullopt);
    TradePreparationProgress pollCurrent();
    std::optional<TradePreparationProgress> pollIncoming();
    TradePreparationProgress cancel();
    // Holds the next ledger call until the returned promise finishes.
    std::shared_ptr<QPromise<void>> holdLedger();
    template <typename Case> std::size_t sentCount() const
    {
        std::size_t count = 0;
        for (const auto& [action, session] : sent)
            count += std::holds_alternative<Case>(action.value) ? 1 : 0;
        return count;
    }
    std::size_t calledCount(const std::string& call) const
    {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    // Reserves a trade in the journal for a scope of the inputs' cartridge under other names.
    void reserveElsewhere(
        const std::string& accountID, const std::string& origin, const std::string& playerID);

public:
    // The inputs of the fresh save.
    BaselineInputs inputs;
    // The admitted head the preparation starts from, which the fresh save follows.
    pryltrade::ServiceSaveReceipt previousHead;
    ReconciledSaveSession startSession;
    TradeRequestBaseline fresh;
    SaveReconciliationAccount account;
    SaveReconciliationSelection selection;
    std::optional<ReconciledSaveSession> session;
    std::optional<prylservices::ServicePresenceContext> presence;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;

    // The ledger's preparation.
    std::optional<Preparation> record;
    // The peer reports its ready save together with this player's.
    bool peerReadies = false;
    std::function<Reply(const Action&)> ledger;
    std::vector<std::pair<Action, std::optional<std::string>>> sent;
    std::shared_ptr<QPromise<void>> gate;
    std::shared_ptr<QPromise<void>> identityGate;
    std::shared_ptr<QPromise<void>> claimGate;
    bool granted = true;
    // The save port moves the admitted session to the fresh save.
    bool movesSession = true;
    // The account port throws while set.
    bool signedOut = false;
    std::int64_t clock = 1'000'000;
    std::string preparationID = "0123456789abcdef0123456789abcdef";
    // "claim", "release", "reset" and "save", in order.
    std::vector<std::string> calls;
    std::function<void()> onRelease;
    std::vector<State> states;
    std::unique_ptr<TradePreparationCoordinator> coordinator;
};

} // namespace prylsavecoordinator::fixtures
