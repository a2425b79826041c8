#include "PrylNetwork/TCPConnectionProbe.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace prylnetwork {

namespace {

// One probe in flight, owned only by the token's action.
struct Check {
    QTcpSocket socket;
    QTimer timer;
    double began = 0;
    SpeechProbeCompletion completion;
    bool finished = false;

    void cancel()
    {
        finished = true;
        timer.stop();
        QObject::disconnect(&socket, nullptr, nullptr, nullptr);
        socket.abort();
    }
};

void report(const std::weak_ptr<Check>& weak, bool reached, const SystemSpeechScheduler& clock)
{
    auto check = weak.lock();
    if (!check || check->finished)
        return;
    check->cancel();
    check->completion(reached, clock.now() - check->began);
}

} // namespace

SpeechCancellation TCPConnectionProbe::start(
    const QUrl& url, double timeout, SpeechProbeCompletion completion)
{
    const QString host = url.host();
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    if (host.isEmpty() || port < 0 || port > 65535) {
        completion(true, 0);
        return {};
    }
    SystemSpeechScheduler clock;
    auto check = std::make_shared<Check>();
    check->began = clock.now();
    check->completion = std::move(completion);
    std::weak_ptr<Check> weak = check;
    // Queued, so that a completion that drops the token never destroys the socket inside its own signal.
    QObject::connect(
        &check->socket, &QTcpSocket::connected, &check->socket, [weak, clock] { report(weak, true, clock); },
        Qt::QueuedConnection);
    QObject::connect(
        &check->socket, &QTcpSocket::errorOccurred, &check->socket,
        [weak, clock] { report(weak, false, clock); }, Qt::QueuedConnection);
    check->timer.setSingleShot(true);
    QObject::connect(
        &check->timer, &QTimer::timeout, &check->timer, [weak, clock] { report(weak, false, clock); },
        Qt::QueuedConnection);
    check->timer.start(static_cast<int>(std::max(0.0, timeout) * 1000));
    check->socket.connectToHost(host, static_cast<quint16>(port));
    return SpeechCancellation([check] { check->cancel(); });
}

} // namespace prylnetwork
