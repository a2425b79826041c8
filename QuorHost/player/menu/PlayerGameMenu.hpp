#pragma once

#include "QuorHost/player/PlayerCore.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

class PlayerStage;

// The game menu's rows that reach beyond the game: resuming play, the trade peers of other regions the
// character may trade with, and the ferry's destinations. A QObject only so that its coroutines can tell
// whether it still exists.
class PlayerGameMenu : public QObject {
public:
    // What the menu needs of the rest of the model.
    struct Surroundings {
        // A private edit holds the game in the menu until it ends; held in save recovery, it resumes only
        // once its save is synchronised.
        std::function<bool()> adminEditing;
        std::function<bool()> adminRecoveryPending;
        std::function<QCoro::Task<QString>()> retryAdminSave;
        std::function<bool()> battlePresented;
        // The meeting menu, which a cross-region trade opens on its trade page: opening answers the
        // interaction's id; `meetingShows` whether the menu is still open on it.
        std::function<bool()> meetingOpen;
        std::function<QUuid(const CrossRegionTradePeer&, const prylservices::ServicePresenceContext&)>
            openTradeMeeting;
        std::function<bool(const QUuid&)> meetingShows;
        // The trade page takes choices and says so.
        std::function<void(const QString& announcement)> readyTradeMeeting;
        std::function<QCoro::Task<>()> closeMeeting;
        std::function<QCoro::Task<>()> reconcilePlayback;
        std::function<void()> tradePeersChanged;
    };

    PlayerGameMenu(const PlayerCore& core, PlayerStage& stage, Surroundings surroundings);
    ~PlayerGameMenu() override;

    // Recomputed each time the menu opens.
    const std::vector<CrossRegionTradePeer>& crossRegionTradePeers() const { return m_crossRegionTradePeers; }
    // The peers as {id, name, region}.
    QVariantList crossRegionTradePeerList() const;
    void refreshCrossRegionTradePeers();
    // The peer still offered under this id, if any.
    std::optional<CrossRegionTradePeer> offeredPeer(const std::string& id) const;
    // The standard regions other than the character's own, as {region, title}.
    QVariantList ferryDestinations() const;

    // Closes the menu and plays again.
    QCoro::Task<> resumeFromMenu();
    // Closes the menu and opens the trade page for a peer that is still offered.
    QCoro::Task<> startCrossRegionTrade(CrossRegionTradePeer peer);

private:
    const PlayerCore& m_core;
    PlayerStage& m_stage;
    Surroundings m_surroundings;
    std::vector<CrossRegionTradePeer> m_crossRegionTradePeers;
};

} // namespace quorhost
