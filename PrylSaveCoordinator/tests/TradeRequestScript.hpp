#pragma once

#include "PrylSaveCoordinator/request/TradeRequestCoordinator.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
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

using Action = pryltrade::ServiceLedgerTradeAction;
using Reply = pryltrade::ServiceLedgerTradeReply;
using State = TradeRequestCoordinator::State;

// The player "player-1" on its live, admitted controlled save, a trade journal in a folder of its own, and
// a ledger that answers as each test scripts it: by default with no pending work and with the quote of
// exactly what was asked. Every action sent and every state announced is recorded.
class TradeRequestScript : public testing::Test {
protected:
    TradeRequestScript();

    TradeRequestPorts ports();
    void makeCoordinator();

    // A reply of "account-1" to the account's player and credential revision.
    Reply reply(Reply::State state) const;
    // The current save of "player-2" on the same cartridge.
    pryltrade::ServiceSaveReceipt peerHead() const;
    pryltrade::PartyMon peerRecord() const { return monster(150); }
    pryltrade::ServiceLedgerTradeQuote quoteFor(std::int64_t ownSlot, std::int64_t peerSlot) const;
    // The request the ledger opens for a reserve of `quote`.
    pryltrade::ServiceLedgerTradeRequest requestFor(const pryltrade::ServiceLedgerTradeQuote& quote) const;
    // The request "player-2" makes for this player's slot 0 against its own slot 1.
    pryltrade::ServiceLedgerTradeRequest incomingRequest() const;
    // The trade the ledger commits, owed to the request's `to` side, when it accepts `request`.
    static pryltrade::ServiceLedgerTradeDebt debtFor(const pryltrade::ServiceLedgerTradeRequest& request);
    // The ledger's answer to `action` when the test does not script another: a quote of what was asked, and
    // the result of every reserve, accept and cancel.
    Reply answer(const Action& action) const;

    // Runs the coordinator's quote of slot 0 against the peer's slot 1.
    TradeQuoteReview quote();
    // Quotes, then confirms that quote.
    TradeRequestReview confirm();
    // The latest reservation of the baseline's scope.
    std::optional<pryltradestorage::TradeJournalSnapshot> latest()
    {
        return journal->load(baseline.scope(), std::nullopt);
    }
    // Holds the next ledger call until the returned promise finishes.
    std::shared_ptr<QPromise<void>> holdLedger();

    // Reserves a trade in the journal for a scope of the inputs' cartridge under other names.
    void reserveElsewhere(const std::string& accountID, const std::string& origin, const std::string& prefix,
        const std::string& playerID);
    std::size_t openReservations() { return journal->inspectActiveRecovery().size(); }
    template <typename Case> std::size_t sentCount() const
    {
        std::size_t count = 0;
        for (const auto& [action, session] : sent)
            count += std::holds_alternative<Case>(action.value) ? 1 : 0;
        return count;
    }

public:
    BaselineInputs inputs;
    TradeRequestBaseline baseline;
    SaveReconciliationAccount account;
    SaveReconciliationSelection selection;
    std::optional<ReconciledSaveSession> session;
    std::optional<prylservices::ServicePresenceContext> presence;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<pryltradestorage::TradeJournal> journal;
    std::function<Reply(const Action&)> ledger;
    std::vector<std::pair<Action, std::optional<std::string>>> sent;
    std::shared_ptr<QPromise<void>> gate;
    // The account port throws while set.
    bool signedOut = false;
    int transportResets = 0;
    int operations = 0;
    std::vector<State> states;
    std::unique_ptr<TradeRequestCoordinator> coordinator;
};

} // namespace prylsavecoordinator::fixtures
