#pragma once

#include "PrylNetwork/tests/TestCertificate.hpp"

#include <QUrl>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace presencetest {

// A presence server on 127.0.0.1 that accepts one TLS WebSocket with the presence subprotocol and then never
// reads again: its small receive buffer fills, then the client's send buffer, and the client's writes stall
// as with a server that has hung. The connection stays open until the server is destroyed. It answers on a
// thread of its own, which ends once the upgrade is answered.
class StalledWebSocketServer {
public:
    StalledWebSocketServer();
    ~StalledWebSocketServer();
    StalledWebSocketServer(const StalledWebSocketServer&) = delete;
    StalledWebSocketServer& operator=(const StalledWebSocketServer&) = delete;

    // "https://127.0.0.1:<port>", the origin a presence configuration is built from.
    QUrl origin() const;
    // The SHA-256 pin of the server's key.
    std::vector<std::uint8_t> pin() const { return certificate_.pin(); }

private:
    void shakeHands();
    void answerUpgrade();

    networktest::TestCertificate certificate_;
    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
    boost::asio::streambuf request_;
    std::string answer_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace presencetest
