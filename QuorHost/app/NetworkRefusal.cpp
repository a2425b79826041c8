#include "QuorHost/app/NetworkRefusal.hpp"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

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

} // namespace

QNetworkAccessManager* NetworkRefusal::create(QObject* parent)
{
    return new RefusingAccessManager(parent);
}

} // namespace quorhost
