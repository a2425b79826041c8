/*
 * Turns the trade model's state and the open card into one page of the in-game menu. The title,
 * info and options functions each walk the same cases in nearly the same order: return to game, a
 * card over a request, the request, a quote, a card, the party list. A new kind of page therefore
 * has to be placed alike in all three, or the title would belong to one page and the rows to
 * another. content first resolves the card through card, hands it to the three, and adds the
 * content id and the pinned rows. Nothing is stored between calls.
 */
#include "QuorHost/trading/QuorTradeMenu.hpp"

#include "QuorHost/trading/TradeWords.hpp"

#include <algorithm>
#include <utility>

namespace quorhost::QuorTradeMenu {

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// An empty value still gives one line, an empty one, since split keeps empty parts.
QStringList lines(const std::string& value)
{
    return text(value).split(QLatin1Char('\n'));
}

// Leaves waiting alone, for rows whose state does not depend on the model's work.
PrylTouchOption option(const QString& id, const QString& title, bool enabled)
{
    return { id, title, enabled, std::nullopt };
}

// A row that only the model's work disables: a background poll leaves the cursor on it.
PrylTouchOption option(const QuorTradeModel& model, const QString& id, const QString& title, bool enabled)
{
    auto row = option(id, title, enabled);
    row.waiting = !enabled && model.isBusy();
    return row;
}

// Both sides are told from this player's view, for requests in either direction: offered is what
// they give, requested what they receive.
QStringList exchange(const QuorTradePokemon& offered, const QuorTradePokemon& requested,
    const std::optional<std::string>& detail)
{
    QStringList info { QStringLiteral("You give: ") + line(offered),
        QStringLiteral("You receive: ") + line(requested) };
    if (detail)
        info += lines(*detail);
    return info;
}

// Titles are capitals throughout, the player's name with them.
QString peerTitle(const QString& peerName)
{
    return peerName.toUpper() + QStringLiteral("\u2019S POK\u00C9MON");
}

const QString ownTitle = QStringLiteral("YOUR POK\u00C9MON");

QString title(
    const QuorTradeModel& model, const QuorTradePokemon* card, bool ownCard, const QString& peerName)
{
    if (model.returnToGameOnly())
        return QStringLiteral("TRADING");
    // Comes before the plain request title, as the card lies over the request page. The name is
    // taken from the request and not from the met player's name.
    if (card && !ownCard && model.snapshot().request)
        return peerTitle(text(model.snapshot().request->peerName));
    if (const auto& request = model.snapshot().request)
        return request->direction == QuorTradeRequest::Direction::incoming ? QStringLiteral("TRADE REQUEST")
                                                                           : QStringLiteral("REQUEST SENT");
    if (model.quote())
        return QStringLiteral("TRADE WITH ") + peerName.toUpper();
    if (card)
        return ownCard ? ownTitle : peerTitle(peerName);
    // The chosen own Pokémon decides which list is up: none chosen yet means the player's own
    // party, otherwise the other player's. partyRows makes the same choice, so the two must agree.
    return model.selectedOwnPokemon() ? peerTitle(peerName) : ownTitle;
}

QStringList cardLines(const QuorTradePokemon& card)
{
    if (!card.detail)
        return { line(card), QStringLiteral("NO DETAILS SHARED YET") };
    // What tells it apart (its nature) is said once: by the details when they say it.
    auto named = card;
    // A plain substring test: with the distinction "Calm" and a detail containing "Calm", the
    // first line drops the word and the detail keeps it. The change is made on a copy, so the
    // snapshot's row stays whole.
    if (named.distinction && card.detail->find(*named.distinction) != std::string::npos)
        named.distinction.reset();
    return QStringList { line(named) } + lines(*card.detail);
}

QStringList info(const QuorTradeModel& model, const QuorTradePokemon* card)
{
    QStringList info;
    if (card && model.snapshot().request) {
        info = cardLines(*card);
    } else if (const auto& request = model.snapshot().request) {
        info.append(request->direction == QuorTradeRequest::Direction::incoming
                ? text(trading::sentenceStart(request->peerName)) + QStringLiteral(" wants to trade.")
                : QStringLiteral("Waiting for ") + text(request->peerName) + QStringLiteral("."));
        info += exchange(request->offered, request->requested, request->detail);
    } else if (const auto& quote = model.quote()) {
        info = exchange(quote->offered, quote->requested, quote->detail);
    } else if (card) {
        info = cardLines(*card);
    } else if (model.showsPartyChoices()) {
        info.append(model.selectedOwnPokemon()
                ? QStringLiteral("Choose the Pok\u00E9mon you want to receive.")
                : QStringLiteral("Choose the Pok\u00E9mon you want to trade."));
    } else if (!model.isBusy() || !model.activity()) {
        // A page with nothing else to show says what it waits for, also while a background poll runs.
        info.append(text(model.snapshot().status.detail));
    }
    // Added below whatever page is shown, in this order, so an error or a notice is seen on a
    // request or a card as well as on the party list.
    for (const auto* message : { &model.activity(), &model.errorMessage(), &model.noticeMessage() })
        if (*message)
            info.append(text(**message));
    return info;
}

// One row per Pokémon of the list the player chooses from now: their own party, then the other player's.
void partyRows(const QuorTradeModel& model, std::vector<PrylTouchOption>& options)
{
    const auto& snapshot = model.snapshot();
    const bool receiving = model.selectedOwnPokemon() != nullptr;
    const auto* other = peer(snapshot);
    // Static, so that the reference below can be bound to it when there is no single other player;
    // the list is then empty and only the closing rows remain.
    static const std::vector<QuorTradePokemon> none;
    const auto& party = !receiving ? snapshot.ownParty : other ? other->party : none;
    const QString prefix = receiving ? QStringLiteral("peer:") : QStringLiteral("own:");
    for (const auto& pokemon : party) {
        // A Pokémon that cannot be traded uses the plain option: its row stays disabled once the
        // model is idle, so it must not be marked as waiting.
        auto row = pokemon.canTrade ? option(model, prefix + text(pokemon.id), line(pokemon), !model.isBusy())
                                    : option(prefix + text(pokemon.id), line(pokemon), false);
        if (pokemon.unavailableReason)
            row.detail = text(*pokemon.unavailableReason);
        options.push_back(std::move(row));
    }
    // Offered only on the second list, where there is an own choice to change.
    if (receiving)
        options.push_back(option(
            model, QStringLiteral("change"), QStringLiteral("CHANGE YOUR POK\u00C9MON"), !model.isBusy()));
}

std::vector<PrylTouchOption> options(const QuorTradeModel& model, const QuorTradePokemon* card, bool ownCard)
{
    const bool idle = !model.isBusy();
    // The sole row here is an exit that waits for the model to be idle, unlike the closing EXIT of
    // the other pages, which is enabled at any time.
    if (model.returnToGameOnly())
        return { option(model, QStringLiteral("exit"), QStringLiteral("RETURN TO GAME"), idle) };
    std::vector<PrylTouchOption> options;
    const auto& quote = model.quote();
    if (card && model.snapshot().request) {
        // The card of what the request offers only informs the answer, given on the request itself.
        options.push_back(option(model, QStringLiteral("back"), QStringLiteral("BACK"), idle));
    } else if (const auto& request = model.snapshot().request) {
        if (request->direction == QuorTradeRequest::Direction::incoming) {
            options.push_back(
                option(model, QStringLiteral("accept"), QStringLiteral("ACCEPT TRADE"), model.canAccept()));
            options.push_back(
                option(model, QStringLiteral("decline"), QStringLiteral("DECLINE"), model.canDecline()));
            // Enabled without asking the model, since opening this card changes only the view's
            // own cards.
            options.push_back(option(QStringLiteral("offered-card"), QStringLiteral("VIEW ITS CARD"), true));
        } else {
            options.push_back(
                option(model, QStringLiteral("cancel"), QStringLiteral("CANCEL REQUEST"), model.canCancel()));
        }
    } else if (model.showsRecoveryRetry()) {
        // A pending recovery offers nothing but its retry below.
    } else if (quote) {
        // A quote that needs no confirmation gets no send row, and the page is left with its
        // closing rows.
        if (quote->needsConfirmation)
            options.push_back(
                option(model, QStringLiteral("send"), QStringLiteral("SEND REQUEST"), model.canSend()));
    } else if (card) {
        // The two cards share their layout but not their ids: confirm-own only records the choice
        // and goes on to the other list, while confirm-peer also asks for the trade.
        const auto confirm = ownCard
            ? std::pair(QStringLiteral("confirm-own"), QStringLiteral("TRADE THIS ONE"))
            : std::pair(QStringLiteral("confirm-peer"), QStringLiteral("ASK FOR THIS ONE"));
        options.push_back(card->canTrade ? option(model, confirm.first, confirm.second, idle)
                                         : option(confirm.first, confirm.second, false));
        options.push_back(option(model, QStringLiteral("back"), QStringLiteral("BACK"), idle));
    } else if (model.showsPartyChoices()) {
        partyRows(model, options);
    }
    // Stands outside the chain above, so the retry also joins a request page when the model
    // reports an error that can be retried.
    if (model.showsRecoveryRetry())
        options.push_back(option(QStringLiteral("retry"), QStringLiteral("RETRY"), true));
    options.push_back(option(QStringLiteral("exit"), QStringLiteral("EXIT"), true));
    return options;
}

// The result points into the given party and is good only as long as that party is. An id that is
// no longer there gives null, which the callers read as no open card.
template <typename List> const QuorTradePokemon* find(const List& party, const std::string& id)
{
    const auto found = std::ranges::find(party, id, &QuorTradePokemon::id);
    return found == party.end() ? nullptr : &*found;
}

} // namespace

