#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSslServer;

namespace networktest {

// What a test server was sent.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

// An HTTP server on 127.0.0.1 whose handler writes the raw reply bytes itself, so a test can answer
// correctly, redirect, stall, flood or break the protocol. TLS when given a certificate, clear text
// otherwise. Main thread only.
class TestHttpsServer : public QAbstractHttpServer {
public:
    using Handler = std::function<void(const QHttpServerRequest&, QTcpSocket&)>;
    // Given the head of a connection's first request (still unread on the socket), takes the connection
    // over, or returns false to leave it to the HTTP server.
    using Diverter = std::function<bool(QTcpSocket&, const QByteArray& head)>;

    // Listens on `port` of 127.0.0.1, any free one when it is 0; throws std::runtime_error when it cannot.
    // With `divert`, each new connection is offered to it before the HTTP server reads it, so that
    // another server (a WebSocket one) can answer on the same port.
    TestHttpsServer(
        std::optional<QSslConfiguration> tls, Handler handler, quint16 port = 0, Diverter divert = {});

    quint16 port() const { return port_; }
    // https://<host>:<port><path>, or http:// for a clear-text server.
    QUrl url(
        const QString& path = QStringLiteral("/"), const QString& host = QStringLiteral("127.0.0.1")) const;

    // The certificate that connections accepted from now on present (TLS servers only).
    void setServerConfiguration(const QSslConfiguration& tls);

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // Whether each request is recorded (it is unless told otherwise): a server that runs for long keeps
    // none, or it would keep every body it was ever sent.
    void recordRequests(bool record) { record_ = record; }
    // TCP connections that carried at least one request.
    int connections() const { return connections_; }

    // A complete reply with a Content-Length.
    static void reply(QTcpSocket& socket, int status,
        const std::vector<std::pair<std::string, std::string>>& headers, const QByteArray& body);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override { }

private:
    class HttpHandoff;
    // Waits for the head of the connection's first request, then offers the connection to `divert_`.
    void offer(QTcpSocket* socket);

    Handler handler_;
    Diverter divert_;
    HttpHandoff* handoff_ = nullptr;
    QSslServer* sslServer_ = nullptr;
    quint16 port_ = 0;
    int connections_ = 0;
    std::vector<RecordedRequest> requests_;
    bool record_ = true;
};

} // namespace networktest
