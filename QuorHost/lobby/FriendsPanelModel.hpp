#pragma once

#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/lobby/PollingLoop.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>

namespace quorhost {

// The friends panel of one character over the lobby model: its friends and requests, a request by name,
// the row actions and the removal that waits for confirmation. While the panel is shown and the scene is
// active it refreshes the friends at once and again 15 seconds after each refresh. Main thread only.
class FriendsPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::LobbyViewModel* lobby READ lobby WRITE setLobby NOTIFY changed)
    // The profile id of the character whose friends are shown.
    Q_PROPERTY(QString profile READ profile WRITE setProfile NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    // The username typed into the request field.
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(bool addEnabled READ addEnabled NOTIFY changed)
    // The model holds this character's snapshot; until then the panel shows "Loading friends…".
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // People { player, username, status, online }, in the snapshot's order.
    Q_PROPERTY(QVariantList incoming READ incoming NOTIFY changed)
    Q_PROPERTY(QVariantList friends READ friends NOTIFY changed)
    Q_PROPERTY(QVariantList outgoing READ outgoing NOTIFY changed)
    Q_PROPERTY(QString friendsHeading READ friendsHeading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // The friend whose removal waits for confirmation, or empty.
    Q_PROPERTY(QVariantMap removing READ removing NOTIFY changed)
    Q_PROPERTY(QString removalTitle READ removalTitle NOTIFY changed)

public:
    explicit FriendsPanelModel(QObject* parent = nullptr);

    LobbyViewModel* lobby() const { return m_lobby; }
    void setLobby(LobbyViewModel* lobby);
    void setModel(QuorProfileLobbyModel* model);
    QString profile() const { return m_profile; }
    void setProfile(const QString& profile);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QString username() const { return m_username; }
    void setUsername(const QString& username);

    bool addEnabled() const;
    bool loaded() const;
    QVariantList incoming() const;
    QVariantList friends() const;
    QVariantList outgoing() const;
    QString friendsHeading() const;
    bool busy() const;
    QString message() const;
    QVariantMap removing() const { return m_removing; }
    QString removalTitle() const;

    // Sends a request to the trimmed username; the field empties only when the service took it.
    Q_INVOKABLE void add();
    Q_INVOKABLE void accept(const QString& player);
    // Declines a received request, or withdraws a sent one: the same action.
    Q_INVOKABLE void decline(const QString& player);
    Q_INVOKABLE void askRemoval(const QString& player);
    // Sends the removal and closes the confirmation at once.
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void dismissRemoval();
    Q_INVOKABLE void refresh();

    void setPollPeriod(std::chrono::milliseconds period) { m_loop.setPeriod(period); }

signals:
    void changed();

private:
    QuorProfileLobbyModel* model() const { return m_model; }
    void follow();
    void update(prylservices::ServiceProfileAction action);
    static QCoro::Task<> request(QPointer<FriendsPanelModel> panel, QPointer<QuorProfileLobbyModel> model,
        std::string profile, std::string username);
    const prylservices::ServiceFriendsSnapshot* snapshot() const;

    QPointer<LobbyViewModel> m_lobby;
    QPointer<QuorProfileLobbyModel> m_model;
    QString m_profile;
    bool m_shown = false;
    QString m_username;
    QVariantMap m_removing;
    PollingLoop m_loop;
};

} // namespace quorhost
