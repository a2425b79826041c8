#include "PrylNetwork/tests/TestHttpsServer.hpp"

#include <QMetaEnum>
#include <QSslServer>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace networktest {

namespace {

// Qt's network thread creates OpenSSL's per-thread state when it opens a TLS connection, and frees
// it in the thread's exit handlers, which run just after the manager that owned the thread is gone.
// A test process that ends at once can beat them, and LeakSanitizer then reports that state. Every
// test executable that uses these servers gives them a moment at the end.
class NetworkThreadExit : public ::testing::Environment {
public:
    void TearDown() override { QThread::msleep(50); }
};

[[maybe_unused]] const auto* networkThreadExit = ::testing::AddGlobalTestEnvironment(new NetworkThreadExit);

} // namespace

// Where the connections nobody diverted go on to the HTTP server, which takes them from a server of its own.
class TestHttpsServer::HttpHandoff : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

    void handOver(QTcpSocket* socket)
    {
        addPendingConnection(socket);
        // The HTTP server reads on readyRead, which the head's bytes, already arrived, will not raise again.
        Q_EMIT socket->readyRead();
    }
};

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    auto lower = [](std::string text) {
        std::transform(
            text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(std::string(name)))
            return value;
    return std::nullopt;
}

TestHttpsServer::TestHttpsServer(
    std::optional<QSslConfiguration> tls, Handler handler, quint16 port, Diverter divert)
    : handler_(std::move(handler))
    , divert_(std::move(divert))
{
    QTcpServer* server = nullptr;
    if (tls) {
        sslServer_ = new QSslServer(this);
        sslServer_->setSslConfiguration(*tls);
        server = sslServer_;
    } else {
        server = new QTcpServer(this);
    }
    if (!server->listen(QHostAddress::LocalHost, port))
        throw std::runtime_error("The test server could not listen on 127.0.0.1 port " + std::to_string(port)
            + ": " + server->errorString().toStdString());
    port_ = server->serverPort();
    if (!divert_) {
        bind(server);
        return;
    }
    // The HTTP server only binds a listening server; this one's own port is never told to anybody.
    handoff_ = new HttpHandoff(this);
    if (!handoff_->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error(
            "The test server's hand-off could not listen: " + handoff_->errorString().toStdString());
    bind(handoff_);
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (auto* socket = server->nextPendingConnection())
            offer(socket);
    });
}

void TestHttpsServer::offer(QTcpSocket* socket)
{
    auto examine = [this, socket] {
        const auto head = socket->peek(socket->bytesAvailable());
        if (!head.contains("\r\n\r\n"))
            return;
        socket->disconnect(this);
        if (!divert_(*socket, head))
            handoff_->handOver(socket);
    };
    connect(socket, &QTcpSocket::readyRead, this, examine);
    if (socket->bytesAvailable())
        examine();
}

void TestHttpsServer::setServerConfiguration(const QSslConfiguration& tls)
{
    if (!sslServer_)
        throw std::logic_error("A clear-text test server has no certificate to change.");
    sslServer_->setSslConfiguration(tls);
}

QUrl TestHttpsServer::url(const QString& path, const QString& host) const
{
    QUrl result;
    result.setScheme(sslServer_ ? QStringLiteral("https") : QStringLiteral("http"));
    result.setHost(host);
    result.setPort(port_);
    result.setPath(path);
    return result;
}

void TestHttpsServer::reply(QTcpSocket& socket, int status,
    const std::vector<std::pair<std::string, std::string>>& headers, const QByteArray& body)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + " Test\r\n";
    for (const auto& [name, value] : headers)
        bytes += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(bytes);
}

bool TestHttpsServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    if (!socket->property("counted").toBool()) {
        socket->setProperty("counted", true);
        ++connections_;
    }
    if (!record_) {
        handler_(request, *socket);
        return true;
    }
    RecordedRequest recorded;
    recorded.method
        = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(static_cast<int>(request.method()));
    std::transform(recorded.method.begin(), recorded.method.end(), recorded.method.begin(),
        [](unsigned char c) { return std::toupper(c); });
    recorded.path = request.url().path().toStdString();
    for (const auto& [name, value] : request.headers())
        recorded.headers.emplace_back(name.toStdString(), value.toStdString());
    recorded.body = request.body().toStdString();
    requests_.push_back(std::move(recorded));
    handler_(request, *socket);
    return true;
}

} // namespace networktest
