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
    const auto& record = m_player->areaTrackerSnapshot()->state;
    return record.value("sequence", std::int64_t(0)) != record.value("reconciled_sequence", std::int64_t(0))
        || record.value("pending_cleanup", false)
        || !record.value("pending_capture", nlohmann::json()).is_null();
}

QVariantList AreaTrackerPanelModel::areas() const
{
    QVariantList rows;
    if (!hasRecord())
        return rows;
    const auto& record = m_player->areaTrackerSnapshot()->state;
    const auto areas = record.value("areas", nlohmann::json::array());
    for (const auto& area : areas.is_array() ? areas : nlohmann::json::array()) {
        const auto text = [&](const char* key) {
            const auto found = area.find(key);
            return found != area.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                             : std::nullopt;
        };
        const auto species = area.find("species");
        const auto status = text("status");
        rows.append(QVariantMap { { "title",
                                      QString::fromStdString(NuzlockeAreaTracker::title(
                                          text("rom").value_or(""), text("area_key").value_or(""))) },
            { "outcome", QString::fromStdString(NuzlockeAreaTracker::outcome(status)) },
            { "caught", status == "caught" },
            { "species",
                species != area.end() && species->is_number_integer()
                    ? QString::number(species->get<std::int64_t>())
                    : QString() } });
    }
    return rows;
}

} // namespace quorhost
