#pragma once

#include "QuorHost/lobby/LobbyViewModel.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quorhost {

// What a community tab shows, over the lobby model, and the polling that keeps it fresh while the tab is
// on screen: at once, then every 30 seconds on the online tab and every 60 on the others, only while the
// scene is active, a player is signed in and the device is online. The rankings and stats tabs' parts
// live in CommunityPanelRankings.cpp and CommunityPanelStats.cpp. Main thread only.
class CommunityPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::LobbyViewModel* lobby READ lobby WRITE setLobby NOTIFY changed)
    // "characters", "rankings", "online" or "stats"; fixed once the panel is built.
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool duringGameplay READ duringGameplay WRITE setDuringGameplay NOTIFY changed)
    // Whether the panel is on screen; it polls only then.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The first load, with nothing to show yet.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // "Updated " and the snapshot's time of day; empty without a snapshot.
    Q_PROPERTY(QString updated READ updated NOTIFY changed)
    Q_PROPERTY(bool refreshEnabled READ refreshEnabled NOTIFY changed)
    // The online tab.
    Q_PROPERTY(bool onlineAvailable READ onlineAvailable NOTIFY changed)
    // No usable snapshot and none on its way.
    Q_PROPERTY(bool onlineUnavailable READ onlineUnavailable NOTIFY changed)
    Q_PROPERTY(QString onlineTotal READ onlineTotal NOTIFY changed)
    Q_PROPERTY(QString onlineNuzlocke READ onlineNuzlocke NOTIFY changed)
    // The region filter's entries: { region, title }, "All regions" first with an empty region.
    Q_PROPERTY(QVariantList regions READ regions CONSTANT)
    Q_PROPERTY(QString onlineRegion READ onlineRegion WRITE setOnlineRegion NOTIFY changed)
    // The listed players in the region filter: { id, username, caption, nuzlocke }.
    Q_PROPERTY(QVariantList players READ players NOTIFY changed)
    // Empty when the list holds every online player.
    Q_PROPERTY(QString partialNote READ partialNote NOTIFY changed)

    // The rankings tab's choices: the board (battle rankings or progress), the progress boards' play mode
    // and the normal board (0 collectors, 1 explorers, 2 badges).
    Q_PROPERTY(bool battles READ battles WRITE setBattles NOTIFY changed)
    Q_PROPERTY(bool nuzlocke READ nuzlocke WRITE setNuzlocke NOTIFY changed)
    Q_PROPERTY(int metric READ metric WRITE setMetric NOTIFY changed)
    // The nuzlocke board: { rank, id, username, progress, caption } per run.
    Q_PROPERTY(bool nuzlockeLoading READ nuzlockeLoading NOTIFY changed)
    Q_PROPERTY(QString nuzlockeMessage READ nuzlockeMessage NOTIFY changed)
    Q_PROPERTY(bool nuzlockeLoaded READ nuzlockeLoaded NOTIFY changed)
    Q_PROPERTY(QVariantList nuzlockeRows READ nuzlockeRows NOTIFY changed)
    Q_PROPERTY(QString nuzlockeMoreNote READ nuzlockeMoreNote NOTIFY changed)
    // The normal boards: "hidden" (loading, nothing shown), "unavailable", "notReady", "empty" or "rows";
    // the rows { rank, username, value, unit } in the service's order.
    Q_PROPERTY(QString normalState READ normalState NOTIFY changed)
    Q_PROPERTY(QVariantList leaderRows READ leaderRows NOTIFY changed)
    // The battle board. The pinned row is { pinned: "row" or "unrated", rank, username, caption, rating,
    // delta }, or empty when nothing is pinned; the rows { rank, id, username, caption, rating, delta,
    // mine }.
    Q_PROPERTY(bool battleLoadingShown READ battleLoadingShown NOTIFY changed)
    Q_PROPERTY(QString battleMessage READ battleMessage NOTIFY changed)
    // "hidden" (loading, nothing shown), "unavailable", "empty" or "rows".
    Q_PROPERTY(QString battleState READ battleState NOTIFY changed)
    Q_PROPERTY(QVariantMap battlePinned READ battlePinned NOTIFY changed)
    Q_PROPERTY(QVariantList battleRows READ battleRows NOTIFY changed)
    Q_PROPERTY(QString battleMoreNote READ battleMoreNote NOTIFY changed)

    // The stats tab: the account's characters, the one shown and its tiles { title, value, icon }.
    Q_PROPERTY(bool hasCharacters READ hasCharacters NOTIFY changed)
    Q_PROPERTY(bool savedStatsLoading READ savedStatsLoading NOTIFY changed)
    Q_PROPERTY(QString savedStatsMessage READ savedStatsMessage NOTIFY changed)
    // The picker's entries { id, title }: the first character under an empty id, then every character.
    Q_PROPERTY(QVariantList statsChoices READ statsChoices NOTIFY changed)
    Q_PROPERTY(QString statsProfile READ statsProfile WRITE setStatsProfile NOTIFY changed)
    Q_PROPERTY(QString statsName READ statsName NOTIFY changed)
    Q_PROPERTY(QString statsCaption READ statsCaption NOTIFY changed)
    Q_PROPERTY(QVariantList statsTiles READ statsTiles NOTIFY changed)
    Q_PROPERTY(QString statsUpdated READ statsUpdated NOTIFY changed)
    // The regions section: "hidden" (loading), "unavailable", "none" (the snapshot holds no region of the
    // boards; `regionsMissing` says why) or "cards"; a card { region, title, online,
    // characters, collector, story }, the last two empty when there is no spotlight.
    Q_PROPERTY(QString regionsState READ regionsState NOTIFY changed)
    Q_PROPERTY(QString regionsMissing READ regionsMissing NOTIFY changed)
    Q_PROPERTY(QVariantList regionCards READ regionCards NOTIFY changed)

