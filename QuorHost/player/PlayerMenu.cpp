/*
 * Backs the in-game menu: it offers trade peers and ferry destinations, resumes play and starts a
 * cross-region trade. The peers are cached in m_crossRegionTradePeers, which the list and the
 * lookup by id read, while startCrossRegionTrade checks the chosen peer against the current
 * offers. Resuming and trading both record the wanted state first and then await reconcilePlayback
 * to bring the game in line with it.
 */
#include "QuorHost/player/PlayerModel.hpp"
#include "QuorHost/player/admin/PlayerAdminTools.hpp"
#include "QuorHost/player/meeting/PlayerMeetings.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <QPointer>

#include <algorithm>

namespace quorhost {

namespace {

QVariantMap tradePeerEntry(const CrossRegionTradePeer& peer)
{
    // The id entry is the value startCrossRegionTradeWith compares, so it must stay the peer's own
    // id, unchanged.
    return { { QStringLiteral("id"), QString::fromStdString(peer.id) },
        { QStringLiteral("name"), QString::fromStdString(peer.name) },
        { QStringLiteral("region"), QString::fromStdString(peer.region) } };
}

} // namespace

void PlayerModel::refreshCrossRegionTradePeers()
{
    auto peers = m_core.companions.meeting->currentCrossRegionTradePeers();
    // An unchanged list ends here without a signal, so repeated refreshes do not make the view
    // rebuild.
    if (peers == m_crossRegionTradePeers)
        return;
    m_crossRegionTradePeers = std::move(peers);
    emit crossRegionTradePeersChanged();
}

QVariantList PlayerModel::crossRegionTradePeerList() const
{
    QVariantList list;
    for (const auto& peer : m_crossRegionTradePeers)
        list.append(tradePeerEntry(peer));
    return list;
}

QVariantList PlayerModel::ferryDestinations() const
{
    QVariantList list;
    for (const auto& region : prylservices::ServiceGameRegion::standard()) {
        // Leaves out the region the joined character is already in. With no character joined, the
        // whole standard list is offered.
        if (m_core.joined && m_core.joined->profile.region.value() == region.value())
            continue;
        list.append(QVariantMap { { QStringLiteral("region"), QString::fromStdString(region.rawValue()) },
            { QStringLiteral("title"), QString::fromStdString(region.title()) } });
    }
    return list;
}

QCoro::Task<> PlayerModel::resumeFromMenu()
{
    // A private edit holds the game in the menu until it ends.
    if (m_admin->editing())
        co_return;
    // A private edit held in save recovery resumes only once its save is synchronised.
    if (m_admin->recoveryPending()) {
        const QPointer<PlayerModel> self(this);
        // The outcome is kept in a flag so that the check of self comes before setMessage touches
        // the model.
        bool retried = true;
        try {
            co_await retryAdminSave();
        } catch (const std::exception&) {
            retried = false;
        }
        if (!self)
            co_return;
        if (!retried) {
            setMessage(QStringLiteral("Keep this game open and retry the private edit save."));
            co_return;
        }
    }
    m_stage.wantsPlayback = true;
    m_stage.audioInterruptionPending = false;
    m_stage.setMenuPresented(false);
    co_await reconcilePlayback();
}

// The peer is taken by value: its caller passes an element of the cached list, which a refresh can
// replace while this coroutine is suspended.
QCoro::Task<> PlayerModel::startCrossRegionTrade(CrossRegionTradePeer peer)
{
    QPointer<PlayerModel> self(this);
    const auto offered = m_core.companions.meeting->currentCrossRegionTradePeers();
    const bool stillOffered = std::ranges::find(offered, peer) != offered.end();
    const auto context = m_core.services->presence()->context();
    // Tests the cartridge and the context before comparing their romIDs, as both are dereferenced
    // there. A refusal refreshes the cached peers, so an offer that has lapsed leaves the menu.
    if (!m_core.sceneActive || !m_stage.loaded() || m_stage.busy() || m_stage.saving() || battlePresented()
        || m_meetings->menuOpen() || m_core.companions.saveHub->hasTradePreparation()
        || m_core.companions.saveHub->isControllingGameplay() || !stillOffered || !m_core.ownedCartridge
        || !context || context->romID != m_core.ownedCartridge->romID) {
        refreshCrossRegionTradePeers();
        co_return;
    }
    m_stage.setMenuPresented(false);
    const QUuid token = m_core.ownedCartridge->token;
    const PrylInteractionTarget target { QUuid::createUuid(), peer.id, peer.name, false, std::nullopt, token,
        m_core.ownedCartridge->romID, context->emulationGeneration, *context };
    m_meetings->open(target, PrylInteractionPage::trade);
    co_await reconcilePlayback();
    // Another id here means that this meeting was closed and a different one opened during the
    // pause; that one is left alone.
    if (!self || !m_meetings->menuOpen() || m_meetings->interaction()->id != target.id)
        co_return;
    // The trade starts only on a paused game with the same cartridge and presence context as
    // before the suspension. Otherwise the meeting opened above is closed again.
    if (!m_core.sceneActive || !m_stage.paused() || m_stage.menuPresented() || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != token || m_core.services->presence()->context() != context) {
        co_await closePrylInteraction();
        co_return;
    }
    m_meetings->markReady();
    m_meetings->announce(QString::fromStdString("Trade with " + peer.name + ", " + peer.region + "."));
    co_await m_core.companions.meeting->openTrade(peer.id);
}

void PlayerModel::resumeFromMenuAction()
{
    resumeFromMenu();
}

void PlayerModel::startCrossRegionTradeWith(const QString& peerID)
{
    const auto peer = std::ranges::find_if(m_crossRegionTradePeers,
        [&](const CrossRegionTradePeer& candidate) { return candidate.id == peerID.toStdString(); });
    // An id that is no longer in the cached list starts nothing.
    if (peer != m_crossRegionTradePeers.end())
        startCrossRegionTrade(*peer);
}

} // namespace quorhost
