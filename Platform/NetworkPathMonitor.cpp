/*
 * Translates Qt's reachability into a NetworkPathStatus and passes it to the handler. start()
 * finds or loads a QNetworkInformation backend, subscribes to its changes and queues a first
 * report. Both are tied to m_context, so cancel() ends them together by destroying it.
 */
#include "Platform/NetworkPathMonitor.hpp"

#include <QNetworkInformation>
#include <QObject>
#include <QTimer>

namespace platform {

namespace {

NetworkPathStatus statusOf(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Online:
        return NetworkPathStatus::satisfied;
    case QNetworkInformation::Reachability::Disconnected:
        return NetworkPathStatus::unsatisfied;
    // There is a network, but internet access is not established, so neither satisfied nor
    // unsatisfied would fit.
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return NetworkPathStatus::requiresConnection;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return NetworkPathStatus::unknown;
}

class SystemNetworkPathMonitor final : public NetworkPathMonitor {
public:
    void start(std::function<void(NetworkPathStatus)> handler) override
    {
        // A repeated start() replaces the context, which drops the previous handler's connection
        // and any first report still queued.
        m_context = std::make_unique<QObject>();
        auto* information = QNetworkInformation::instance();
        if (!information
            && (QNetworkInformation::loadDefaultBackend()
                || QNetworkInformation::loadBackendByName(QStringLiteral("glib"))))
            information = QNetworkInformation::instance();
        if (!information) {
            QTimer::singleShot(0, m_context.get(), [handler] { handler(NetworkPathStatus::satisfied); });
            return;
        }
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, m_context.get(),
            [handler](QNetworkInformation::Reachability reachability) { handler(statusOf(reachability)); });
        // Reachability is read when the timer fires, not now, so the first report carries the
        // state of that moment.
        QTimer::singleShot(
            0, m_context.get(), [handler, information] { handler(statusOf(information->reachability())); });
    }

    void cancel() override { m_context.reset(); }

private:
    std::unique_ptr<QObject> m_context; // owns the connections; gone when cancelled
};

} // namespace

std::unique_ptr<NetworkPathMonitor> makeSystemNetworkPathMonitor()
{
    return std::make_unique<SystemNetworkPathMonitor>();
}

} // namespace platform