public:
    explicit CommunityPanelModel(QObject* parent = nullptr);

    LobbyViewModel* lobby() const { return m_lobby; }
    void setLobby(LobbyViewModel* lobby);
    // The lobby model the panel reads; what setting `lobby` does.
    void setModel(QuorProfileLobbyModel* model);
    QString tab() const { return m_tab; }
    void setTab(const QString& tab);
    bool duringGameplay() const { return m_duringGameplay; }
    void setDuringGameplay(bool duringGameplay);
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    QString title() const;
    QString subtitle() const;
    bool offline() const;
    QString message() const;
    bool loading() const;
    QString updated() const;
    bool refreshEnabled() const;
    bool onlineAvailable() const;
    bool onlineUnavailable() const;
    QString onlineTotal() const;
    QString onlineNuzlocke() const;
    QVariantList regions() const;
    QString onlineRegion() const { return m_onlineRegion; }
    void setOnlineRegion(const QString& region);
    QVariantList players() const;
    QString partialNote() const;

    bool battles() const { return m_battles; }
    void setBattles(bool battles);
    bool nuzlocke() const { return m_nuzlocke; }
    void setNuzlocke(bool nuzlocke);
    int metric() const { return m_metric; }
    void setMetric(int metric);
    bool nuzlockeLoading() const;
    QString nuzlockeMessage() const;
    bool nuzlockeLoaded() const;
    QVariantList nuzlockeRows() const;
    QString nuzlockeMoreNote() const;
    QString normalState() const;
    QVariantList leaderRows() const;
    bool battleLoadingShown() const;
    QString battleMessage() const;
    QString battleState() const;
    QVariantMap battlePinned() const;
    QVariantList battleRows() const;
    QString battleMoreNote() const;

    bool hasCharacters() const;
    bool savedStatsLoading() const;
    QString savedStatsMessage() const;
    QVariantList statsChoices() const;
    QString statsProfile() const { return m_statsProfile; }
    void setStatsProfile(const QString& id);
    QString statsName() const;
    QString statsCaption() const;
    QVariantList statsTiles() const;
    QString statsUpdated() const;
    QString regionsState() const;
    QVariantList regionCards() const;
    // The regions section of a snapshot (none while it loads or when it could not load).
    static QString regionsState(const prylservices::ServiceCommunitySnapshot* snapshot, bool loading);
    QString regionsMissing() const;
    // Why a snapshot holds none of the regions `boards`: the service snapshots the classic regions alone.
    static QString regionsMissing(const std::vector<QuorProfileLobbyModel::Region>& boards);
    static QVariantList regionCards(const prylservices::ServiceCommunitySnapshot& snapshot);

    // Loads what the tab shows; the Refresh button's task, which outlives the panel.
    Q_INVOKABLE void refresh();
    QCoro::Task<> load();

    // Polling periods shorter than the app's, so that tests see several polls.
    void setPollPeriods(std::chrono::milliseconds online, std::chrono::milliseconds other);

signals:
    void changed();

private:
    QuorProfileLobbyModel* model() const { return m_model; }
    // Restarts polling when what it depends on changed.
    void follow();
    QString pollKey() const;
    // The character the stats tab shows: the picked one, else the first; none without characters.
    const QuorProfileLobbyModel::Profile* statsCharacter() const;

    QPointer<LobbyViewModel> m_lobby;
    QPointer<QuorProfileLobbyModel> m_model;
    QString m_tab;
    bool m_duringGameplay = false;
    bool m_shown = false;
    QString m_onlineRegion;
    bool m_battles = false;
    bool m_nuzlocke = false;
    int m_metric = 0;
    QString m_statsProfile;
    QString m_pollKey;
    QTimer m_poll;
    std::chrono::milliseconds m_onlinePeriod { 30'000 };
    std::chrono::milliseconds m_otherPeriod { 60'000 };
};

} // namespace quorhost
