#pragma once

#include "QuorHost/lobby/LobbyViewModel.hpp"
#include "QuorHost/lobby/PollingLoop.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace quorhost {

// The private conversation of a joined character with one accepted friend, over the lobby model: the
// choice of the friend (shared with the host through `friendID`), the draft with its 280-scalar limit, the
// message nonce, which stays the same only while the draft is untouched so that a repeated send is
// recognised, and two loops while shown and active: the friends every 15 seconds and the open thread every
// 4. Main thread only.
class PrivateChatPanelModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::LobbyViewModel* lobby READ lobby WRITE setLobby NOTIFY changed)
    Q_PROPERTY(QString profile READ profile WRITE setProfile NOTIFY changed)
    // The chosen friend's player id; empty when none is chosen.
    Q_PROPERTY(QString friendID READ friendID WRITE setFriendID NOTIFY friendIDChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)
    // The accepted friends { player, username }.
    Q_PROPERTY(QVariantList accepted READ accepted NOTIFY changed)
    // The chosen friend's username when they are an accepted friend; empty otherwise.
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    // The thread's messages { id, name, text }, only when the model holds this friend's thread.
    Q_PROPERTY(QVariantList messages READ messages NOTIFY changed)
    Q_PROPERTY(QString lastMessageID READ lastMessageID NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)

public:
    static constexpr qsizetype draftLimit = 280;

    explicit PrivateChatPanelModel(QObject* parent = nullptr);
    ~PrivateChatPanelModel() override;

    LobbyViewModel* lobby() const { return m_lobby; }
    void setLobby(LobbyViewModel* lobby);
    void setModel(QuorProfileLobbyModel* model);
    QString profile() const { return m_profile; }
    void setProfile(const QString& profile);
    QString friendID() const { return m_friendID; }
    void setFriendID(const QString& friendID);
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QString draft() const { return m_draft; }
    // Cut to the first 280 Unicode scalars; any change gives the message a new nonce.
    void setDraft(const QString& draft);
    const QString& nonce() const { return m_nonce; }

    QVariantList accepted() const;
    QString selectedName() const;
    QVariantList messages() const;
    QString lastMessageID() const;
    bool sendEnabled() const;
    QString emptyText() const;
    QString message() const;

    // Sends the trimmed draft to the chosen friend with the current nonce.
    Q_INVOKABLE void send();

    void setPollPeriods(std::chrono::milliseconds friends, std::chrono::milliseconds thread);

signals:
    void changed();
    void friendIDChanged();

private:
    const prylservices::ServiceFriendsSnapshot* ownSnapshot() const;
    const prylservices::ServiceFriendsSnapshot::Person* selected() const;
    void follow();
    // Drops a chosen friend who left the friends list.
    void keepChoiceValid();
    static QCoro::Task<> deliver(QPointer<PrivateChatPanelModel> panel, QPointer<QuorProfileLobbyModel> model,
        std::string profile, std::string friendID, QString text, QString nonce);

    QPointer<LobbyViewModel> m_lobby;
    QPointer<QuorProfileLobbyModel> m_model;
    QString m_profile;
    QString m_friendID;
    bool m_shown = false;
    QString m_draft;
    QString m_nonce;
    // The player ids of the model's friends list as last seen; none: no snapshot.
    std::optional<QStringList> m_friendIDs;
    PollingLoop m_friendsLoop;
    PollingLoop m_threadLoop;
};

} // namespace quorhost
