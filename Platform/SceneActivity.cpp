/*
 * Derives one active flag from the window's visibility and the session's lock, and follows that
 * lock through logind on D-Bus. SceneActivity recomputes the flag on each visibility change and
 * each setSessionLocked() call, and signals only when it flips. SessionLockWatcher emits
 * lockedChanged with a value setSessionLocked() can take.
 */
#include "Platform/SceneActivity.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace platform {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace

SceneActivity::SceneActivity(QWindow* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    connect(window, &QWindow::visibilityChanged, this, &SceneActivity::update);
    // Runs before anyone can connect to activeChanged, so a window already shown at construction
    // is seen through isActive().
    update();
}

void SceneActivity::setSessionLocked(bool locked)
{
    m_sessionLocked = locked;
    update();
}

void SceneActivity::update()
{
    // m_window turns null when the window is destroyed, and the scene then counts as inactive at
    // the next update.
    const bool active = m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized
        && m_window->visibility() != QWindow::Hidden && !m_sessionLocked;
    if (active == m_active)
        return;
    m_active = active;
    emit activeChanged(active);
}

SessionLockWatcher::SessionLockWatcher(QObject* parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusInterface manager(logindService, QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), bus);
    const QDBusReply<QDBusObjectPath> session = manager.call(
        QStringLiteral("GetSessionByPID"), static_cast<quint32>(QCoreApplication::applicationPid()));
    if (!session.isValid())
        return;
    m_sessionPath = session.value().path();
    bus.connect(logindService, m_sessionPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"), this,
        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    readLockedHint();
}

void SessionLockWatcher::propertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    // PropertiesChanged is one signal for all interfaces on the session's path, so others are
    // dropped here.
    if (interface != sessionInterface)
        return;
    // The signal carries either the new value or just the property's name as invalidated; in the
    // second case the value has to be fetched.
    if (changed.contains(QStringLiteral("LockedHint")))
        emit lockedChanged(changed.value(QStringLiteral("LockedHint")).toBool());
    else if (invalidated.contains(QStringLiteral("LockedHint")))
        readLockedHint();
}

void SessionLockWatcher::readLockedHint()
{
    QDBusInterface session(logindService, m_sessionPath, sessionInterface, QDBusConnection::systemBus());
    const QVariant locked = session.property("LockedHint");
    // An invalid value means the read failed; nothing is emitted and the last reported state
    // stands.
    if (locked.isValid())
        emit lockedChanged(locked.toBool());
}

} // namespace platform
