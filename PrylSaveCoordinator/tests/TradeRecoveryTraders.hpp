/*
 * Gives each of the two traders a recovery coordinator and lets tests drive it synchronously. A
 * coordinator's requests go through ports that record them in the trader's `sent`, run its
 * optional hook and then pass them to its ledger client. The ports refer to the trader itself, so
 * a test that changes the trader's inputs or hook also changes what an existing coordinator sees.
 */
#pragma once

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/tests/TradeLedgerTraders.hpp"
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"

#include <QString>

#include <memory>

namespace prylsavecoordinator::fixtures {

// The two players of the fake, each with a recovery coordinator over its own journal and ledger client.
class TradeRecoveryLedgerTest : public TradeLedgerTest {
protected:
    void SetUp() override
    {
        TradeLedgerTest::SetUp();
        ashRecovery = recoveryOf(ash);
        garyRecovery = recoveryOf(gary);
    }

    static std::unique_ptr<RecoveryProbe> recoveryOf(Trader& trader)
    {
        return std::make_unique<RecoveryProbe>(trader.journal,
            TradeJournalLeftovers(trader.journalRoot(), trader.asideFolder()), recoveryPorts(trader));
    }
    static TradeRecoveryPorts recoveryPorts(Trader& trader)
    {
        TradeRecoveryPorts made;
        made.trade = [&trader](pryltrade::ServiceLedgerTradeAction action) {
            // Recorded before the hook runs, so a mutation the hook throws away still shows in
            // `sent`. The copy is needed because the action is moved into the send below.
            trader.sent.push_back(action);
            if (trader.beforeSend)
                trader.beforeSend(action);
            return sendLedgerTradeAction(trader.client, std::move(action));
        };
        made.identity = [&trader]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(trader.inputs.selection);
        };
        made.resetTransports = [&trader] { trader.client->resetConnection(); };
        made.newOperationID = [] {
            // A UUID in its usual 36-character form loses its four dashes here and becomes 32
            // lower-case digits.
            return QString::fromStdString(platform::randomUuid()).remove('-').toLower().toStdString();
        };
        made.currentAccount = [&trader] { return std::optional(trader.inputs.account); };
        return made;
    }

    static TradeRecoveryOutcome recover(Trader& trader, RecoveryProbe& recovery)
    {
        return testsupport::runTask(recovery.recover(trader.inputs.selection, trader.inputs.account));
    }
    // Whether the ledger holds no work for the trader.
    bool ledgerIdle(Trader& trader)
    {
        // Asks the client directly instead of through the ports, so the question is not added to
        // `sent` and the hook cannot stop it.
        const auto reply = testsupport::runTask(
            sendLedgerTradeAction(trader.client, { pryltrade::ServiceLedgerTradeAction::Work {} }));
        return !std::get<pryltrade::ServiceLedgerTradeReply::Work>(reply.state).work;
    }
    // Every unanswered mutation of the trader's reservation settled, one after the other.
    pryltradestorage::TradeJournalSnapshot resolveAll(Trader& trader, RecoveryProbe& recovery)
    {
        return recovery.run<pryltradestorage::TradeJournalSnapshot>(
            64, [&](std::uint64_t epoch) -> QCoro::Task<pryltradestorage::TradeJournalSnapshot> {
                // The trader needs a journaled reservation, since the latest snapshot is
                // dereferenced at once. Each round continues from the snapshot that `resolve`
                // returns, and the loop ends when that one has no unresolved mutation left.
                auto snapshot = *trader.latest();
                while (const auto intent = TradeRecoveryCoordinator::unresolved(snapshot))
                    snapshot = co_await recovery.resolve(*intent, snapshot, trader.inputs.account, epoch);
                co_return snapshot;
            });
    }
    void settle(Trader& trader, RecoveryProbe& recovery, const pryltrade::ServiceLedgerTradeRequest& request)
    {
        testsupport::runTask(recovery.settleRequest(request, trader.inputs.selection, trader.inputs.account));
    }
    // Mutations are lost on their way to the ledger while set.
    static void loseMutations(Trader& trader)
    {
        trader.beforeSend = [](const pryltrade::ServiceLedgerTradeAction& action) {
            // Only mutations throw; reads such as `Work` still go on to the ledger.
            if (std::holds_alternative<pryltrade::ServiceLedgerTradeAction::Mutate>(action.value))
                throw pryltrade::ServiceLedgerTradeError::network(7);
        };
    }

    std::unique_ptr<RecoveryProbe> ashRecovery;
    std::unique_ptr<RecoveryProbe> garyRecovery;
};

} // namespace prylsavecoordinator::fixtures
