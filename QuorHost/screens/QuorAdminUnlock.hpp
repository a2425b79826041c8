#pragma once

#include "Platform/OwnerAuthentication.hpp"

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quorhost {

// Unlocks the operator's private controls once the service confirms the operator role and the device owner
// passes the owner check, and locks them again whenever the app leaves the foreground. No secret of the app
// takes part. Main thread; every resumption re-checks its attempt, so a late answer never unlocks.
class QuorAdminUnlock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player screen owns the unlock.")
    Q_PROPERTY(bool isUnlocked READ isUnlocked NOTIFY stateChanged)
    Q_PROPERTY(bool isAuthenticating READ isAuthenticating NOTIFY stateChanged)
    // Empty when there is no failure to show; the screen clears it once shown.
    Q_PROPERTY(QString errorMessage READ errorMessage WRITE setErrorMessage NOTIFY stateChanged)

public:
    using AuthenticatorFactory = std::function<std::shared_ptr<platform::OwnerAuthenticating>()>;
    // The caller's server check; may be awaited twice an attempt.
    using Authorization = std::function<QCoro::Task<bool>()>;

    static constexpr const char* failureText
        = "The password you log in to this computer with was not accepted. Check it and try again.";

    explicit QuorAdminUnlock(AuthenticatorFactory makeContext, QObject* parent = nullptr);

    bool isUnlocked() const { return m_unlocked; }
    bool isAuthenticating() const { return m_authenticating; }
    QString errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const QString& message);

    QCoro::Task<> unlock(Authorization authorized);
    void lock();
    void sceneChanged(bool active, bool background);

signals:
    void stateChanged();

private:
    AuthenticatorFactory m_makeContext;
    std::shared_ptr<platform::OwnerAuthenticating> m_context;
    std::optional<QUuid> m_attempt;
    QString m_errorMessage;
    bool m_unlocked = false;
    bool m_authenticating = false;
    bool m_authenticated = false;
    bool m_active = true;
};

} // namespace quorhost