const QuorTradePeer* peer(const QuorTradeSnapshot& snapshot)
{
    // With several players nearby none is picked, as the menu has no page on which to choose
    // between them.
    return snapshot.nearbyPlayers.size() == 1 ? &snapshot.nearbyPlayers.front() : nullptr;
}

// With the name A, arriving as B, the level text L5 and the distinction D, this reads "A, which
// arrives as B  L5  D". The parts that are not set fall away together with their separators.
QString line(const QuorTradePokemon& pokemon)
{
    QString line = text(pokemon.displayName());
    if (pokemon.arrivesAs)
        line += QStringLiteral(", which arrives as ") + text(*pokemon.arrivesAs);
    line += QStringLiteral("  ") + text(pokemon.levelText);
    if (pokemon.distinction)
        line += QStringLiteral("  ") + text(*pokemon.distinction);
    return line;
}

const QuorTradePokemon* card(const QuorTradeSnapshot& snapshot, const QuorTradeCards& cards)
{
    if (cards.offered) {
        // The card is the request's requested Pokémon, not its offered one: the fields are told
        // from this player's view, so requested is what the other player would hand over. Without
        // an incoming request the result is null, and the other card ids are not tried.
        const auto& request = snapshot.request;
        return request && request->direction == QuorTradeRequest::Direction::incoming ? &request->requested
                                                                                      : nullptr;
    }
    if (cards.own)
        return find(snapshot.ownParty, *cards.own);
    const auto* other = peer(snapshot);
    return cards.peer && other ? find(other->party, *cards.peer) : nullptr;
}

