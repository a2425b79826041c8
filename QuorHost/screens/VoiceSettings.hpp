#pragma once

#include "PrylServices/QuorVoicePreferences.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quorhost {

class PlayerModel;

// The "Reading & Voice" screen's view of the player's service hub: each preference reads the hub's and
// writes it back through the hub, which validates, stores and applies it; the connection's status, name
// and error are the hub's published texts. Without a hub everything reads as its default and writes do
// nothing. Main thread.
class VoiceSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool offlineMode READ offlineMode WRITE setOfflineMode NOTIFY changed)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY changed)
    Q_PROPERTY(double gameVolume READ gameVolume WRITE setGameVolume NOTIFY changed)
    Q_PROPERTY(double duckedVolume READ duckedVolume WRITE setDuckedVolume NOTIFY changed)
    Q_PROPERTY(QString voiceName READ voiceName WRITE setVoiceName NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(double voiceBoost READ voiceBoost WRITE setVoiceBoost NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString connectionName READ connectionName NOTIFY changed)
    Q_PROPERTY(bool hasConnectionName READ hasConnectionName NOTIFY changed)
    Q_PROPERTY(bool updating READ updating NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString voicePlaceholder READ voicePlaceholder NOTIFY changed)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    using QObject::QObject;

    PlayerModel* player() const { return m_player; }
    void setPlayer(PlayerModel* player);

    bool offlineMode() const { return preferences().offlineMode; }
    double rate() const { return preferences().rate; }
    double gameVolume() const { return preferences().gameVolume; }
    double duckedVolume() const { return preferences().duckedVolume; }
    QString voiceName() const { return QString::fromStdString(preferences().voiceName); }
    QString model() const { return QString::fromStdString(preferences().model); }
    double voiceBoost() const { return preferences().voiceBoost; }
    void setOfflineMode(bool value);
    void setRate(double value);
    void setGameVolume(double value);
    void setDuckedVolume(double value);
    void setVoiceName(const QString& value);
    void setModel(const QString& value);
    void setVoiceBoost(double value);

    QString status() const;
    bool connected() const;
    QString connectionName() const;
    bool hasConnectionName() const;
    bool updating() const;
    // Empty: none to show.
    QString errorMessage() const;
    // The server profile's voice, or "af_heart" without a profile.
    QString voicePlaceholder() const;

    // Removes the stored connection; a failure leaves the hub's error text.
    Q_INVOKABLE void disconnectAccount();

signals:
    void playerChanged();
    void changed();

private:
    prylservices::QuorVoicePreferences preferences() const;
    // Every write announces a change: a value the hub corrects back to the one shown is shown corrected.
    void update(const std::function<void(prylservices::QuorVoicePreferences&)>& change);

    QPointer<PlayerModel> m_player;
    QMetaObject::Connection m_connection;
};

} // namespace quorhost
