/*
 * Keeps the trade panel's content in step with the trade model and passes the player's choices
 * back to it. A change of the model reaches observe, which drops the cards of an old snapshot and
 * rebuilds; rebuild asks QuorTradeMenu::content for the page and signals only when it differs from
 * the last one. A chosen option id goes through select, which calls the model or changes m_cards
 * and then rebuilds, as a change of the cards alone brings no signal from the model. The model is
 * held weakly, so it is tested for before it is used.
 */
#include "QuorHost/trading/PrylTradeOverlayView.hpp"

#include <QVariantMap>

namespace quorhost {

// The model must not be null here: its snapshot id and busy state are read at once, so that the
// first change is compared with what is shown and not with default values.
PrylTradeOverlayView::PrylTradeOverlayView(QuorTradeModel* model, QString peerName,
    std::function<void(const QString&)> onHighlight, std::function<void()> onExit, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_peerName(std::move(peerName))
    , m_onHighlight(std::move(onHighlight))
    , m_onExit(std::move(onExit))
    , m_snapshotID(model->snapshot().id)
    , m_busy(model->isBusy())
{
    connect(model, &QuorTradeModel::changed, this, &PrylTradeOverlayView::observe);
    selectTarget();
    rebuild();
}

PrylTradeOverlayView::~PrylTradeOverlayView()
{
    if (!m_model)
        return;
    // Disconnected first, or the change made by leaving details mode could come back to observe
    // and rebuild a view that is being destroyed.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->setViewingPokemonDetails(false);
}

void PrylTradeOverlayView::selectTarget()
{
    if (!m_model || m_model->isBusy())
        return;
    const auto* peer = QuorTradeMenu::peer(m_model->snapshot());
    if (peer && m_model->selectedPeerID() != peer->id)
        m_model->selectPeer(peer->id);
}

void PrylTradeOverlayView::observe()
{
    if (!m_model)
        return;
    // The noted values change before the hooks run: their own model changes come back here.
    const bool newSnapshot = std::exchange(m_snapshotID, m_model->snapshot().id) != m_model->snapshot().id;
    // True at the end of a busy spell: the exchange returns the old value, busy, and has already
    // put the new one, not busy, into m_busy.
    const bool settled = std::exchange(m_busy, m_model->isBusy()) && !m_busy;
    if (newSnapshot)
        m_cards = {};
    // The model is still in the middle of its own change (a new snapshot clears its choices after it is
    // published): choose the partner once that change is complete.
    if (newSnapshot || settled)
        QMetaObject::invokeMethod(this, &PrylTradeOverlayView::selectTarget, Qt::QueuedConnection);
    rebuild();
}

void PrylTradeOverlayView::rebuild()
{
    if (!m_model)
        return;
    auto next = QuorTradeMenu::content(*m_model, m_cards, m_peerName);
    if (next.title == m_content.title && next.info == m_content.info && next.options == m_content.options
        && next.compactActions == m_content.compactActions && next.contentID == m_content.contentID
        && next.pinnedActionIDs == m_content.pinnedActionIDs)
        return;
    m_content = std::move(next);
    emit changed();
}

void PrylTradeOverlayView::openCard(const std::string& id, bool own)
{
    // A refusal, as while the model is busy or for a Pokémon that cannot be traded, leaves the
    // open cards as they were.
    if (!m_model->beginPokemonDetails(id, own))
        return;
    m_cards = own ? QuorTradeCards { .own = id } : QuorTradeCards { .peer = id };
}

void PrylTradeOverlayView::select(const QString& id)
{
    // Handled before the model is looked at, so the menu can be closed while an action runs or
    // after the model is gone.
    if (id == QLatin1String("exit")) {
        if (m_onExit)
            m_onExit();
        return;
    }
    if (!m_model || m_model->isActing())
        return;
    // The model's actions start here and report back through its change signal; nothing waits for them.
    QuorTradeModel& model = *m_model;
    const auto rest = [&](QLatin1String prefix) { return id.mid(prefix.size()).toStdString(); };
    if (id.startsWith(QLatin1String("own:"))) {
        openCard(rest(QLatin1String("own:")), true);
    } else if (id.startsWith(QLatin1String("peer:"))) {
        openCard(rest(QLatin1String("peer:")), false);
    } else if (id == QLatin1String("confirm-own")) {
        if (m_cards.own)
            model.selectOwnPokemon(*m_cards.own);
        m_cards.own.reset();
        model.setViewingPokemonDetails(false);
        // The rows of the other player's list open only through the model's selected peer, so the
        // partner has to be in place before that list is used.
        selectTarget();
    } else if (id == QLatin1String("confirm-peer")) {
        if (m_cards.peer) {
            // The partner comes first: selectPeerPokemon looks the id up in the selected peer's
            // party, and a change of partner clears the Pokémon chosen from the old one.
            selectTarget();
            model.selectPeerPokemon(*m_cards.peer);
        }
        model.requestSelectedTrade();
    } else if (id == QLatin1String("offered-card")) {
        // Needs no details mode in the model, which enters it only while party choices show; a
        // pending request rules those out.
        m_cards = { .offered = true };
    } else if (id == QLatin1String("back")) {
        m_cards = {};
        model.setViewingPokemonDetails(false);
    } else if (id == QLatin1String("send")) {
        model.sendRequest();
    } else if (id == QLatin1String("accept")) {
        model.acceptRequest();
    } else if (id == QLatin1String("decline")) {
        model.declineRequest();
    } else if (id == QLatin1String("cancel")) {
        model.cancelRequest();
    } else if (id == QLatin1String("retry")) {
        model.retry();
    } else if (id == QLatin1String("change")) {
        model.dismissQuote();
        model.refresh();
    }
    rebuild();
}

void PrylTradeOverlayView::highlight(const QString& text)
{
    if (m_onHighlight)
        m_onHighlight(text);
}

} // namespace quorhost
