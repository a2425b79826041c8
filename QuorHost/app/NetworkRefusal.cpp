#include "QuorHost/app/NetworkRefusal.hpp"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>

namespace quorhost {

namespace {

class RefusingAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    // A request without a URL fails at once with an unknown-protocol error.
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest&, QIODevice* data) override
    {
        return QNetworkAccessManager::createRequest(operation, QNetworkRequest(QUrl()), data);
    }
};

// Called on the engine's loader threads as well as the main thread; it holds no state.
class NetworkRefusal : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager* create(QObject* parent) override { return new RefusingAccessManager(parent); }
};

} // namespace

void refuseNetworkAccess(QQmlEngine& engine)
{
    // The engine does not own its factory: this one outlives every engine.
    static NetworkRefusal refusal;
    engine.setNetworkAccessManagerFactory(&refusal);
}

} // namespace quorhost
