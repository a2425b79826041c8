#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace platform {

// Whether the app's scene is active: its window is visible and not minimised, and the user's session is
// not locked. Losing focus is not inactivity. Main thread only.
class SceneActivity : public QObject {
    Q_OBJECT

public:
    explicit SceneActivity(QWindow* window, QObject* parent = nullptr);

    bool isActive() const { return m_active; }
    void setSessionLocked(bool locked);

signals:
    void activeChanged(bool active);

private:
    void update();

    QPointer<QWindow> m_window;
    bool m_sessionLocked = false;
    bool m_active = false;
};

// Follows the session's lock through logind ("LockedHint" of this process's session on the system bus).
// Without logind the session counts as never locked.
class SessionLockWatcher : public QObject {
    Q_OBJECT

public:
    explicit SessionLockWatcher(QObject* parent = nullptr);

signals:
    void lockedChanged(bool locked);

private slots:
    void propertiesChanged(
        const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    void readLockedHint();

    QString m_sessionPath;
};

} // namespace platform
