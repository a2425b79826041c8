/*
 * Holds the last admitted snapshot, the player's choices from it and the quote made for them, and
 * decides what is allowed at each moment. A new snapshot passes through admitted and update, which
 * replace the old one and clear the choices. Choices are kept as ids and looked up in the snapshot
 * on each use, so an id whose row is gone counts as no choice. The selecting methods refuse while
 * the model is busy or shows no party choices, and a changed choice discards the quote, so canSend
 * holds only for a quote that matches what is chosen now.
 */
#include "QuorHost/trading/QuorTradeModel.hpp"

#include <algorithm>
#include <set>

namespace quorhost {

namespace {

// The pointer leads into the vector and must not be kept across a change of the snapshot. No id
// and an unknown id both give null.
template <typename Row>
const Row* rowWithID(const std::vector<Row>& rows, const std::optional<std::string>& id)
{
    if (!id)
        return nullptr;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& each) { return each.id == *id; });
    return row == rows.end() ? nullptr : &*row;
}

// Accepts an empty party. Otherwise at most six rows, slots 0 to 5, and no id or slot used twice:
// two rows in slot 3 fail even when their ids differ.
bool partyPasses(const std::vector<QuorTradePokemon>& party)
{
    if (party.size() > 6)
        return false;
    std::set<std::string> ids;
    std::set<int> usedSlots;
    for (const auto& row : party) {
        if (row.id.empty() || row.slot < 0 || row.slot > 5 || row.speciesName.empty()
            || row.levelText.empty())
            return false;
        if (!ids.insert(row.id).second || !usedSlots.insert(row.slot).second)
            return false;
    }
    return true;
}

bool snapshotPasses(const QuorTradeSnapshot& snapshot)
{
    if (!partyPasses(snapshot.ownParty))
        return false;
    std::set<std::string> peers;
    for (const auto& peer : snapshot.nearbyPlayers)
        if (peer.id.empty() || peer.displayName.empty() || !peers.insert(peer.id).second
            || !partyPasses(peer.party))
            return false;
    // Each side is checked as a party of one, since the two come from different parties: both may
    // sit in slot 0, which a joint check would refuse as a duplicate.
    if (const auto& request = snapshot.request)
        return !request->id.empty() && !request->peerName.empty() && partyPasses({ request->offered })
            && partyPasses({ request->requested });
    return true;
}

} // namespace

QuorTradeModel::QuorTradeModel(
    QuorTradeSnapshot snapshot, QuorTradeActions actions, Clock now, QObject* parent)
    : QObject(parent)
    , m_snapshot(admitted(std::move(snapshot)))
    , m_actions(std::move(actions))
    , m_now(std::move(now))
{
}

QString QuorTradeModel::text(const std::optional<std::string>& value)
{
    return value ? QString::fromStdString(*value) : QString();
}

// One bad row rejects the whole snapshot: with a party of seven, the parties, nearby players and
// request are all dropped for an unavailable status. The id and the refresh and retry flags are
// kept, so the player can still ask again.
QuorTradeSnapshot QuorTradeModel::admitted(QuorTradeSnapshot snapshot)
{
    if (snapshotPasses(snapshot))
        return snapshot;
    return {
        .id = snapshot.id,
        .status = {
            .title = "Trading unavailable",
            .detail = "Player details could not be refreshed. Check your connection and try again.",
            .tone = QuorTradeStatus::Tone::unavailable,
            .canRefresh = snapshot.status.canRefresh,
            .canRetry = snapshot.status.canRetry,
        },
    };
}

void QuorTradeModel::update(QuorTradeSnapshot snapshot)
{
    auto next = admitted(std::move(snapshot));
    // An equal snapshot ends here, before anything is cleared, so a poll that brings nothing new
    // leaves the player's choices and quote in place.
    if (next == m_snapshot)
        return;
    // Running actions keep running; their ticket is stale from here on.
    ++m_revision;
    // For a moment the old choices stand beside the new snapshot. That is harmless for lookups,
    // which give null for an id the new rows lack.
    assign(m_snapshot, std::move(next));
    assign(m_isViewingPokemonDetails, false);
    clearSelection();
}

void QuorTradeModel::clearSelection()
{
    assign(m_selectedOwnPokemonID, std::optional<std::string>());
    assign(m_selectedPeerID, std::optional<std::string>());
    assign(m_selectedPeerPokemonID, std::optional<std::string>());
    clearReview();
}

