/*
 * Plays the save hub and the account services for trade controller tests, so that a test decides
 * each answer by setting fields. The hub's coroutines share one entry step that records the call,
 * waits while the hub is held and fires a one-shot hook; after it they throw a stored failure or
 * return a scripted value. The worlds build a real controller over these doubles, with profile,
 * presence and save session taken from the same inputs so that they agree. Tests set the fields
 * first, run an action and then read the model or the recorded calls.
 */
#include "QuorHost/tests/TradingControllerFixture.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoro/QCoroFuture>

#include <stdexcept>
#include <utility>

namespace quorhost::testing {

using namespace prylsavecoordinator;

// The order matters: the call is recorded before the wait, so a test can see it while it is still
// held, and the hook runs after the wait but before the caller reads its answer fields. A hook can
// therefore still change what the call returns.
QCoro::Task<> ScriptedTradingHub::step(std::string call)
{
    calls.push_back(std::move(call));
    // The local copy shares ownership of the promise, which keeps it alive across the suspension
    // although `release()` empties `m_held`.
    if (auto held = m_held)
        co_await held->future();
    // The hook is taken out before it runs, so hub calls that it triggers itself do not run it
    // again. The first call to get here uses it up.
    if (const auto hook = std::exchange(during, nullptr))
        hook();
}

void ScriptedTradingHub::hold()
{
    m_held = std::make_shared<QPromise<void>>();
    m_held->start();
}

void ScriptedTradingHub::release()
{
    // The member is emptied before the promise finishes, so calls made by whatever resumes are no
    // longer held. Without a hold in force this does nothing.
    if (const auto held = std::exchange(m_held, nullptr))
        held->finish();
}

QCoro::Task<TradeRequestBaseline> ScriptedTradingHub::prepareLocalTradePicker(std::string peer)
{
    co_await step("prepareLocalTradePicker:" + peer);
    // This failure stays set, so later calls fail as well until the test clears it. It is thrown
    // after the step, which lets a test hold a call that is going to fail.
    if (pickerFailure)
        std::rethrow_exception(pickerFailure);
    if (!pickerBaseline)
        throw std::logic_error("The test gave the picker no baseline to build.");
    // Only a picker that succeeds publishes its baseline through `preparedTradeBaseline()`; a
    // failed one leaves the earlier value in place.
    baseline = pickerBaseline;
    co_return TradeRequestBaseline(*pickerBaseline);
}

QCoro::Task<TradePreparationProgress> ScriptedTradingHub::startTradePreparation(std::string peer)
{
    co_await step("startTradePreparation:" + peer);
    if (startFailure)
        std::rethrow_exception(startFailure);
    // Starting has to return a progress, so an empty entry counts as a scripting mistake here,
    // while polling passes such an entry on.
    if (progress.empty() || !progress.front())
        throw std::logic_error("The test gave the preparation no progress.");
    auto next = *progress.front();
    progress.pop_front();
    // The hub holds a preparation until it ends or becomes a request.
    using Case = TradePreparationProgress::Case;
    // A first answer of waiting or ready makes `hasTradePreparation()` true and any other case
    // makes it false. Later polls leave the flag alone.
    preparation = next.progressCase() == Case::waiting || next.progressCase() == Case::ready;
    co_return next;
}

QCoro::Task<std::optional<TradePreparationProgress>> ScriptedTradingHub::pollTradePreparation()
{
    co_await step("pollTradePreparation");
    // A used-up script answers like a scripted empty entry instead of throwing, so a test need not
    // count the polls.
    if (progress.empty())
        co_return std::nullopt;
    auto next = progress.front();
    progress.pop_front();
    co_return next;
}

QCoro::Task<std::optional<TradePreparationProgress>> ScriptedTradingHub::cancelTradePreparation()
{
    co_await step("cancelTradePreparation");
    if (cancelFailure)
        std::rethrow_exception(cancelFailure);
    // Reached only when cancelling succeeds; after a failure the hub still reports the
    // preparation.
    preparation = false;
    co_return cancelled;
}

QCoro::Task<TradeQuoteReview> ScriptedTradingHub::quoteTrade(std::string peer, int ownSlot, int peerSlot)
{
    // Both slots go into the record, so own slot 0 for misty's slot 1 reads
    // `quoteTrade:misty:0:1`.
    co_await step("quoteTrade:" + peer + ":" + std::to_string(ownSlot) + ":" + std::to_string(peerSlot));
    if (quoteFailure)
        std::rethrow_exception(quoteFailure);
    if (!quoteReply)
        throw std::logic_error("The test gave no quote.");
    co_return TradeQuoteReview(*quoteReply);
}

QCoro::Task<TradeRequestReview> ScriptedTradingHub::confirmTrade(TradeQuoteReview review)
{
    co_await step("confirmTrade");
    // Kept before the failure check, so a confirmation that fails still shows which quote was
    // sent.
    confirmed.push_back(std::move(review));
    if (confirmFailure)
        std::rethrow_exception(confirmFailure);
    if (!confirmReply)
        throw std::logic_error("The test gave no confirmation.");
    // The request supersedes the preparation.
    preparation = false;
    co_return TradeRequestReview(*confirmReply);
}

QCoro::Task<std::optional<TradeRequestReview>> ScriptedTradingHub::inspectTradeRequest()
{
    co_await step("inspectTradeRequest");
    if (inspectFailure)
        std::rethrow_exception(inspectFailure);
    // The review is copied out, not used up, so repeated inspections find the same request until
    // the test replaces it.
    co_return std::optional<TradeRequestReview>(review);
}

QCoro::Task<prylsavecoordinator::TradeRequestStanding> ScriptedTradingHub::canActOnTradeRequest(
    TradeRequestReview)
{
    co_await step("canActOnTradeRequest");
    co_return standing;
}

QCoro::Task<> ScriptedTradingHub::acceptTrade(TradeRequestReview review)
{
    // Stored ahead of the step, so the answered review is visible even while the call is held.
    answered.push_back(std::move(review));
    co_await step("acceptTrade");
    // Unlike most failures here, this one is cleared as it is thrown: the first acceptance fails
    // and a second one goes through.
    if (const auto failure = std::exchange(acceptFailure, nullptr))
        std::rethrow_exception(failure);
}

QCoro::Task<> ScriptedTradingHub::cancelTrade(TradeRequestReview review)
{
    answered.push_back(std::move(review));
    co_await step("cancelTrade");
    // `answerFailure` is used once and belongs to this call; `cancelFailure` concerns cancelling a
    // preparation.
    if (const auto failure = std::exchange(answerFailure, nullptr))
        std::rethrow_exception(failure);
}

QCoro::Task<> ScriptedTradingHub::settleCancelledTrade(TradeRequestReview)
{
    co_await step("settleCancelledTrade");
    if (settleFailure)
        std::rethrow_exception(settleFailure);
}

QCoro::Task<bool> ScriptedTradingHub::retryTradeRecovery()
{
    co_await step("retryTradeRecovery");
    co_return recovered;
}

// The lambdas given to the controller capture this object and read its fields when called, so a
// test can change `selection`, `presentation` or `now` after construction.
TradingWorld::TradingWorld()
{
    prylservices::ServiceProfile profile;
    profile.origin = inputs.account.origin;
    profile.playerID = inputs.account.playerID;
    profile.pathPrefix = inputs.account.pathPrefix;
    services->signedIn = profile;
    services->revision = inputs.account.credentialRevision;
    services->context = inputs.session->presence;
    services->snapshot = { .context = inputs.session->presence,
        .status = prylservices::PresenceStatus::connected,
        .hasReceivedRoster = true,
        .peers = { misty() } };
    hub->admission = inputs.session;
    controller = QuorTradingController::create(
        hub, services,
        [this]() -> QCoro::Task<SaveReconciliationSelection> {
            co_return SaveReconciliationSelection(selection);
        },
        [](const SaveReconciliationSelection&) { return std::vector<std::uint8_t>(); },
        [this] { return presentation; }, [this] { return now; },
        [this](std::chrono::steady_clock::duration duration) -> QCoro::Task<> {
            // Sleeping moves the fake clock by the full duration and returns at once, so waits
            // pass without real time.
            now += duration;
            ++sleeps;
            co_return;
        });
    controller->onPreparationRecoveryRequired = [this](QUuid id) { recoveryOffers.push_back(id); };
}

// The game comes from `inputs.selection`, not from `selection`, so a test that changes the
// player's own game leaves misty on the original one.
prylservices::PresencePeer TradingWorld::misty(
    std::vector<std::string> party, std::vector<std::string> details) const
{
    prylservices::PresencePeer peer;
    peer.id = "misty";
    peer.name = "Misty";
    peer.romID = inputs.selection.romSHA1;
    peer.position.inOverworld = true;
    peer.position.party = std::move(party);
    peer.position.partyDetails = std::move(details);
    return peer;
}

TradeRequestReview TradingWorld::request(pryltrade::ServiceLedgerTradeDirection direction) const
{
    auto theirs = inputs.head;
    theirs.scope.playerID = "misty";
    // Swaps the sides so that player-1 gives species 25 both ways. Outgoing, player-1 is `from`
    // and gives slot 1; incoming, player-1 is `to` and gives slot 0, while misty gives species 7
    // from slot 1.
    const bool outgoing = direction == pryltrade::ServiceLedgerTradeDirection::outgoing;
    const pryltrade::ServiceLedgerTradeRequest ledger { .requestID = "request-1",
        .from = outgoing ? inputs.head : theirs,
        .to = outgoing ? theirs : inputs.head,
        .fromSlot = 1,
        .toSlot = 0,
        .fromGiven = fixtures::monster(outgoing ? 25 : 7),
        .toGiven = fixtures::monster(outgoing ? 7 : 25),
        .expires = 4102444800 };
    return { .id = "6f1c2f0e-8a51-4c7e-9a63-0d4e7b1c2a10",
        .direction = direction,
        .request = ledger,
        .epoch = 1,
        .account = inputs.account };
}

void TradingWorld::run(QCoro::Task<> action)
{
    testsupport::runTask(std::move(action));
}

void TradingWorld::hearOutcomes()
{
    controller->onTradeWord = [this](std::string word) { words.push_back(std::move(word)); };
    controller->onTradeFinished = [this](bool exchanged) -> QCoro::Task<> {
        finished.push_back(exchanged);
        co_return;
    };
}

std::string shownText(const QuorTradeModel& model)
{
    // The order sets the precedence: a quote hides an error, and an error hides the status. A
    // quote without detail reads as `quote: ` with nothing after it.
    if (const auto& quote = model.quote())
        return "quote: " + quote->detail.value_or("");
    if (const auto& error = model.errorMessage())
        return "error: " + *error;
    const auto& status = model.snapshot().status;
    return status.title + ": " + status.detail;
}

QuotingWorld::QuotingWorld()
{
    // Replaces the peer that the base constructor set. Her slot 1 carries the card of the same
    // record that the quote delivers below.
    services->snapshot.peers
        = { misty({ "25:5", "7:5" }, { card(fixtures::monster(25)), card(incoming()) }) };
    hub->pickerBaseline = inputs.make();
    hub->progress = { ready() };
    const pryltrade::ServiceLedgerTradeQuote terms { .baseline = inputs.head,
        .peer = theirs(),
        .slot = 0,
        .peerSlot = 1,
        .given = own(0),
        .incoming = incoming() };
    hub->quoteReply = TradeQuoteReview {
        .id = "3d0f4b8e-2c1a-4f5e-9b7d-6a8c0e1f2a3b", .quote = terms, .epoch = 1, .baseline = inputs.make()
    };
    // The expiry comes from the system clock because the world's `now` is a steady clock value
    // with no relation to calendar time.
    auto sent = request(pryltrade::ServiceLedgerTradeDirection::outgoing);
    // Far from expiring, so the screen offers its answers.
    sent.request.expires = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() + std::chrono::hours(1)).time_since_epoch())
                               .count();
    hub->confirmReply = sent;
}

