#pragma once

#include "QuorHost/admin/QuorAdminController.hpp"
#include "QuorHost/screens/OwnerPasswordPrompt.hpp"
#include "QuorHost/screens/PlayerScreenState.hpp"
#include "QuorHost/screens/QuorAdminUnlock.hpp"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace quorhost {

// The player screen's way to the operator's private controls: a three-second hold of the menu button opens
// the menu and, on an operator's screen, unlocks the controls through the service's role check and the
// owner check. Main thread.
class PrivateControls : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorhost::PlayerScreenState* screenState READ screenState WRITE setScreenState NOTIFY
            screenStateChanged)
    Q_PROPERTY(quorhost::QuorAdminUnlock* unlock READ unlock CONSTANT)
    Q_PROPERTY(quorhost::OwnerPasswordPrompt* passwordPrompt READ passwordPrompt CONSTANT)
    // The operator console of the screen's character: turned on and off with the scene, its access asked
    // for after each activation, and its access the unlock's service check. Null on every other screen.
    // The window is active: shown, not minimised, the session not locked.
    Q_PROPERTY(bool sceneActive READ sceneActive NOTIFY sceneActiveChanged)
    Q_PROPERTY(quorhost::QuorAdminController* console READ console WRITE setConsole NOTIFY consoleChanged)

public:
    // Reloads the operator console's access from the service; true when the account has the admin role.
    using OperatorCheck = std::function<QCoro::Task<bool>()>;

    // Checks the owner through the system's PAM service, asking through `passwordPrompt`.
    explicit PrivateControls(QObject* parent = nullptr);
    PrivateControls(QuorAdminUnlock::AuthenticatorFactory makeContext, QObject* parent = nullptr);
    // Checks the owner through the PAM service of these settings, asking through `passwordPrompt`.
    PrivateControls(platform::PamOwnerSettings settings, QObject* parent = nullptr);

    PlayerScreenState* screenState() const { return m_screenState; }
    void setScreenState(PlayerScreenState* screenState);
    QuorAdminUnlock* unlock() { return &m_unlock; }
    OwnerPasswordPrompt* passwordPrompt() { return &m_passwordPrompt; }
    // Present when the lobby handed the screen an operator console; none on every other screen.
    void setOperatorCheck(OperatorCheck check);
    bool sceneActive() const { return m_sceneActive; }
    QuorAdminController* console() const { return m_console; }
    void setConsole(QuorAdminController* console);

    // The hold: true when it opened the menu (the screen then shows the menu rather than a panel).
    Q_INVOKABLE bool openPrivateControls();
    // Before the ordinary menu or a panel opens, and when the private controls close.
    Q_INVOKABLE void lock() { m_unlock.lock(); }

signals:
    void screenStateChanged();
    void consoleChanged();
    void sceneActiveChanged();

private:
    QCoro::Task<> openAndUnlock();
    // Follows the window's activity through the screen's player: the keyboard focus moving to another
    // window leaves the controls unlocked, a hidden or minimised window or a locked session relocks them.
    void followPlayer();
    void sceneChanged(bool active);

    // Before the unlock, whose checks ask through it.
    OwnerPasswordPrompt m_passwordPrompt;
    QuorAdminUnlock m_unlock;
    QPointer<PlayerScreenState> m_screenState;
    QMetaObject::Connection m_sceneConnection;
    OperatorCheck m_operatorCheck;
    QPointer<QuorAdminController> m_console;
    bool m_sceneActive = true;
};

} // namespace quorhost