PrylPanelContent content(const QuorTradeModel& model, const QuorTradeCards& cards, const QString& peerName)
{
    const auto& snapshot = model.snapshot();
    const auto* open = card(snapshot, cards);
    const bool ownCard = cards.own.has_value();
    // The content id names the page within its snapshot: the snapshot's id in capitals, a slash,
    // then the card's Pokémon id, the request's id or "party". A request R1 ends in "/R1", and in
    // "/R1/card" while its card is open, so the two count as different pages. A new snapshot id
    // changes every page's id.
    PrylPanelContent content { .title = title(model, open, ownCard, peerName),
        .info = info(model, open),
        .options = options(model, open, ownCard),
        .compactActions = false,
        .contentID = snapshot.id.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('/')
            + text(cards.own           ? *cards.own
                    : cards.peer       ? *cards.peer
                    : snapshot.request ? snapshot.request->id + (open ? "/card" : "")
                                       : std::string("party")) };
    // The party lists scroll with their closing rows; every other page keeps its rows in reach.
    const auto& quote = model.quote();
    // All rows of such a page are pinned, including those that are disabled at the moment.
    if (open || snapshot.request || (quote && quote->needsConfirmation) || model.showsRecoveryRetry()
        || model.returnToGameOnly())
        for (const auto& option : content.options)
            content.pinnedActionIDs.insert(option.id);
    return content;
}

} // namespace quorhost::QuorTradeMenu
