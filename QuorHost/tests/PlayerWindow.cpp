/*
 * Loads the QML main window over a player model, with the warning handler and network refusal set
 * up first so that they cover the load itself.
 */
#include "QuorHost/tests/PlayerWindow.hpp"

#include "QuorHost/app/NetworkRefusal.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include <gtest/gtest.h>

namespace quorhost::testing {

QQuickWindow* showPlayerWindow(QQmlApplicationEngine& engine, PlayerModel& player)
{
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    refuseNetworkAccess(engine);
    // Must precede the load to take effect; only a pointer is passed, so the player has to outlive
    // its use in QML.
    engine.setInitialProperties({ { "player", QVariant::fromValue(&player) } });
    engine.load(QUrl("qrc:/Quor/qml/Main.qml"));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    // The engine keeps ownership; a root that is no window also gives null.
    return qobject_cast<QQuickWindow*>(engine.rootObjects().first());
}

} // namespace quorhost::testing
