#pragma once

#include "PrylPresenceNetwork/PresenceSocket.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace prylpresence {

// One connection attempt: a TLS WebSocket on its own thread with its own io_context. Everything it learns
// is posted to the Qt main thread in order; the lock guards only `cancelled_`, `ended_` and `waitingSends_`.
// Create it with std::make_shared. A started job lives on its thread until it is cancelled and its close has
// finished, or the closing deadline has torn the connection down.
class WebSocketJob : public std::enable_shared_from_this<WebSocketJob> {
public:
    WebSocketJob(PresenceConfiguration configuration, PresenceSocket::EventHandler event,
        std::chrono::milliseconds handshakeDeadline);
    ~WebSocketJob();
    WebSocketJob(const WebSocketJob&) = delete;
    WebSocketJob& operator=(const WebSocketJob&) = delete;

    void start();
    // While URLSessionPresenceSocket::maximumWaitingSends frames wait to be written, the completion is
    // called with false before this returns.
    void send(std::string text, PresenceSocket::SendCompletion completion);
    void cancel();

private:
    using WebSocket = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::beast::tcp_stream>>;

    // Main thread.
    void receiveNext();
    // Connection thread.
    void open();
    void connect(const boost::asio::ip::tcp::resolver::results_type& addresses);
    void shakeHandsTLS();
    void upgrade();
    void upgraded(const boost::beast::error_code& error);
    void received(const boost::beast::error_code& error);
    void writeNext();
    void close(std::uint16_t code);
    void startClosingDeadline();
    void dropTransport();
    bool peerKeyPinned();
    void deliver(PresenceSocketEvent event, bool terminal, bool armNextReceive = false);
    // Once per send handed to the connection thread.
    void answerSend(bool sent, PresenceSocket::SendCompletion completion);
    bool cancelled();
    // Cancelled, or its terminal event is on its way.
    bool silenced();

    PresenceConfiguration configuration_;
    PresenceSocket::EventHandler event_;
    std::chrono::milliseconds handshakeDeadline_;
    std::string host_;

    std::mutex lock_;
    bool cancelled_ = false;
    bool ended_ = false;
    // Sends handed over and not yet answered by the connection thread.
    std::size_t waitingSends_ = 0;

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    boost::asio::ssl::context tls_;
    boost::asio::ip::tcp::resolver resolver_;
    WebSocket socket_;
    boost::asio::steady_timer deadline_;
    boost::beast::flat_buffer buffer_;
    boost::beast::websocket::response_type response_;
    // Connection thread only.
    std::deque<std::pair<std::string, PresenceSocket::SendCompletion>> writes_;
    bool opened_ = false;
    bool closing_ = false;
    bool closingDeadlineStarted_ = false;
};

} // namespace prylpresence
