/*
 * Drives a real TradePreparationCoordinator against scripted ports and a real journal in a
 * temporary folder. A test sets the fixture's members, calls start, a poll or cancel, which run
 * the coroutine through runTask, and then inspects the recorded actions, calls and states. The
 * ports read those members when they are called, so a change made between steps, or while a gate
 * holds a call, takes effect. Unless a test supplies its own ledger function, the built-in answer
 * updates one record as actions arrive.
 */
#include "PrylSaveCoordinator/tests/TradePreparationScript.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>
#include <QUrl>

#include <stdexcept>

namespace prylsavecoordinator::fixtures {

namespace {

// Steps a receipt back by one save so that the fresh one follows it: a fresh receipt at revision 5
// on base 4 gives a previous one at revision 4 on base 3, whose digest is the fresh one's base
// digest. The fresh receipt must have a base digest.
pryltrade::ServiceSaveReceipt previousOf(const pryltrade::ServiceSaveReceipt& fresh)
{
    auto previous = fresh;
    previous.revision = fresh.baseRevision;
    previous.digest = *fresh.baseDigest;
    previous.counter = fresh.counter - 1;
    previous.transactionID = std::string(32, '4');
    previous.baseRevision = fresh.baseRevision - 1;
    previous.baseDigest = std::string(64, 'a');
    return previous;
}

ReconciledSaveSession sessionOn(ReconciledSaveSession session, pryltrade::ServiceSaveReceipt head)
{
    session.head = std::move(head);
    return session;
}

} // namespace

// Members initialise in the order the class declares them: the start session needs the inputs and
// the previous head, and the journal needs the folder's path. The coordinator is declared last and
// so destroyed first, while the members its ports refer to still exist.
TradePreparationScript::TradePreparationScript()
    : inputs(livePresence(BaselineInputs()))
    , previousHead(previousOf(inputs.head))
    , startSession(sessionOn(*inputs.session, previousHead))
    , fresh(inputs.controlled())
    , account(inputs.account)
    , selection(inputs.selection)
    , session(startSession)
    , presence(startSession.presence)
    , journal(std::make_shared<pryltradestorage::TradeJournal>(
          QUrl::fromLocalFile(QString::fromStdString(folder.path().string())).toString().toStdString()))
{
    makeCoordinator();
}

// Calling this again replaces the coordinator but keeps the journal, the ledger record and
// everything recorded so far, so a new coordinator can be started on what an earlier one left.
void TradePreparationScript::makeCoordinator()
{
    coordinator = std::make_unique<TradePreparationCoordinator>(journal, ports());
    coordinator->setOnChange([this](State state) { states.push_back(state); });
}

// The lambdas capture this fixture and not copies of its members, so the ports must not outlive
// it.
TradePreparationPorts TradePreparationScript::ports()
{
    TradePreparationPorts made {
        [this](Action action, std::optional<std::string> sessionID) -> QCoro::Task<Reply> {
            // Recorded before the gate, so a held call already shows up in the sent actions.
            sent.emplace_back(action, sessionID);
            // Taking the gate out of the member makes it hold a single call; the next one runs
            // straight through unless a new gate is set. The local pointer keeps the promise alive
            // during the wait.
            if (auto held = std::exchange(gate, nullptr))
                co_await held->future();
            // The answer is worked out after the gate opens, so it reflects changes a test makes
            // while the call is held.
            co_return ledger ? ledger(action) : answer(action);
        },
        [this] {
            if (signedOut)
                throw std::runtime_error("No account is signed in.");
            return account;
        },
        [this]() -> QCoro::Task<SaveReconciliationSelection> {
            if (auto held = std::exchange(identityGate, nullptr))
                co_await held->future();
            // Read after the gate, so a selection changed during the wait is the one returned.
            co_return SaveReconciliationSelection(selection);
        },
        [this] { return session; },
        [this] { return presence; },
        [this](TradePreparationClaim) -> QCoro::Task<bool> {
            calls.push_back("claim");
            if (auto held = std::exchange(claimGate, nullptr))
                co_await held->future();
            co_return granted;
        },
        [this](TradePreparationClaim) -> QCoro::Task<TradeRequestBaseline> {
            calls.push_back("save");
            // With movesSession off, the coordinator receives the fresh baseline while the session
            // port still reports the session from before the save.
            if (movesSession)
                session = fresh.session();
            co_return TradeRequestBaseline(fresh);
        },
        [this](TradePreparationClaim) {
            calls.push_back("release");
            if (onRelease)
                onRelease();
        },
        [this] { calls.push_back("reset"); },
    };
    made.newPreparationID = [this] { return preparationID; };
    // Time stands still unless a test changes the clock, so expiry is exact: the starting value of
    // 1,000,000 puts a new record's end at 1,000,600.
    made.now = [this] { return clock; };
    return made;
}

TradePreparationScript::Reply TradePreparationScript::reply(std::optional<Preparation> preparation) const
{
    return Reply { "account-1", account.playerID, account.credentialRevision,
        Reply::Preparation { std::move(preparation) } };
}

pryltrade::ServiceSaveReceipt TradePreparationScript::peerHead() const
{
    auto peer = previousHead;
    peer.scope.accountID = "account-2";
    peer.scope.playerID = "player-2";
    peer.scope.campaignID = std::string(32, 'd');
    peer.transactionID = std::string(32, '6');
    return peer;
}

pryltrade::ServiceSaveReceipt TradePreparationScript::peerReady() const
{
    // The base fields are copied before revision and digest are overwritten; the other way round,
    // the receipt would name itself as its base.
    auto ready = peerHead();
    ready.baseRevision = ready.revision;
    ready.baseDigest = ready.digest;
    ready.revision += 1;
    ready.counter += 1;
    ready.digest = std::string(64, '9');
    ready.transactionID = std::string(32, '7');
    ready.purpose = pryltrade::ServiceSavePurpose::onlineCheckpoint;
    return ready;
}

TradePreparationScript::Preparation TradePreparationScript::invitation() const
{
    // The peer is on the from side here, the reverse of a preparation this player starts, so this
    // player's ready receipt belongs in toReady.
    return { preparationID, peerHead(), previousHead, std::nullopt, std::nullopt, clock + 600,
        pryltrade::ServiceLedgerTradePreparationState::preparing, std::nullopt, std::nullopt };
}

TradePreparationScript::Reply TradePreparationScript::answer(const Action& action)
{
    using PreparationState = pryltrade::ServiceLedgerTradePreparationState;
    if (const auto* prepare = std::get_if<Action::Prepare>(&action.value)) {
        // An existing record is kept, so a repeated prepare gets the same preparation back, even
        // if it asks with another id.
        if (!record)
            record = Preparation { prepare->preparationID, prepare->baseline, peerHead(), std::nullopt,
                std::nullopt, clock + 600, PreparationState::preparing, std::nullopt, prepare->purpose };
    } else if (const auto* ready = std::get_if<Action::Ready>(&action.value)) {
        // The side is chosen by comparing the receipt's scope with the from head, so the same code
        // serves own preparations and invitations. A record must already exist.
        const bool fromSide = record->from.scope == ready->receipt.scope;
        (fromSide ? record->fromReady : record->toReady) = ready->receipt;
        if (peerReadies)
            (fromSide ? record->toReady : record->fromReady) = peerReady();
        // One ready receipt leaves the state at preparing; both are needed, which peerReadies
        // achieves in a single step.
        if (record->fromReady && record->toReady)
            record->state = PreparationState::ready;
    } else if (std::holds_alternative<Action::CancelPreparation>(action.value)) {
        // Consumed, expired and already cancelled records keep their state, and the reply tells
        // the caller which one it was.
        if (record->state == PreparationState::preparing || record->state == PreparationState::ready)
            record->state = PreparationState::cancelled;
    }
    return reply(record);
}

TradePreparationProgress TradePreparationScript::start(std::optional<std::string> purpose)
{
    return testsupport::runTask(coordinator->start("player-2", std::move(purpose)));
}

TradePreparationProgress TradePreparationScript::pollCurrent()
{
    return testsupport::runTask(coordinator->pollCurrent());
}

std::optional<TradePreparationProgress> TradePreparationScript::pollIncoming()
{
    return testsupport::runTask(coordinator->pollIncoming());
}

TradePreparationProgress TradePreparationScript::cancel()
{
    return testsupport::runTask(coordinator->cancel());
}

// The member and the caller share one promise. It is started here, and the held call resumes once
// the caller finishes it.
std::shared_ptr<QPromise<void>> TradePreparationScript::holdLedger()
{
    gate = std::make_shared<QPromise<void>>();
    gate->start();
    return gate;
}

void TradePreparationScript::reserveElsewhere(
    const std::string& accountID, const std::string& origin, const std::string& playerID)
{
    const auto& head = inputs.head;
    auto scope = pryltradestorage::TradeJournalScope::make(accountID, origin, account.pathPrefix, playerID,
        head.scope.romSHA1, head.scope.campaignID, head.scope.lineage);
    // The receipt is given the same account and player as the scope, so that the two describe the
    // same holder when they are joined below.
    auto receipt = head;
    receipt.scope.accountID = accountID;
    receipt.scope.playerID = playerID;
    auto journalBaseline
        = pryltradestorage::TradeJournalBaseline::make(inputs.save, inputs.storageDigest, head.counter,
            fresh.party(), fresh.mon(0), pryltradestorage::TradeServerSaveReceipt::make(scope, receipt));
    journal->reserve(scope, platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::request("player-9", 1), journalBaseline, std::nullopt);
}

} // namespace prylsavecoordinator::fixtures
