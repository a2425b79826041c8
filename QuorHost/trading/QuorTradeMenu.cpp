#include "QuorHost/trading/QuorTradeMenu.hpp"

#include <algorithm>

namespace quorhost::QuorTradeMenu {

namespace {

const QString dot = QStringLiteral(" \u00B7 ");
const QString check = QStringLiteral(" \u2713");

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

QStringList lines(const std::optional<std::string>& value)
{
    return value ? text(*value).split(QLatin1Char('\n')) : QStringList();
}

PrylTouchOption option(const QString& id, const QString& title, bool enabled = true)
{
    return { id, title, enabled, std::nullopt };
}

QString caption(const QuorTradePokemon& row)
{
    return text(row.displayName()).toUpper() + dot + text(row.levelText);
}

PrylTouchOption pokemonOption(
    const QString& prefix, const QuorTradePokemon& row, const std::optional<std::string>& chosen)
{
    // A row that may not be traded shows why instead of a mark.
    const QString mark = !row.canTrade && row.unavailableReason ? dot + text(*row.unavailableReason)
        : chosen == row.id                                      ? check
                                                                : QString();
    return option(prefix + text(row.id), caption(row) + mark, row.canTrade);
}

// The status, the running action and the last action's texts.
QStringList statusLines(const QuorTradeModel& model)
{
    QStringList info { text(model.snapshot().status.detail) };
    for (const auto* line : { &model.activity(), &model.errorMessage(), &model.noticeMessage() })
        if (*line)
            info.append(text(**line));
    return info;
}

PrylPanelContent details(const QuorTradePokemon& row)
{
    PrylPanelContent content {
        .title = caption(row), .info = lines(row.detail), .contentID = "trade-details"
    };
    content.options.push_back(option("back", QStringLiteral("BACK")));
    content.pinnedActionIDs = { "back" };
    return content;
}

PrylPanelContent request(const QuorTradeModel& model, const QuorTradeRequest& request)
{
    const bool incoming = request.direction == QuorTradeRequest::Direction::incoming;
    PrylPanelContent content { .title
        = (incoming ? QStringLiteral("REQUEST FROM ") : QStringLiteral("REQUEST TO "))
            + text(request.peerName).toUpper(),
        .info = statusLines(model),
        .compactActions = true,
        .contentID = "trade-request" };
    content.info += { QStringLiteral("You give: ") + caption(request.offered),
        QStringLiteral("You receive: ") + caption(request.requested) };
    content.info += lines(request.detail);
    if (incoming) {
        content.options.push_back(option("accept", QStringLiteral("ACCEPT"), model.canAccept()));
        content.options.push_back(option("decline", QStringLiteral("DECLINE"), model.canDecline()));
    } else {
        content.options.push_back(option("cancel", QStringLiteral("CANCEL REQUEST"), model.canCancel()));
    }
    content.options.push_back(option("exit", QStringLiteral("EXIT")));
    for (const auto& option : content.options)
        content.pinnedActionIDs.insert(option.id);
    return content;
}

PrylPanelContent quote(const QuorTradeModel& model, const QuorTradeQuote& quote)
{
    PrylPanelContent content { .title = QStringLiteral("TRADE WITH ") + text(quote.peerName).toUpper(),
        .info = statusLines(model),
        .compactActions = true,
        .contentID = "trade-quote" };
    content.info += { QStringLiteral("You give: ") + caption(quote.offered),
        QStringLiteral("You receive: ") + caption(quote.requested) };
    content.info += lines(quote.detail);
    content.options = { option("send", QStringLiteral("SEND TRADE REQUEST"), model.canSend()),
        option("dismiss", QStringLiteral("CHOOSE AGAIN"), !model.isBusy()),
        option("exit", QStringLiteral("EXIT")) };
    content.pinnedActionIDs = { "send", "dismiss", "exit" };
    return content;
}

PrylPanelContent choices(const QuorTradeModel& model)
{
    const auto& snapshot = model.snapshot();
    PrylPanelContent content {
        .title = text(snapshot.status.title), .info = statusLines(model), .contentID = "trade-choices"
    };
    auto& options = content.options;
    for (const auto& row : snapshot.ownParty)
        options.push_back(pokemonOption(QStringLiteral("own:"), row, model.selectedOwnPokemonID()));
    for (const auto& peer : snapshot.nearbyPlayers) {
        const bool chosen = model.selectedPeerID() == peer.id;
        const auto& note = peer.canSelect ? peer.detail : peer.unavailableReason;
        options.push_back(option("peer:" + text(peer.id),
            QStringLiteral("TRADE WITH ") + text(peer.displayName).toUpper() + (chosen ? check : QString())
                + (note ? dot + text(*note) : QString()),
            peer.canSelect));
        if (chosen)
            for (const auto& row : peer.party)
                options.push_back(
                    pokemonOption(QStringLiteral("their:"), row, model.selectedPeerPokemonID()));
    }
    if (const auto* own = model.selectedOwnPokemon())
        options.push_back(option("card-own:" + text(own->id),
            QStringLiteral("CARD OF YOUR ") + text(own->displayName()).toUpper(), !model.isBusy()));
    if (const auto* theirs = model.selectedPeerPokemon())
        options.push_back(option("card-their:" + text(theirs->id),
            QStringLiteral("CARD OF THEIR ") + text(theirs->displayName()).toUpper(), !model.isBusy()));
    options.push_back(option("review", QStringLiteral("CHECK THIS TRADE"), model.canReview()));
    options.push_back(
        option("refresh", QStringLiteral("REFRESH PLAYERS"), !model.isBusy() && snapshot.status.canRefresh));
    options.push_back(option("exit", QStringLiteral("EXIT")));
    content.pinnedActionIDs = { "review", "exit" };
    return content;
}

// Loading, waiting, unavailable, recovery, or the way back to the game only.
PrylPanelContent status(const QuorTradeModel& model)
{
    const auto& status = model.snapshot().status;
    PrylPanelContent content { .title = text(status.title),
        .info = statusLines(model),
        .compactActions = true,
        .contentID = "trade-status" };
    if (!model.returnToGameOnly()) {
        if (status.canPrepare)
            content.options.push_back(
                option("prepare", QStringLiteral("GET READY TO TRADE"), !model.isBusy()));
        if (model.showsRecoveryRetry())
            content.options.push_back(option("retry", QStringLiteral("TRY AGAIN")));
        if (status.canRefresh)
            content.options.push_back(option("refresh", QStringLiteral("REFRESH"), !model.isBusy()));
    }
    content.options.push_back(option("exit", QStringLiteral("EXIT")));
    for (const auto& option : content.options)
        content.pinnedActionIDs.insert(option.id);
    return content;
}

const QuorTradePokemon* detailsRow(const QuorTradeModel& model, const QuorTradeViewState& state)
{
    if (!model.isViewingPokemonDetails() || !state.detailsRowID)
        return nullptr;
    const auto* peer = model.selectedPeer();
    if (!state.detailsOwn && !peer)
        return nullptr;
    const auto& rows = state.detailsOwn ? model.snapshot().ownParty : peer->party;
    const auto found = std::ranges::find(rows, *state.detailsRowID, &QuorTradePokemon::id);
    return found == rows.end() ? nullptr : &*found;
}

} // namespace

PrylPanelContent content(const QuorTradeModel& model, const QuorTradeViewState& state)
{
    if (const auto& pending = model.snapshot().request)
        return request(model, *pending);
    if (!model.showsPartyChoices())
        return status(model);
    if (const auto* row = detailsRow(model, state))
        return details(*row);
    if (const auto& held = model.quote())
        return quote(model, *held);
    return choices(model);
}

Action choose(QuorTradeModel& model, QuorTradeViewState& state, const QString& id)
{
    const auto after = [&](const QString& prefix) { return id.mid(prefix.size()).toStdString(); };
    if (id.startsWith(QStringLiteral("own:")))
        model.selectOwnPokemon(after(QStringLiteral("own:")));
    else if (id.startsWith(QStringLiteral("peer:")))
        model.selectPeer(after(QStringLiteral("peer:")));
    else if (id.startsWith(QStringLiteral("their:")))
        model.selectPeerPokemon(after(QStringLiteral("their:")));
    else if (id.startsWith(QStringLiteral("card-"))) {
        const bool own = id.startsWith(QStringLiteral("card-own:"));
        const auto row = after(own ? QStringLiteral("card-own:") : QStringLiteral("card-their:"));
        if (model.beginPokemonDetails(row, own))
            state = { row, own };
    } else if (id == QStringLiteral("back")) {
        model.setViewingPokemonDetails(false);
        state = {};
    } else if (id == QStringLiteral("dismiss"))
        model.dismissQuote();
    const struct {
        const char* id;
        Action action;
    } actions[] = { { "exit", Action::exit }, { "review", Action::review }, { "send", Action::send },
        { "accept", Action::accept }, { "decline", Action::decline }, { "cancel", Action::cancel },
        { "prepare", Action::prepare }, { "refresh", Action::refresh }, { "retry", Action::retry } };
    for (const auto& each : actions)
        if (id == QLatin1String(each.id))
            return each.action;
    return Action::none;
}

} // namespace quorhost::QuorTradeMenu
