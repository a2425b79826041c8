#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace quorhost {

// The QML engine's network access: every request is refused, so a view never fetches anything itself
// (images come only from the app's own data).
class NetworkRefusal : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override;
};

} // namespace quorhost
