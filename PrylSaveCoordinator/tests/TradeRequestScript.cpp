/*
 * Builds the scripted world in which the coordinator's tests run: a real journal in a temporary
 * folder, and ports that answer from the fixture's own members. A call from the coordinator enters
 * through a port, is recorded, may wait at the gate, and is answered by the test's script or else
 * by answer(). The ports read the members at call time, so a test can change the account, session
 * or ledger after construction.
 */
#include "PrylSaveCoordinator/tests/TradeRequestScript.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>
#include <QUrl>

#include <stdexcept>

namespace prylsavecoordinator::fixtures {

namespace {

std::string folderURL(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString().toStdString();
}

} // namespace

// Members are initialised in the order they are declared, so inputs comes first and folder exists
// before the journal asks for its path. The live session and presence are copies, which a test can
// change without touching the baseline.
TradeRequestScript::TradeRequestScript()
    : inputs(livePresence(BaselineInputs()))
    , baseline(inputs.controlled())
    , account(inputs.account)
    , selection(inputs.selection)
    , session(inputs.session)
    , presence(inputs.session->presence)
    , journal(std::make_shared<pryltradestorage::TradeJournal>(folderURL(folder.path())))
{
    makeCoordinator();
}

void TradeRequestScript::makeCoordinator()
{
    // Calling this again replaces the coordinator but keeps the journal and everything recorded so
    // far.
    coordinator = std::make_unique<TradeRequestCoordinator>(journal, ports());
    coordinator->setOnChange([this](State state) { states.push_back(state); });
}

TradeRequestPorts TradeRequestScript::ports()
{
    // The ports are given by position, so their order must follow the struct's. The coroutine
    // lambdas reach the fixture through their captured this, so the ports must outlive any call
    // that is still suspended.
    TradeRequestPorts made {
        [this](std::optional<pryltrade::ServiceSaveReceipt>) -> QCoro::Task<TradeRequestBaseline> {
            co_return TradeRequestBaseline(baseline);
        },
        [this](Action action, std::optional<std::string> sessionID) -> QCoro::Task<Reply> {
            // Recorded before the wait, so a test can see the action while its reply is held.
            sent.emplace_back(action, sessionID);
            // Taking the gate also clears it, so one call waits and the following ones pass
            // straight through.
            if (auto held = std::exchange(gate, nullptr))
                co_await held->future();
            // The script is looked up after the wait, so one set while the call is held still
            // applies.
            co_return ledger ? ledger(action) : answer(action);
        },
        [this] {
            if (signedOut)
                throw std::runtime_error("No account is signed in.");
            return account;
        },
        [this]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(selection);
        },
        [this] { return session; },
        [this] { return presence; },
        [this] { ++transportResets; },
    };
    // Makes operation ids predictable yet 32 characters long: the first is 31 times c and then 1,
    // the twelfth is 30 times c and then 12. Reservation ids keep their default maker.
    made.newOperationID = [this] {
        const auto digits = std::to_string(++operations);
        return std::string(32 - digits.size(), 'c') + digits;
    };
    return made;
}

Reply TradeRequestScript::reply(Reply::State state) const
{
    return Reply { "account-1", account.playerID, account.credentialRevision, std::move(state) };
}

pryltrade::ServiceSaveReceipt TradeRequestScript::peerHead() const
{
    // Starts from this player's head so that the cartridge matches, then changes what makes it
    // another player's save.
    auto peer = inputs.head;
    peer.scope.accountID = "account-2";
    peer.scope.playerID = "player-2";
    peer.scope.campaignID = std::string(32, 'd');
    peer.transactionID = std::string(32, '6');
    return peer;
}

pryltrade::ServiceLedgerTradeQuote TradeRequestScript::quoteFor(
    std::int64_t ownSlot, std::int64_t peerSlot) const
{
    // The given record follows the slot asked for, while the incoming one is peerRecord() whatever
    // the peer slot.
    return { baseline.head(), peerHead(), ownSlot, peerSlot, baseline.mon(ownSlot), peerRecord(),
        std::nullopt, std::nullopt };
}

