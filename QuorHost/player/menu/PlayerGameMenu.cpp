/*
 * Runs the game menu's rows: it resumes play, lists ferry destinations and opens a trade with a
 * peer from another region. The peer list is a stored copy taken from the meeting companion at a
 * refresh, and lookups by id read that copy, while starting a trade asks the companion again. Both
 * coroutines change the stage before they wait for playback to be reconciled, and test that this
 * object still exists where they go on using it.
 */
#include "QuorHost/player/menu/PlayerGameMenu.hpp"

#include "QuorHost/player/PlayerStage.hpp"

#include "PrylServices/ServiceGameRegion.hpp"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace quorhost {

namespace {

QVariantMap tradePeerEntry(const CrossRegionTradePeer& peer)
{
    return { { QStringLiteral("id"), QString::fromStdString(peer.id) },
        { QStringLiteral("name"), QString::fromStdString(peer.name) },
        { QStringLiteral("region"), QString::fromStdString(peer.region) } };
}

} // namespace

PlayerGameMenu::PlayerGameMenu(const PlayerCore& core, PlayerStage& stage, Surroundings surroundings)
    : m_core(core)
    , m_stage(stage)
    , m_surroundings(std::move(surroundings))
{
}

PlayerGameMenu::~PlayerGameMenu() = default;

void PlayerGameMenu::refreshCrossRegionTradePeers()
{
    auto peers = m_core.companions.meeting->currentCrossRegionTradePeers();
    // An unchanged list sends no notification, so tradePeersChanged means that the peers differ.
    if (peers == m_crossRegionTradePeers)
        return;
    m_crossRegionTradePeers = std::move(peers);
    m_surroundings.tradePeersChanged();
}

QVariantList PlayerGameMenu::crossRegionTradePeerList() const
{
    QVariantList list;
    for (const auto& peer : m_crossRegionTradePeers)
        list.append(tradePeerEntry(peer));
    return list;
}

std::optional<CrossRegionTradePeer> PlayerGameMenu::offeredPeer(const std::string& id) const
{
    const auto peer = std::ranges::find_if(
        m_crossRegionTradePeers, [&](const CrossRegionTradePeer& candidate) { return candidate.id == id; });
    if (peer == m_crossRegionTradePeers.end())
        return std::nullopt;
    // A copy, so the caller's peer survives a later refresh that replaces the list.
    return *peer;
}

QVariantList PlayerGameMenu::ferryDestinations() const
{
    QVariantList list;
    for (const auto& region : prylservices::ServiceGameRegion::standard()) {
        // With no joined character nothing is skipped and every standard region is listed.
        if (m_core.joined && m_core.joined->profile.region.value() == region.value())
            continue;
        list.append(QVariantMap { { QStringLiteral("region"), QString::fromStdString(region.rawValue()) },
            { QStringLiteral("title"), QString::fromStdString(region.title()) } });
    }
    return list;
}

QCoro::Task<> PlayerGameMenu::resumeFromMenu()
{
    if (m_surroundings.adminEditing())
        co_return;
    if (m_surroundings.adminRecoveryPending()) {
        const QPointer<PlayerGameMenu> self(this);
        // The failure is noted here and reported after the self check, since the object may be
        // gone by the time the retry throws.
        bool retried = true;
        try {
            co_await m_surroundings.retryAdminSave();
        } catch (const std::exception&) {
            retried = false;
        }
        if (!self)
            co_return;
        if (!retried) {
            m_stage.setMessage(QStringLiteral("Keep this game open and retry the private edit save."));
            co_return;
        }
    }
    m_stage.wantsPlayback = true;
    m_stage.audioInterruptionPending = false;
    m_stage.setMenuPresented(false);
    co_await m_surroundings.reconcilePlayback();
}

QCoro::Task<> PlayerGameMenu::startCrossRegionTrade(CrossRegionTradePeer peer)
{
    QPointer<PlayerGameMenu> self(this);
    const auto offered = m_core.companions.meeting->currentCrossRegionTradePeers();
    const bool stillOffered = std::ranges::find(offered, peer) != offered.end();
    const auto context = m_core.services->presence()->context();
    // Nothing has been changed yet, so a refusal leaves the menu as it is and merely refreshes its
    // peers. The presence must be for the owned cartridge's game.
    if (!m_core.sceneActive || !m_stage.loaded() || m_stage.busy() || m_stage.saving()
        || m_surroundings.battlePresented() || m_surroundings.meetingOpen()
        || m_core.companions.saveHub->hasTradePreparation()
        || m_core.companions.saveHub->isControllingGameplay() || !stillOffered || !m_core.ownedCartridge
        || !context || context->romID != m_core.ownedCartridge->romID) {
        refreshCrossRegionTradePeers();
        co_return;
    }
    m_stage.setMenuPresented(false);
    // Token and context are kept from before the wait: a different load or presence afterwards
    // shows up as a mismatch and ends the trade.
    const QUuid token = m_core.ownedCartridge->token;
    const QUuid meeting = m_surroundings.openTradeMeeting(peer, *context);
    co_await m_surroundings.reconcilePlayback();
    // When the menu no longer shows this meeting it is left alone; closing it here could close
    // another.
    if (!self || !m_surroundings.meetingShows(meeting))
        co_return;
    if (!m_core.sceneActive || !m_stage.paused() || m_stage.menuPresented() || !m_core.ownedCartridge
        || m_core.ownedCartridge->token != token || m_core.services->presence()->context() != context) {
        co_await m_surroundings.closeMeeting();
        co_return;
    }
    m_surroundings.readyTradeMeeting(
        QString::fromStdString("Trade with " + peer.name + ", " + peer.region + "."));
    co_await m_core.companions.meeting->openTrade(peer.id);
}

} // namespace quorhost