// Clearing the error does more than remove its text: showsRecoveryRetry and canPoll both read it,
// so a retry shown only for the error goes away and polling may resume.
void QuorTradeModel::clearReview()
{
    assign(m_quote, std::optional<QuorTradeQuote>());
    assign(m_errorMessage, std::optional<std::string>());
    assign(m_noticeMessage, std::optional<std::string>());
}

const QuorTradePeer* QuorTradeModel::selectedPeer() const
{
    return rowWithID(m_snapshot.nearbyPlayers, m_selectedPeerID);
}

const QuorTradePokemon* QuorTradeModel::selectedOwnPokemon() const
{
    return rowWithID(m_snapshot.ownParty, m_selectedOwnPokemonID);
}

const QuorTradePokemon* QuorTradeModel::selectedPeerPokemon() const
{
    const auto* peer = selectedPeer();
    return peer ? rowWithID(peer->party, m_selectedPeerPokemonID) : nullptr;
}

bool QuorTradeModel::returnToGameOnly() const
{
    // A pending request wins over the status, so it can still be answered before the player is
    // sent back.
    return m_snapshot.status.returnToGameOnly && !m_snapshot.request;
}

bool QuorTradeModel::showsPartyChoices() const
{
    return !returnToGameOnly() && m_snapshot.status.tone == QuorTradeStatus::Tone::ready
        && m_snapshot.status.canChoose && !m_snapshot.request;
}

std::optional<QuorTradeSelection> QuorTradeModel::selection() const
{
    const auto* own = selectedOwnPokemon();
    const auto* peer = selectedPeer();
    const auto* peerPokemon = selectedPeerPokemon();
    if (!own || !own->canTrade || !peer || !peer->canSelect || !peerPokemon || !peerPokemon->canTrade)
        return std::nullopt;
    // Carries the snapshot's id, so a selection made from an earlier snapshot does not equal one
    // made now, even with the same three rows chosen.
    return QuorTradeSelection { m_snapshot.id, peer->id, own->id, peerPokemon->id };
}

bool QuorTradeModel::canReview() const
{
    return showsPartyChoices() && !isBusy() && selection();
}

// Compares the whole rows and not just their ids: a quote that shows another level for the same
// Pokémon does not match, and the player cannot send a trade that differs from what is on screen.
bool QuorTradeModel::matchesChoices(const QuorTradeQuote& quote, const QuorTradeSelection& kept) const
{
    const auto* own = selectedOwnPokemon();
    const auto* peerPokemon = selectedPeerPokemon();
    const auto* peer = selectedPeer();
    return quote.selection == kept && own && quote.offered == *own && peerPokemon
        && quote.requested == *peerPokemon && peer && quote.peerName == peer->displayName;
}

bool QuorTradeModel::quoteIsCurrent() const
{
    const auto chosen = selection();
    return m_quote && chosen && matchesChoices(*m_quote, *chosen);
}

bool QuorTradeModel::canSend() const
{
    return showsPartyChoices() && !isBusy() && quoteIsCurrent();
}

bool QuorTradeModel::showsRecoveryRetry() const
{
    // A background poll leaves the retry where it is.
    return !m_isActing && !returnToGameOnly() && m_snapshot.status.canRetry
        && (m_snapshot.status.tone == QuorTradeStatus::Tone::recovery || m_errorMessage);
}

// No request or no expiry passes. The expiry moment itself is already too late: with an expiry at
// 100, 99 passes and 100 does not. Only accepting asks this, so an expired request can still be
// declined.
bool QuorTradeModel::requestNotExpired() const
{
    const auto& request = m_snapshot.request;
    return !request || !request->expiresAt || m_now() < *request->expiresAt;
}

// A background poll leaves the answers offered; a press meanwhile waits for it.
bool QuorTradeModel::canAccept() const
{
    return !m_isActing && acceptAllowed();
}

bool QuorTradeModel::canDecline() const
{
    return !m_isActing && declineAllowed();
}

bool QuorTradeModel::canCancel() const
{
    return !m_isActing && cancelAllowed();
}