pryltrade::PartyMon QuotingWorld::incoming(const std::function<void(pryltrade::fixtures::MonFields&)>& change)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = 7;
    fields.personality = fixtures::monster(7).personality();
    // The change runs last, on plain fields and before encryption, so it can override the species
    // and personality set above.
    if (change)
        change(fields);
    return pryltrade::fixtures::encryptedMon(fields);
}

std::string QuotingWorld::card(const pryltrade::PartyMon& record)
{
    // Joins values with dots: 33, 45 and 0 become `33.45.0`. Zeros are kept and an empty list
    // gives empty text.
    const auto join = [](const auto& values) {
        std::string text;
        for (const auto value : values)
            text += (text.empty() ? "" : ".") + std::to_string(value);
        return text;
    };
    return std::to_string(record.species()) + ":" + std::to_string(record.level()) + ":"
        + std::to_string(record.heldItem()) + ":" + join(record.moves()) + ":" + join(record.stats()) + ":"
        + std::to_string(record.nature());
}

pryltrade::ServiceSaveReceipt QuotingWorld::theirs() const
{
    auto head = inputs.head;
    head.scope.playerID = "misty";
    return head;
}

pryltrade::ServiceLedgerTradePreparation QuotingWorld::preparation(const std::string& peer) const
{
    auto to = theirs();
    to.scope.playerID = peer;
    return { .preparationID = "preparation-1", .from = inputs.head, .to = to };
}

TradePreparationProgress QuotingWorld::ready(pryltrade::ServiceLedgerTradeDirection direction) const
{
    auto record = preparation();
    // Only the ledger record is turned round; the baseline passed along is player-1's in both
    // directions.
    if (direction == pryltrade::ServiceLedgerTradeDirection::incoming)
        std::swap(record.from, record.to);
    return TradePreparationProgress::ready(TradePreparedPair(std::move(record), inputs.make(), nullptr));
}

pryltrade::PartyMon QuotingWorld::own(std::size_t slot) const
{
    return pryltrade::PartyMon(inputs.make().party().slot(slot), inputs.selection.romSHA1);
}

void QuotingWorld::open()
{
    run(controller->open("misty"));
    // Only the call list is cleared; answers that opening used up stay used up.
    hub->calls.clear();
}

void QuotingWorld::choose()
{
    auto& model = controller->model();
    const auto& shown = model.snapshot();
    // The slots match the scripted quote. `at` throws if the rows are not on the screen yet, so
    // the parties must be loaded first.
    model.selectOwnPokemon(shown.ownParty.at(0).id);
    model.selectPeerPokemon(shown.nearbyPlayers.at(0).party.at(1).id);
}

} // namespace quorhost::testing
