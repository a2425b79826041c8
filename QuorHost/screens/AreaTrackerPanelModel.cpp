/*
 * Hands the player model's last fetched area snapshot to QML and decides when to ask for a new
 * one. Both setters and the scene signal end in follow(), which refreshes on the change from
 * inactive to active. The getters read the snapshot anew on each call, so changed() is enough to
 * update them.
 */
#include "QuorHost/screens/AreaTrackerPanelModel.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeAreaTracker.hpp"
#include "QuorHost/player/PlayerModel.hpp"

namespace quorhost {

using prylfeatures::NuzlockeAreaTracker;

AreaTrackerPanelModel::AreaTrackerPanelModel(QObject* parent)
    : QObject(parent)
{
}

PlayerModel* AreaTrackerPanelModel::player() const
{
    return m_player;
}

void AreaTrackerPanelModel::setPlayer(PlayerModel* player)
{
    if (player == m_player)
        return;
    // Drops both connections at once, so a former player can no longer trigger changed() or
    // follow().
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        connect(m_player, &PlayerModel::areaTrackerChanged, this, &AreaTrackerPanelModel::changed);
        connect(m_player, &PlayerModel::sceneActiveChanged, this, &AreaTrackerPanelModel::follow);
    }
    emit changed();
    follow();
}

void AreaTrackerPanelModel::setShown(bool shown)
{
    m_shown = shown;
    emit changed();
    follow();
}

void AreaTrackerPanelModel::follow()
{
    const bool active = m_shown && m_player && m_player->sceneActive();
    if (active && !m_refreshedWhileActive)
        refresh();
    // Remembered even when false: hiding the panel or leaving the scene clears it, so the next
    // active period fetches again.
    m_refreshedWhileActive = active;
}

void AreaTrackerPanelModel::refresh()
{
    // The player model admits one fetch at a time and ignores the rest.
    if (m_player)
        m_player->refreshAreaTracker();
}

bool AreaTrackerPanelModel::hasRecord() const
{
    return m_player && m_player->areaTrackerSnapshot();
}

bool AreaTrackerPanelModel::waiting() const
{
    if (!hasRecord())
        return false;
    const auto& record = *m_player->areaTrackerSnapshot();
    // One of the three is enough: sequence 7 against reconciledSequence 6 waits even with nothing
    // pending.
    return record.sequence != record.reconciledSequence || record.pendingCleanup || record.pendingCapture;
}

QVariantList AreaTrackerPanelModel::areas() const
{
    QVariantList rows;
    if (!hasRecord())
        return rows;
    for (const auto& area : m_player->areaTrackerSnapshot()->areas)
        rows.append(QVariantMap {
            { "title", QString::fromStdString(NuzlockeAreaTracker::title(area.rom, area.areaKey)) },
            { "outcome", QString::fromStdString(NuzlockeAreaTracker::outcome(area.status)) },
            { "caught", area.status == "caught" },
            { "species", area.species ? QString::number(*area.species) : QString() } });
    return rows;
}

} // namespace quorhost