// Once m_answeredSnapshot equals the current snapshot's id the request counts as answered, and
// accept, decline and cancel are all refused until a snapshot with another id arrives.
const QuorTradeRequest* QuorTradeModel::unanswered(QuorTradeRequest::Direction direction) const
{
    const auto& request = m_snapshot.request;
    return request && request->direction == direction && m_answeredSnapshot != m_snapshot.id ? &*request
                                                                                             : nullptr;
}

bool QuorTradeModel::acceptAllowed() const
{
    const auto* request = unanswered(QuorTradeRequest::Direction::incoming);
    return request && request->canAccept && requestNotExpired();
}

bool QuorTradeModel::declineAllowed() const
{
    const auto* request = unanswered(QuorTradeRequest::Direction::incoming);
    return request && request->canDecline;
}

bool QuorTradeModel::cancelAllowed() const
{
    const auto* request = unanswered(QuorTradeRequest::Direction::outgoing);
    return request && request->canCancel;
}

bool QuorTradeModel::canPoll() const
{
    // A poll may bring a new snapshot, and update would then close the open details and throw away
    // the quote, so neither may be open.
    if (isBusy() || returnToGameOnly() || m_isViewingPokemonDetails || m_quote)
        return false;
    // A pending request is polled even in the recovery state or after an error, because its
    // outcome depends on the other player.
    if (m_snapshot.request)
        return true;
    // Choosing only a partner does not stop polling; choosing a Pokémon does.
    return m_snapshot.status.tone != QuorTradeStatus::Tone::recovery && !m_errorMessage
        && !m_selectedOwnPokemonID && !m_selectedPeerPokemonID;
}

void QuorTradeModel::setViewingPokemonDetails(bool on)
{
    // Only entering is conditional. Leaving works at any time, also while busy, which the overlay
    // view relies on when it is destroyed.
    if (on && (!showsPartyChoices() || isBusy()))
        return;
    assign(m_isViewingPokemonDetails, on);
}

void QuorTradeModel::selectOwnPokemon(const std::string& id)
{
    if (!showsPartyChoices() || isBusy())
        return;
    const auto* row = rowWithID(m_snapshot.ownParty, std::optional(id));
    if (!row || !row->canTrade)
        return;
    // A Pokémon already chosen from the other player stays chosen; just the quote and messages
    // made for the old pair go.
    assign(m_selectedOwnPokemonID, std::optional(id));
    clearReview();
}

void QuorTradeModel::selectPeer(const std::string& id)
{
    if (!showsPartyChoices() || isBusy())
        return;
    const auto* peer = rowWithID(m_snapshot.nearbyPlayers, std::optional(id));
    if (!peer || !peer->canSelect)
        return;
    // A first choice of partner discards no review (none is made without one): what the last action
    // said, such as that the request went out, stays.
    if (!m_selectedPeerID) {
        assign(m_selectedPeerID, std::optional(id));
        return;
    }
    // The chosen Pokémon belonged to the former partner's party, so it goes with them. Choosing
    // the same partner again keeps it and clears only the review.
    if (m_selectedPeerID != id) {
        assign(m_selectedPeerID, std::optional(id));
        assign(m_selectedPeerPokemonID, std::optional<std::string>());
    }
    clearReview();
}

void QuorTradeModel::selectPeerPokemon(const std::string& id)
{
    if (!showsPartyChoices() || isBusy())
        return;
    // Without a selected partner there is no party to search and the call does nothing, so
    // selectPeer has to come first.
    const auto* peer = selectedPeer();
    const auto* row = peer ? rowWithID(peer->party, std::optional(id)) : nullptr;
    if (!row || !row->canTrade)
        return;
    assign(m_selectedPeerPokemonID, std::optional(id));
    clearReview();
}

// Returns false and changes nothing when the details cannot open; the overlay view records its
// card only on true. A peer's card needs a selected partner, as selectPeerPokemon does.
bool QuorTradeModel::beginPokemonDetails(const std::string& id, bool own)
{
    if (!showsPartyChoices() || isBusy())
        return false;
    const auto* peer = selectedPeer();
    const auto* row = own ? rowWithID(m_snapshot.ownParty, std::optional(id))
        : peer            ? rowWithID(peer->party, std::optional(id))
                          : nullptr;
    if (!row || !row->canTrade)
        return false;
    clearReview();
    assign(m_isViewingPokemonDetails, true);
    return true;
}

void QuorTradeModel::dismissQuote()
{
    if (!isBusy())
        clearReview();
}

} // namespace quorhost
