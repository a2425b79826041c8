#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

class PlayerModel;

// The game menu's import of follower artwork: the file the player chose is imported through the player
// model while `loading` is true; a file that cannot be opened or imported leaves the text of the "Follower
// artwork" alert in `error` (empty: no alert) until the alert is dismissed. Main thread.
class FollowerArtworkImport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    static constexpr const char* openFailure = "Couldn't open this artwork. Choose the file again to retry.";
    static constexpr const char* importFailure
        = "Couldn't import this artwork. Choose a supported SoulSilver "
          "(USA) ROM or follower artwork file and try again.";

    using QObject::QObject;

    PlayerModel* player() const { return m_player; }
    void setPlayer(PlayerModel* player);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }

    Q_INVOKABLE void importChosen(const QUrl& file);
    Q_INVOKABLE void dismissError();

signals:
    void playerChanged();
    void stateChanged();

private:
    void setState(bool loading, QString error);

    QPointer<PlayerModel> m_player;
    bool m_loading = false;
    QString m_error;
};

} // namespace quorhost
