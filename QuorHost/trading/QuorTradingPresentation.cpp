#include "QuorHost/trading/QuorTradingController.hpp"

#include "QuorHost/trading/QuorTradingCards.hpp"
#include "QuorHost/trading/TradeWords.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <algorithm>

namespace quorhost {

using prylsavecoordinator::TradeRequestError;
using prylsavecoordinator::TradeRequestStanding;
using pryltrade::ServiceLedgerTradeDirection;

namespace {

// The same account and cartridge; the cartridge's generation is not compared.
bool sameAccountAndCartridge(const trading::Context& a, const trading::Context& b)
{
    return a.account == b.account && a.selection.token == b.selection.token
        && a.selection.romSHA1 == b.selection.romSHA1;
}

QuorTradeStatus requestStatus(ServiceLedgerTradeDirection direction)
{
    const bool incoming = direction == ServiceLedgerTradeDirection::incoming;
    return { .title = incoming ? "Trade request" : "Request sent",
        .detail
        = incoming ? "Review both Pokémon before accepting." : "Waiting for the other player to respond.",
        .tone = QuorTradeStatus::Tone::waiting,
        .canPrepare = false,
        .canChoose = false,
        .canRefresh = true,
        .canRetry = true,
        .returnToGameOnly = false };
}

} // namespace

std::string QuorTradingController::displayName(const std::string& playerID)
{
    const auto roster = m_services->presence().peers;
    const auto entry = std::ranges::find(roster, playerID, &prylservices::PresencePeer::id);
    if (entry != roster.end())
        return m_knownNames[playerID] = entry->name;
    const auto known = m_knownNames.find(playerID);
    return known != m_knownNames.end() ? known->second : std::string(trading::unnamedPlayer);
}

bool QuorTradingController::leftTheRoster(
    const std::string& peerID, std::optional<std::chrono::steady_clock::time_point>& missing)
{
    // A roster blip, or this player's own reconnection, is not the other player leaving.
    constexpr auto grace = std::chrono::seconds(3);
    const auto presence = m_services->presence();
    const auto shown = std::ranges::find(presence.peers, peerID, &prylservices::PresencePeer::id);
    if (shown != presence.peers.end())
        m_knownNames[peerID] = shown->name;
    if (presence.status != prylservices::PresenceStatus::connected || !presence.hasReceivedRoster
        || shown != presence.peers.end()) {
        missing.reset();
        return false;
    }
    if (!missing)
        missing = m_clock();
    return m_clock() - *missing >= grace;
}

bool QuorTradingController::preparationPeerLeft(const std::string& peerID)
{
    return leftTheRoster(peerID, m_preparationPeerMissing);
}

bool QuorTradingController::requestPeerLeft(const prylsavecoordinator::TradeRequestReview& review)
{
    followPeer(review, true);
    return leftTheRoster(trading::requestPeerID(review), m_requestPeerMissing);
}

void QuorTradingController::rosterChanged()
{
    if (m_request)
        followPeer(*m_request, false);
}

void QuorTradingController::followPeer(const prylsavecoordinator::TradeRequestReview& review, bool look)
{
    // A game that was away settles the request it left as it starts again, before it shows in the world: a
    // requester's withdraws his open request, a receiver's declines the one she had accepted. A requester
    // never withdraws it himself after, so any moment of his absence since it was shown counts. A receiver
    // back in the world may decline by hand, so only her absence at the last look at which the request was
    // open, or since, counts. Only the received roster of a connected presence says who is in the world; a
    // moment's lack counts, as a game killed and started again is gone only for a moment.
    const auto presence = m_services->presence();
    if (presence.status != prylservices::PresenceStatus::connected || !presence.hasReceivedRoster)
        return;
    const bool listed
        = std::ranges::find(presence.peers, trading::requestPeerID(review), &prylservices::PresencePeer::id)
        != presence.peers.end();
    const bool outgoing = review.direction == ServiceLedgerTradeDirection::outgoing;
    if (!listed)
        m_peerAway = review.request.requestID;
    else if (outgoing && look && m_peerAway == review.request.requestID)
        m_peerAway.reset();
}

bool QuorTradingController::endedWhilePeerAway(const prylsavecoordinator::TradeRequestReview& review) const
{
    return m_peerAway == review.request.requestID;
}

std::string QuorTradingController::otherPlayer(
    const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context)
{
    const auto& from = preparation.from.scope.playerID;
    return from == context.account.playerID ? preparation.to.scope.playerID : from;
}

std::optional<std::string> QuorTradingController::calledOff(
    const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context)
{
    // This player's own withdrawal is told by the screen it was made on; a poll finds only the other's. Only
    // a player whose game got ready for the trade may have called it off: before that, his device also ends
    // one it cannot take part in (made for a save his game no longer plays), which no one chose. The other
    // player's preparation that ended otherwise (their app stopped during their check) never started.
    const auto name = displayName(otherPlayer(preparation, context));
    const bool own = preparation.from.scope.playerID == context.account.playerID;
    const bool cancelled = preparation.state == pryltrade::ServiceLedgerTradePreparationState::cancelled;
    if (cancelled && (own ? preparation.toReady : preparation.fromReady))
        return trading::sentenceStart(name) + " called off the trade.";
    if (!own)
        return trading::tradeNotStartedWord(name);
    if (cancelled)
        return trading::tradeWithNotStartedWord(name);
    return std::nullopt;
}

bool QuorTradingController::requestOverdue(
    const pryltrade::ServiceLedgerTradePreparation& preparation, const Context& context)
{
    // Once both games saved, the other player's check of the chosen trade and the request it sends take a
    // few calls to the ledger. Longer, that check stalls or its app hangs, still in the world.
    constexpr auto requestComesWithin = std::chrono::seconds(20);
    // A player who started the preparation holds only their own game, and leaves it when they like.
    if (preparation.from.scope.playerID == context.account.playerID) {
        m_awaitedRequest.reset();
        return false;
    }
    if (!m_awaitedRequest || m_awaitedRequest->preparationID != preparation.preparationID)
        m_awaitedRequest = AwaitedRequest { preparation.preparationID, m_clock() };
    return m_clock() - m_awaitedRequest->since >= requestComesWithin;
}

QCoro::Task<> QuorTradingController::callOffPreparation(std::string word, Context current)
{
    m_preparationPeerMissing.reset();
    m_awaitedRequest.reset();
    const auto hub = m_coordinator.lock();
    if (!hub)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto shown = m_presentationID();
    const auto ended = co_await hub->cancelTradePreparation();
    // The request went out as the preparation was called off: it is what the player sees next.
    if (ended && ended->progressCase() == prylsavecoordinator::TradePreparationProgress::Case::consumed)
        co_return;
    if (shown)
        co_await completePresentation(current, false, shown, std::nullopt, std::nullopt, std::move(word));
}

QuorTradePokemon QuorTradingController::pokemonRow(
    std::string id, std::int64_t slot, const pryltrade::PartyMon& record) const
{
    const auto names = loadedNames();
    const auto nickname = record.nickname();
    const bool eligible = !record.problem(100, trading::speciesCount(names));
    return { .id = std::move(id),
        .slot = static_cast<int>(slot),
        .speciesName = trading::speciesName(names, record.species()),
        .nickname = trading::gameName(nickname),
        .levelText = "Level " + std::to_string(record.level()),
        .speciesID = static_cast<int>(record.species()),
        .detail = trading::cardDetails(names, trading::CardSummary::of(record)),
        .canTrade = false,
        .unavailableReason = eligible
            ? std::nullopt
            : std::optional<std::string>("This Pokémon is not eligible for this trade."),
        .distinction = trading::natureText(record.nature()) };
}

QCoro::Task<> QuorTradingController::show(prylsavecoordinator::TradeRequestReview review, Context current)
{
    const auto epoch = m_revision;
    const bool outgoing = review.direction == ServiceLedgerTradeDirection::outgoing;
    const auto& ledger = review.request;
    const auto& own = outgoing ? ledger.from : ledger.to;
    const auto& peer = outgoing ? ledger.to : ledger.from;
    if (own.scope.playerID != current.account.playerID || own.scope.romSHA1 != current.selection.romSHA1)
        throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
    if (m_context != current)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto hub = m_coordinator.lock();
    const TradeRequestStanding standing
        = hub ? co_await hub->canActOnTradeRequest(review) : TradeRequestStanding::unavailable;
    const bool canAct = standing == TradeRequestStanding::actionable;
    if (co_await capture(epoch) != current)
        throw TradeRequestError(TradeRequestError::Case::retired);

    m_request = review;
    m_quoted.reset();
    m_ownRecords.clear();
    m_peerRecords.clear();
    m_peerSummaries.clear();

    const auto& admission = current.admission;
    const bool ready = admission && admission->head == own && admission->selection == current.selection
        && admission->account == current.account && presenceMatches(*admission);
    const bool incoming = !outgoing;
    std::string explanation = "This request uses the saved Pokémon shown here.";
    // A decline needs no baseline: the ledger cancels a request by the save's scope alone.
    if (standing == TradeRequestStanding::playedOnSinceSave)
        explanation = TradeRequestError::text(TradeRequestError::Case::playedOnSinceSave);
    else if (!canAct && incoming)
        explanation
            = "Your game has changed since this request was made, so it can no longer be accepted. You "
              "can decline it.";
    else if (!canAct)
        explanation
            = "This request’s saved baseline is unavailable. Wait for the request to expire or have the "
              "other player cancel it, then retry.";
    else if (incoming && !ready)
        explanation = "Acceptance needs the existing matching save connection. You can decline this request.";
    const auto peerName = displayName(peer.scope.playerID);
    // A requester who left may still be traded with: the ledger holds the trade until they return. A
    // requester waits on one who left only for their return.
    const bool left = requestPeerLeft(review);
    const auto leftLine
        = incoming ? trading::requesterLeftLine(peerName) : trading::receiverLeftLine(peerName);
    std::string detail = left ? leftLine + "\n" + explanation : explanation;
    for (const auto& line : trading::translationLines(ledger.translation))
        detail += "\n" + line;

    const std::string cardID
        = m_drawn && trading::sameRequest(m_drawn->review, review) ? m_drawn->cardID : review.id;
    auto given = outgoing ? pokemonRow("request-own", ledger.fromSlot, ledger.fromGiven)
                          : pokemonRow("request-own", ledger.toSlot, ledger.toGiven);
    auto received = outgoing ? pokemonRow("request-peer", ledger.toSlot, ledger.toGiven)
                             : pokemonRow("request-peer", ledger.fromSlot, ledger.fromGiven);
    // This game names what it receives; the other game names what it receives alike when it is this game.
    if (loadedNames()) {
        received.arrivesAs = trading::arrivalName(received);
        if (peer.scope.romSHA1 == own.scope.romSHA1)
            given.arrivesAs = trading::arrivalName(given);
    }
    QuorTradeRequest card { .id = cardID,
        .direction = outgoing ? QuorTradeRequest::Direction::outgoing : QuorTradeRequest::Direction::incoming,
        .peerName = peerName,
        .offered = std::move(given),
        .requested = std::move(received),
        .detail = detail,
        .expiresAt = std::chrono::system_clock::time_point(std::chrono::seconds(ledger.expires)),
        .canAccept = canAct && incoming && ready,
        .canDecline = incoming,
        .canCancel = canAct && outgoing };

    if (m_context != current || account() != current.account)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto snapshotID = QUuid::createUuid();
    model().update({ .id = snapshotID, .status = requestStatus(review.direction), .request = card });
    const auto arrived
        = [](const QuorTradePokemon& row) { return row.arrivesAs.value_or(row.displayName()); };
    m_drawn = trading::DrawnRequest { snapshotID, cardID, std::move(review), std::move(current), left,
        trading::exchangedWord(peerName, arrived(card.requested), arrived(card.offered)) };
}

const trading::DrawnRequest* QuorTradingController::drawnRequest() const
{
    return m_drawn && m_model && m_model->snapshot().id == m_drawn->snapshotID ? &*m_drawn : nullptr;
}

QCoro::Task<> QuorTradingController::showPreparation(
    prylsavecoordinator::TradePreparationProgress progress, Context after, std::uint64_t epoch)
{
    using Case = prylsavecoordinator::TradePreparationProgress::Case;
    const auto current = co_await capture(epoch);
    const auto& preparation = progress.preparation();
    // The social exchange follows its own preparations.
    if (preparation.purpose == std::optional<std::string>("social")) {
        m_context = current;
        co_return;
    }
    if (current.account != after.account || current.selection != after.selection)
        throw TradeRequestError(TradeRequestError::Case::retired);
    co_await check(current, epoch, true);
    const auto follow = [&] {
        m_targetPeerID = otherPlayer(preparation, current);
        m_context = current;
    };
    switch (progress.progressCase()) {
    case Case::waiting:
    case Case::ready:
        if (progress.pair() && progress.pair()->baseline().session() != current.admission)
            throw TradeRequestError(TradeRequestError::Case::retired);
        follow();
        // A player who left never sends the request, nor saves for it: the other game is not kept waiting.
        if (preparationPeerLeft(*m_targetPeerID)) {
            co_await callOffPreparation(
                trading::sentenceStart(displayName(*m_targetPeerID)) + " left before the trade could start.",
                current);
        } else if (requestOverdue(preparation, current)) {
            const auto name = displayName(*m_targetPeerID);
            co_await callOffPreparation(trading::sentenceStart(name)
                    + "’s trade request did not come in time. Ask " + name + " to try again.",
                current);
        }
        co_return;
    case Case::ended:
        if (const auto shown = m_presentationID())
            co_await completePresentation(
                current, false, shown, std::nullopt, std::nullopt, calledOff(preparation, current));
        co_return;
    case Case::consumed:
        break;
    }
    // The preparation became a request.
    const auto hub = m_coordinator.lock();
    if (!hub)
        throw TradeRequestError(TradeRequestError::Case::retired);
    const auto shown = m_presentationID();
    const auto review = co_await hub->inspectTradeRequest();
    if (!review) {
        if (!co_await hub->retryTradeRecovery())
            throw TradeRequestError(TradeRequestError::Case::recoveryRequired);
        co_await completePresentation(after, false, shown, std::nullopt);
        co_return;
    }
    co_await check(current, epoch, true);
    m_context = current;
    m_request = review;
    co_await show(*review, current);
    if (review->direction == ServiceLedgerTradeDirection::incoming)
        co_await announce(*review);
}

std::optional<std::string> QuorTradingController::drawnExchange(const Context& context) const
{
    if (!m_drawn || !sameAccountAndCartridge(m_drawn->context, context))
        return std::nullopt;
    return m_drawn->exchange;
}

QCoro::Task<> QuorTradingController::completePresentation(Context after, bool exchanged,
    std::optional<QUuid> presentation, std::optional<std::uint64_t> preservingEpoch,
    std::optional<std::string> notice, std::optional<std::string> word, std::optional<std::string> exchange)
{
    const auto epoch = preservingEpoch.value_or(m_revision);
    const auto current = co_await capture(epoch);
    if (!sameAccountAndCartridge(current, after) || m_presentationID() != presentation || !current.admission
        || (preservingEpoch && current != after))
        throw TradeRequestError(TradeRequestError::Case::retired);
    co_await check(current, epoch, true);
    if (m_presentationID() != presentation)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // The request still on the screen names the Pokémon that changed hands.
    if (exchanged && !exchange)
        exchange = drawnExchange(current);
    else if (!exchanged)
        exchange.reset();
    // The finishing task redraws the screen once the model's action has settled.
    m_request.reset();
    m_quoted.reset();
    m_finished = trading::Finished { current, exchanged, presentation, std::move(notice), std::move(word),
        std::move(exchange) };
}

QCoro::Task<> QuorTradingController::presentFinished(trading::Finished finished, std::uint64_t epoch)
{
    try {
        co_await check(finished.context, epoch, true);
    } catch (...) {
        co_return;
    }
    if (m_presentationID() != finished.presentationID)
        co_return;
    if (model().isBusy()) {
        // The next settle takes it again.
        m_finished = std::move(finished);
        co_return;
    }
    m_context = finished.context;
    try {
        showParty(finished.context);
    } catch (...) {
        co_return;
    }
    if (finished.notice) {
        model().notify(*finished.notice);
        co_return;
    }
    if (m_revision != epoch || m_presentationID() != finished.presentationID)
        co_return;
    if (finished.word && onTradeWord)
        onTradeWord(*finished.word);
    if (finished.exchange && onTradeExchange)
        onTradeExchange(*finished.exchange);
    if (onTradeFinished)
        co_await onTradeFinished(finished.exchanged);
}

QCoro::Task<> QuorTradingController::retainPreparationRecovery(
    trading::PreparationPresentation presentation, bool restored)
{
    using SavePolicy = prylservices::QuorServices::SavePolicy;
    const auto revision = m_revision;
    // Only the one reset that the failed preparation itself caused is expected.
    const auto stillShown = [&] {
        return m_services->savePolicy() == SavePolicy::online
            && m_presentationID() == presentation.presentationID;
    };
    if (revision != presentation.epoch + 1 || !stillShown())
        co_return;
    std::optional<Context> current;
    try {
        current = co_await capture(revision);
    } catch (...) {
        co_return;
    }
    if (!stillShown() || m_revision != revision)
        co_return;
    if (!sameAccountAndCartridge(*current, presentation.context))
        co_return;
    if (!restored && current->selection.generation != presentation.context.selection.generation)
        co_return;
    if (!current->admission)
        publishHold(
            "Your game is paused while its save is checked. Retry to reconcile saved progress with the "
            "server before trading.");
}

QCoro::Task<> QuorTradingController::prepareNames(Context context, std::uint64_t epoch)
{
    const auto& rom = context.selection.romSHA1;
    if (m_namesROM == rom)
        co_return;
    auto loaded = co_await prylfeatures::GameTradeSession::prepare(m_romData(context.selection));
    if (co_await capture(epoch) != context)
        throw TradeRequestError(TradeRequestError::Case::retired);
    // A cartridge without trade support is remembered too, so it is not read again.
    m_names = std::move(loaded);
    m_namesROM = rom;
}

} // namespace quorhost
