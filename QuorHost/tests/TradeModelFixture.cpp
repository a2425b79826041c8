/*
 * Builds the rows, snapshots, requests and quotes the trade tests start from, and scripts the
 * actions that a QuorTradeModel calls. Each callback made by actions() goes through step(), which
 * records the call, waits if hold() is in force and then throws `failure` if one is set. The
 * callbacks capture `this`, so a ScriptedTradeActions has to outlive the models that hold them.
 */
#include "QuorHost/tests/TradeModelFixture.hpp"

namespace quorhost::testing {

QuorTradePokemon tradeRow(const std::string& id, int slot, const std::string& species)
{
    return { .id = id, .slot = slot, .speciesName = species, .levelText = "Level 12", .canTrade = true };
}

QuorTradeSnapshot readySnapshot()
{
    return {
        .id = QUuid::createUuid(),
        .status = { .title = "Trade",
            .detail = "Choose",
            .tone = QuorTradeStatus::Tone::ready,
            .canPrepare = true,
            .canChoose = true,
            .canRefresh = true,
            .canRetry = true },
        .ownParty = { tradeRow("own-0", 0), tradeRow("own-1", 1, "ONIX") },
        .nearbyPlayers = { { .id = "misty",
            .displayName = "Misty",
            .party = { tradeRow("peer-0", 0, "STARYU"), tradeRow("peer-1", 1, "PSYDUCK") },
            .canSelect = true } },
    };
}

// All three answers are allowed whatever the direction, so what a model offers for this request is
// decided by direction and expiry.
QuorTradeRequest pendingRequest(QuorTradeRequest::Direction direction)
{
    return { .id = "request-1",
        .direction = direction,
        .peerName = "Misty",
        .offered = tradeRow("own-0", 0),
        .requested = tradeRow("peer-1", 1, "PSYDUCK"),
        .canAccept = true,
        .canDecline = true,
        .canCancel = true };
}

void ScriptedTradeActions::hold()
{
    m_held = std::make_shared<QPromise<void>>();
    m_held->start();
}

void ScriptedTradeActions::release()
{
    if (m_held)
        m_held->finish();
    m_held.reset();
}

// The call is recorded before the wait, so a test can see it while it is still held. The local
// copy keeps the promise alive for a waiting call after release() drops the member. `failure` is
// read after the wait, so it can still be set while a call is held.
QCoro::Task<> ScriptedTradeActions::step(std::string call)
{
    calls.push_back(std::move(call));
    if (auto held = m_held)
        co_await held->future();
    if (failure)
        std::rethrow_exception(failure);
}

QuorTradeActions ScriptedTradeActions::actions()
{
    const auto named = [this](std::string name) {
        return [this, name](
                   QUuid id) { return step(name + ":" + id.toString(QUuid::WithoutBraces).toStdString()); };
    };
    const auto answer = [this](std::string name) {
        return [this, name](QuorTradeRequestAction action) { return step(name + ":" + action.requestID); };
    };
    return {
        .prepare = named("prepare"),
        .refresh = named("refresh"),
        .quote = [this](QuorTradeSelection selection) -> QCoro::Task<QuorTradeQuote> {
            // quoteReply is dereferenced as soon as this returns, so it must be set by then unless
            // `failure` is.
            co_await step("quote:" + selection.ownPokemonID + "/" + selection.peerPokemonID);
            // QCoro moves from a non-const lvalue given to co_return: hand it a copy.
            co_return QuorTradeQuote(*quoteReply);
        },
        .send = [this](QuorTradeQuote quote) -> QCoro::Task<> {
            // Stored before step(), so it is filled even when the send is held or fails.
            sentQuote = quote;
            return step("send");
        },
        .accept = answer("accept"),
        .decline = answer("decline"),
        .cancel = answer("cancel"),
        .retry = named("retry"),
    };
}

QuorTradeQuote matchingQuote(const QuorTradeModel& model, bool needsConfirmation)
{
    // All three choices must have been made, since each optional is dereferenced here.
    return {
        .id = QUuid::createUuid(),
        .selection = { model.snapshot().id, *model.selectedPeerID(), *model.selectedOwnPokemonID(),
            *model.selectedPeerPokemonID() },
        .peerName = model.selectedPeer()->displayName,
        .offered = *model.selectedOwnPokemon(),
        .requested = *model.selectedPeerPokemon(),
        .detail = "Level 12 for level 12",
        .needsConfirmation = needsConfirmation,
    };
}

} // namespace quorhost::testing