pryltrade::ServiceLedgerTradeRequest TradeRequestScript::requestFor(
    const pryltrade::ServiceLedgerTradeQuote& quote) const
{
    return { std::string(32, 'a'), quote.baseline, quote.peer, quote.slot, quote.peerSlot, quote.given,
        quote.incoming, std::vector<std::uint8_t>(10, 0xbb), std::vector<std::uint8_t>(10, 0xcc),
        2'000'000'000, std::nullopt, std::nullopt };
}

pryltrade::ServiceLedgerTradeRequest TradeRequestScript::incomingRequest() const
{
    // The mirror of requestFor(quoteFor(0, 1)): heads, slots, records and the two byte runs change
    // places, and the id stays the same.
    return { std::string(32, 'a'), peerHead(), baseline.head(), 1, 0, peerRecord(), baseline.mon(0),
        std::vector<std::uint8_t>(10, 0xcc), std::vector<std::uint8_t>(10, 0xbb), 2'000'000'000, std::nullopt,
        std::nullopt };
}

pryltrade::ServiceLedgerTradeDebt TradeRequestScript::debtFor(
    const pryltrade::ServiceLedgerTradeRequest& request)
{
    // The request's to side comes first. For incomingRequest() that is this player, giving slot 0
    // and receiving peerRecord().
    return { request.requestID, std::string(32, 'f'), request.to, request.from, request.toSlot,
        request.toGiven, request.fromGiven, request.toNickname, std::nullopt };
}

Reply TradeRequestScript::answer(const Action& action) const
{
    if (const auto* mutate = std::get_if<Action::Mutate>(&action.value)) {
        const auto& mutation = mutate->mutation;
        if (const auto* reserve
            = std::get_if<pryltrade::ServiceLedgerTradeMutation::Reserve>(&mutation.value())) {
            auto request = requestFor(reserve->quote);
            // The result repeats the mutation's operation id. A reserve carries the request, an
            // accept carries the debt under its trade id, and a cancel carries neither.
            return reply(pryltrade::ServiceLedgerTradeResult { pryltrade::ServiceLedgerTradeKind::reserve,
                mutation.operationID(), request.requestID, request, std::nullopt, std::nullopt });
        }
        if (const auto* accept
            = std::get_if<pryltrade::ServiceLedgerTradeMutation::Accept>(&mutation.value())) {
            auto debt = debtFor(accept->request);
            return reply(pryltrade::ServiceLedgerTradeResult { pryltrade::ServiceLedgerTradeKind::accept,
                mutation.operationID(), debt.tradeID, std::nullopt, debt, std::nullopt });
        }
        if (const auto* cancel
            = std::get_if<pryltrade::ServiceLedgerTradeMutation::Cancel>(&mutation.value()))
            return reply(pryltrade::ServiceLedgerTradeResult { pryltrade::ServiceLedgerTradeKind::cancel,
                mutation.operationID(), cancel->request.requestID, std::nullopt, std::nullopt,
                std::nullopt });
    }
    if (const auto* asked = std::get_if<Action::Quote>(&action.value)) {
        auto quote = quoteFor(asked->slot, asked->peerSlot);
        // Repeats the preparation asked about, so quotes on a prepared pair are accepted by
        // default too.
        quote.preparationID = asked->preparationID;
        return reply(quote);
    }
    // Reached for the work question, and for a mutation that is none of the three kinds above.
    return reply(Reply::Work {});
}

TradeQuoteReview TradeRequestScript::quote()
{
    return testsupport::runTask(coordinator->quote("player-2", 0, 1));
}

TradeRequestReview TradeRequestScript::confirm()
{
    return testsupport::runTask(coordinator->confirm(quote()));
}

std::shared_ptr<QPromise<void>> TradeRequestScript::holdLedger()
{
    // The port takes the fixture's pointer when the next call arrives; the returned copy lets the
    // test finish the promise later.
    gate = std::make_shared<QPromise<void>>();
    gate->start();
    return gate;
}

void TradeRequestScript::reserveElsewhere(const std::string& accountID, const std::string& origin,
    const std::string& prefix, const std::string& playerID)
{
    const auto& head = inputs.head;
    // The cartridge, campaign and lineage stay those of the inputs, so a test varies just the
    // names it passes.
    auto scope = pryltradestorage::TradeJournalScope::make(
        accountID, origin, prefix, playerID, head.scope.romSHA1, head.scope.campaignID, head.scope.lineage);
    // The receipt has to name the same account and player as the scope it is stored under.
    auto receipt = head;
    receipt.scope.accountID = accountID;
    receipt.scope.playerID = playerID;
    auto journalBaseline = pryltradestorage::TradeJournalBaseline::make(inputs.save, inputs.storageDigest,
        head.counter, baseline.party(), baseline.mon(0),
        pryltradestorage::TradeServerSaveReceipt::make(scope, receipt));
    // A random reservation id lets a test call this more than once without a clash. The
    // reservation is left unfinished, which is what the quote tests look for.
    journal->reserve(scope, platform::randomUuid(),
        pryltradestorage::TradeJournalIntent::request("player-9", 1), journalBaseline, std::nullopt);
}

} // namespace prylsavecoordinator::fixtures
