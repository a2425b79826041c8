#pragma once

class QQmlEngine;

namespace quorhost {

// Gives the QML engine a network access that refuses every request, so that a view never fetches anything
// itself (images come only from the app's own data). The app's engine and the tests' engines are set up
// through this one call, before they load anything.
void refuseNetworkAccess(QQmlEngine& engine);

} // namespace quorhost
