/*
 * Races a TCP connection against a timer, and the first of connection, error or time-out to arrive
 * reports the result. All three go through report(), which ends the probe before it calls the
 * completion.
 */
#include "PrylNetwork/TCPConnectionProbe.hpp"

#include "PrylNetwork/SpeechScheduler.hpp"

#include <QTcpSocket>

#include <memory>

namespace prylnetwork {

namespace {

// One probe in flight, owned only by the token's action.
struct Check {
    SystemSpeechScheduler clock;
    QTcpSocket socket;
    double began = 0;
    SpeechProbeCompletion completion;
    SpeechCancellation timeout;
    bool finished = false;

    void cancel()
    {
        // A signal still queued when the probe ends finds this set in report() and does nothing.
        finished = true;
        timeout.cancel();
        socket.abort();
    }
};

void report(const std::weak_ptr<Check>& weak, bool reached)
{
    auto check = weak.lock();
    if (!check || check->finished)
        return;
    // The locked pointer keeps the check alive even if the completion drops the token.
    check->cancel();
    // Time spent suspended counts towards the time-out but not here, so a timed-out probe can
    // report fewer seconds than its limit.
    check->completion(reached, check->clock.now() - check->began);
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
    auto check = std::make_shared<Check>();
    check->began = check->clock.now();
    check->completion = std::move(completion);
    // A strong pointer in these callbacks would let the check own itself through its socket.
    std::weak_ptr<Check> weak = check;
    // Queued, so that a completion that drops the token never destroys the socket inside its own signal.
    QObject::connect(
        &check->socket, &QTcpSocket::connected, &check->socket, [weak] { report(weak, true); },
        Qt::QueuedConnection);
    QObject::connect(
        &check->socket, &QTcpSocket::errorOccurred, &check->socket, [weak] { report(weak, false); },
        Qt::QueuedConnection);
    // Armed before connecting, so host lookup counts too: of 5 seconds, a 2-second lookup leaves
    // 3.
    check->timeout = check->clock.schedule(timeout, [weak] { report(weak, false); });
    check->socket.connectToHost(host, static_cast<quint16>(port));
    return SpeechCancellation([check] { check->cancel(); });
}

} // namespace prylnetwork
