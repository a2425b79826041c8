/*
 * Sets up a recovery coordinator over a real trade journal in a temporary folder, with ports that
 * tests script through shared fields. Requests to the ledger are recorded, can be held back at a
 * gate, and are answered by a test's own function or a standard one. The remaining helpers write
 * journal steps in the order a trade takes them: reserve, prepare an action, then record its
 * answer, each working on the snapshot it is given.
 */
#include "PrylSaveCoordinator/tests/TradeRecoveryScript.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

#include <QCoro/QCoroFuture>
#include <QUrl>

#include <stdexcept>

namespace prylsavecoordinator::fixtures {

using pryltrade::ServiceLedgerTradeMutation;
using pryltradestorage::TradeJournalActionIntent;
using pryltradestorage::TradeJournalSnapshot;

// The folder and the journal are both used here, so they have to be constructed before recovery
// is.
TradeRecoveryScript::TradeRecoveryScript()
    : recovery(makeRecovery(folder.path()))
{
}

std::unique_ptr<RecoveryProbe> TradeRecoveryScript::makeRecovery(const std::filesystem::path& root)
{
    // Leftovers are set aside in a sibling folder, not inside the journal's own: round-1 gets
    // round-1-aside next to it.
    return std::make_unique<RecoveryProbe>(journal,
        TradeJournalLeftovers(
            QUrl::fromLocalFile(QString::fromStdString(root.string())).toString().toStdString(),
            (root.parent_path() / (root.filename().string() + "-aside")).string()),
        recoveryPorts());
}

void TradeRecoveryScript::startOver()
{
    const auto round = folder.path() / ("round-" + std::to_string(++rounds));
    // The journal is replaced first because makeRecovery hands over whichever one is current. In
    // the other order the recovery would keep working on the old round.
    journal = std::make_shared<pryltradestorage::TradeJournal>(
        QUrl::fromLocalFile(QString::fromStdString(round.string())).toString().toStdString());
    makeCoordinator();
    recovery = makeRecovery(round);
}

TradeRecoveryPorts TradeRecoveryScript::recoveryPorts()
{
    TradeRecoveryPorts made;
    made.trade = [this](Action action) -> QCoro::Task<Reply> {
        // Recorded before the gate, so a test can see the request while its answer is still held
        // back.
        sent.emplace_back(action, std::nullopt);
        // Taking the gate out of the field makes it hold one request only. The local keeps it
        // alive during the wait.
        if (auto held = std::exchange(gate, nullptr))
            co_await held->future();
        // Chosen after the wait, so a ledger function set while the request was held still
        // applies.
        co_return ledger ? ledger(action) : TradeRequestScript::answer(action);
    };
    made.identity = [this]() -> QCoro::Task<SaveReconciliationSelection> {
        co_return SaveReconciliationSelection(selection);
    };
    made.resetTransports = [this] { ++transportResets; };
    made.newOperationID = [this] {
        // Pads the count to 32 characters: operation 7 becomes 31 d's and a 7, operation 12
        // becomes 30 d's and 12.
        const auto digits = std::to_string(++operations);
        return std::string(32 - digits.size(), 'd') + digits;
    };
    made.currentAccount = [this]() -> std::optional<SaveReconciliationAccount> {
        if (signedOut)
            return std::nullopt;
        return account;
    };
    return made;
}

ServiceLedgerTradeMutation TradeRecoveryScript::reserveMutation(const std::string& operationID) const
{
    return ServiceLedgerTradeMutation::Reserve { quoteFor(0, 1), operationID, std::nullopt };
}

TradeJournalSnapshot TradeRecoveryScript::reserveRequest()
{
    return journal->reserve(baseline.scope(), platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::request("player-2", 1),
        baseline.journalBaseline(baseline.mon(0)), std::nullopt);
}

TradeJournalSnapshot TradeRecoveryScript::reserveAccept()
{
    return journal->reserve(baseline.scope(), platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::accept("player-2", incomingRequest().requestID),
        baseline.journalBaseline(baseline.mon(0)), std::nullopt);
}

TradeJournalSnapshot TradeRecoveryScript::prepare(
    const ServiceLedgerTradeMutation& mutation, const TradeJournalSnapshot& snapshot)
{
    return journal->prepareAction(
        TradeJournalActionIntent::make(snapshot.scope, mutation), snapshot.scope, snapshot.token);
}

// Builds the intent from scope and mutation just as prepare does, so the same mutation must be
// passed to both for the answer to belong to the prepared action.
TradeJournalSnapshot TradeRecoveryScript::recordAnswer(const ServiceLedgerTradeMutation& mutation,
    pryltradestorage::TradeJournalActionOutcome outcome, const TradeJournalSnapshot& snapshot)
{
    const auto completion = pryltradestorage::TradeJournalActionCompletion::make(
        TradeJournalActionIntent::make(snapshot.scope, mutation), std::move(outcome));
    return journal->recordActionCompletion(completion, snapshot.scope, snapshot.token);
}

// Ties the abort to the original request by its operation ID and by a digest of its canonical
// body, while the abort keeps an ID of its own.
Reply TradeRecoveryScript::abortProof(
    const ServiceLedgerTradeMutation& original, const std::string& abortOperationID) const
{
    return reply(pryltrade::ServiceLedgerTradeAbort { original.scope(), abortOperationID,
        original.operationID(), TradeRecoveryValidation::digest(original.canonicalBody()) });
}

} // namespace prylsavecoordinator::fixtures
