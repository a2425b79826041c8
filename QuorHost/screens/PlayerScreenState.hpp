#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorhost {

class PlayerModel;

// What the player screen derives from the model beyond its published values: whether the on-screen
// controls take input (a game is running and takes keys, and no library, menu or chat is in front of it).
// The model still refuses keys for anything else that holds the game. Main thread.
class PlayerScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerModel* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool controlsEnabled READ controlsEnabled NOTIFY controlsEnabledChanged)
    // The menu button and the toolbar take input: the model is neither busy nor busy with its library.
    Q_PROPERTY(bool menuInputAllowed READ menuInputAllowed NOTIFY controlsEnabledChanged)
    Q_MOC_INCLUDE("QuorHost/player/PlayerModel.hpp")

public:
    using QObject::QObject;

    PlayerModel* player() const { return m_player; }
    void setPlayer(PlayerModel* player);
    bool controlsEnabled() const { return m_controlsEnabled; }
    bool menuInputAllowed() const { return m_menuInputAllowed; }

    // The game menu's actions that await a model operation; the menu never waits for them.
    // Leaves the game for the library (saving first), then closes the menu.
    Q_INVOKABLE void returnToHomeScreen();
    // Closes the menu and reads the current screen aloud.
    Q_INVOKABLE void readScreenNow();

signals:
    void playerChanged();
    void controlsEnabledChanged();

private:
    void reevaluate();

    QPointer<PlayerModel> m_player;
    bool m_controlsEnabled = false;
    bool m_menuInputAllowed = false;
};

} // namespace quorhost
