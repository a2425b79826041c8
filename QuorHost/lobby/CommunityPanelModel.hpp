#pragma once

#include "QuorHost/lobby/LobbyViewModel.hpp"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quorhost {

// What a community tab shows, over the lobby model, and the polling that keeps it fresh while the tab is
// on screen: at once, then every 30 seconds on the online tab and every 60 on the others, only while the
// scene is active, a player is signed in and the device is online. Main thread only.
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

    QPointer<LobbyViewModel> m_lobby;
    QPointer<QuorProfileLobbyModel> m_model;
    QString m_tab;
    bool m_duringGameplay = false;
    bool m_shown = false;
    QString m_onlineRegion;
    QString m_pollKey;
    QTimer m_poll;
    std::chrono::milliseconds m_onlinePeriod { 30'000 };
    std::chrono::milliseconds m_otherPeriod { 60'000 };
};

} // namespace quorhost
