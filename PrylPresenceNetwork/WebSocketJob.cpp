/*
 * Carries one connection through name lookup, TCP, TLS and the WebSocket upgrade, then reads and
 * writes frames. The steps run as handlers of io_ on a single detached thread, so the socket, the
 * buffer and the write queue need no lock; lock_ guards cancelled_, ended_ and waitingSends_,
 * which the main thread touches too. Events and send answers are queued to the Qt main thread, and
 * the next read is asked for from there once the event before it has been handled. Call start
 * once, on a job held by a shared_ptr.
 */
#include "PrylPresenceNetwork/WebSocketJob.hpp"

#include "PrylNetwork/SPKIPinning.hpp"
#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "PrylPresenceNetwork/URLSessionPresenceSocket.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <thread>
#include <vector>

namespace prylpresence {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Posts to the Qt main thread; calls from one thread keep their order.
template <typename Work> void onMainThread(Work work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// An IPv6 host contains colons and needs brackets to keep it apart from the port: "::1" with port
// 8443 gives "[::1]:8443". Without a port in the URL none is written.
std::string hostHeader(const QUrl& url)
{
    auto host = url.host(QUrl::FullyEncoded).toStdString();
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return url.port() == -1 ? host : host + ":" + std::to_string(url.port());
}

} // namespace

WebSocketJob::WebSocketJob(PresenceConfiguration configuration, PresenceSocket::EventHandler event,
    std::chrono::milliseconds handshakeDeadline)
    : configuration_(std::move(configuration))
    , event_(std::move(event))
    , handshakeDeadline_(handshakeDeadline)
    , host_(configuration_.url().host().toStdString())
    , work_(asio::make_work_guard(io_))
    , tls_(asio::ssl::context::tls_client)
    , resolver_(io_)
    , socket_(io_, tls_)
    , deadline_(io_)
{
}

WebSocketJob::~WebSocketJob() = default;

void WebSocketJob::start()
{
    tls_.set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3
        | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    // Handlers capture a bare this; the thread below holds the job until io_ has run out of work.
    asio::post(io_, [this] { open(); });
    // The thread owns the job until its last handler has run, so a cancel never waits for the close.
    std::thread([self = shared_from_this()] { self->io_.run(); }).detach();
}

void WebSocketJob::send(std::string text, PresenceSocket::SendCompletion completion)
{
    std::unique_lock guard(lock_);
    // After a cancel or a terminal event the completion is dropped unanswered.
    if (cancelled_ || ended_)
        return;
    // Frames wait only while the server does not read them: past the bound one is refused, not kept.
    if (waitingSends_ == URLSessionPresenceSocket::maximumWaitingSends) {
        // The session reacts to false by cancelling the socket, which takes this lock again, so it
        // is released first.
        guard.unlock();
        return completion(false);
    }
    ++waitingSends_;
    guard.unlock();
    asio::post(io_, [this, text = std::move(text), completion = std::move(completion)]() mutable {
        if (!opened_ || closing_) {
            answerSend(false, std::move(completion));
            return;
        }
        // The front entry is the one being written. Beast allows one write at a time, so a write
        // starts here just when the queue was empty; otherwise writeNext gets to it.
        writes_.emplace_back(std::move(text), std::move(completion));
        if (writes_.size() == 1)
            writeNext();
    });
}

void WebSocketJob::cancel()
{
    {
        std::lock_guard guard(lock_);
        if (cancelled_)
            return;
        cancelled_ = true;
    }
    // Frames handed over before the cancel still leave first: the goodbye goes out before the close. A
    // server that does not read them gets the closing deadline for them and the close together.
    asio::post(io_, [this] {
        // With writes under way the close is left to the handler of the last one.
        if (writes_.empty())
            return close(websocket::close_code::normal);
        startClosingDeadline();
    });
    // Without the guard, run returns once the remaining handlers have finished, and the thread
    // gives up the job.
    work_.reset();
}

void WebSocketJob::receiveNext()
{
    if (silenced())
        return;
    asio::post(io_, [this] {
        if (closing_)
            return;
        socket_.async_read(buffer_, [this](const beast::error_code& error, std::size_t) { received(error); });
    });
}

void WebSocketJob::open()
{
    // One deadline spans name lookup, connection, TLS and upgrade. When it passes, the outstanding
    // step is made to fail, and that step reports the failure.
    deadline_.expires_after(handshakeDeadline_);
    deadline_.async_wait([this](const beast::error_code& error) {
        // opened_ covers a timer whose handler was already queued when upgraded cancelled it.
        if (!error && !opened_) {
            resolver_.cancel();
            dropTransport();
        }
    });
    auto port = std::to_string(configuration_.url().port(443));
    resolver_.async_resolve(
        host_, port, [this](const beast::error_code& error, const tcp::resolver::results_type& addresses) {
            if (error)
                return deliver(PresenceSocketEvent::failed(), true);
            connect(addresses);
        });
}

void WebSocketJob::connect(const tcp::resolver::results_type& addresses)
{
    beast::get_lowest_layer(socket_).async_connect(
        addresses, [this](const beast::error_code& error, const tcp::endpoint&) {
            if (error)
                return deliver(PresenceSocketEvent::failed(), true);
            shakeHandsTLS();
        });
}

void WebSocketJob::shakeHandsTLS()
{
    auto& tlsStream = socket_.next_layer();
    SSL_set_tlsext_host_name(tlsStream.native_handle(), host_.c_str());
    if (configuration_.tls().kind() == prylnetwork::SpeechTLSPolicy::Case::systemTrust) {
        tls_.set_default_verify_paths();
        tlsStream.set_verify_mode(asio::ssl::verify_peer);
        // Without this check a trusted certificate issued for another host would pass.
        tlsStream.set_verify_callback(asio::ssl::host_name_verification(host_));
    } else {
        // Pinned: no authority is asked; the leaf key decides once the handshake is done, before the token
        // is sent.
        tlsStream.set_verify_mode(asio::ssl::verify_none);
    }
    tlsStream.async_handshake(asio::ssl::stream_base::client, [this](const beast::error_code& error) {
        if (error || !peerKeyPinned())
            return deliver(PresenceSocketEvent::failed(), true);
        upgrade();
    });
}

bool WebSocketJob::peerKeyPinned()
{
    switch (configuration_.tls().kind()) {
    case prylnetwork::SpeechTLSPolicy::Case::systemTrust:
        return true;
    case prylnetwork::SpeechTLSPolicy::Case::explicitlyAllowedCleartext:
        // This job speaks TLS only, so a cleartext policy is refused.
        return false;
    case prylnetwork::SpeechTLSPolicy::Case::pinnedSPKI:
        break;
    }
    X509* leaf = SSL_get1_peer_certificate(socket_.next_layer().native_handle());
    if (!leaf)
        return false;
    // The first i2d_X509 call gives the length; the second writes the bytes and moves the pointer
    // it is given, hence the separate cursor.
    std::vector<std::uint8_t> der(static_cast<std::size_t>(std::max(i2d_X509(leaf, nullptr), 0)));
    auto* cursor = der.data();
    i2d_X509(leaf, &cursor);
    X509_free(leaf);
    return prylnetwork::SPKIPinning::accepts(der, configuration_.tls().pins(), host_, host_);
}

void WebSocketJob::upgrade()
{
    // A larger message ends the read with an error instead of filling memory.
    socket_.read_message_max(TLSPresenceCodec::maximumIncomingBytes);
    socket_.set_option(websocket::stream_base::decorator([this](websocket::request_type& request) {
        request.set(http::field::authorization, configuration_.authorization());
        request.set(http::field::sec_websocket_protocol, std::string(TLSPresenceCodec::subprotocolName));
    }));
    auto target = configuration_.url().path(QUrl::FullyEncoded).toStdString();
    socket_.async_handshake(response_, hostHeader(configuration_.url()), target,
        [this](const beast::error_code& error) { upgraded(error); });
}

void WebSocketJob::upgraded(const beast::error_code& error)
{
    deadline_.cancel();
    if (error) {
        // A 401 alone counts as a failure to be retried; only together with this header's value
        // does it park the session.
        auto verdict = response_.find("X-Tellurim-Auth");
        bool rejected = response_.result() == http::status::unauthorized && verdict != response_.end()
            && verdict->value() == "rejected";
        deliver(rejected ? PresenceSocketEvent::credentialRejected() : PresenceSocketEvent::failed(), true);
        return dropTransport();
    }
    opened_ = true;
    auto agreed = response_[http::field::sec_websocket_protocol];
    // Beast leaves the agreed subprotocol to the caller, so an answer without it, or with another,
    // is refused here.
    if (std::string_view(agreed.data(), agreed.size()) != TLSPresenceCodec::subprotocolName) {
        deliver(PresenceSocketEvent::failed(), true);
        return close(websocket::close_code::policy_error);
    }
    deliver(PresenceSocketEvent::opened(), false, true);
}

void WebSocketJob::received(const beast::error_code& error)
{
    // A close frame counts even when the transport's teardown after it reports an error of its own.
    if (error && socket_.reason().code != websocket::close_code::none)
        return deliver(PresenceSocketEvent::closedWith(socket_.reason().code), true);
    if (error)
        return deliver(PresenceSocketEvent::failed(), true);
    if (!socket_.got_text()) {
        deliver(PresenceSocketEvent::failed(), true);
        return close(websocket::close_code::policy_error);
    }
    auto text = beast::buffers_to_string(buffer_.data());
    // Without this the next read would append to the text just taken.
    buffer_.consume(buffer_.size());
    deliver(PresenceSocketEvent::received(std::move(text)), false, true);
}

void WebSocketJob::writeNext()
{
    socket_.text(true);
    socket_.async_write(
        asio::buffer(writes_.front().first), [this](const beast::error_code& error, std::size_t) {
            auto completion = std::move(writes_.front().second);
            writes_.pop_front();
            answerSend(!error, std::move(completion));
            if (!writes_.empty())
                return writeNext();
            std::lock_guard guard(lock_);
            // The queue ran dry after a cancel, so the close held back for it is due; closing_
            // turns a second request into a no-op.
            if (cancelled_)
                asio::post(io_, [this] { close(websocket::close_code::normal); });
        });
}

void WebSocketJob::close(std::uint16_t code)
{
    if (closing_)
        return;
    closing_ = true;
    // Before the upgrade there is no WebSocket to close, so the lookup and the connection are
    // simply broken off.
    if (!opened_) {
        resolver_.cancel();
        deadline_.cancel();
        return dropTransport();
    }
    startClosingDeadline();
    socket_.async_close(websocket::close_reason(code), [this](const beast::error_code&) {
        deadline_.cancel();
        dropTransport();
    });
}

// Dropping the transport aborts a write stuck on a server that stopped reading, and the close after it.
void WebSocketJob::startClosingDeadline()
{
    // cancel may have armed it already for waiting frames; arming it again would give the close a
    // fresh three seconds.
    if (std::exchange(closingDeadlineStarted_, true))
        return;
    deadline_.expires_after(URLSessionPresenceSocket::closingDeadline);
    deadline_.async_wait([this](const beast::error_code& error) {
        if (!error)
            dropTransport();
    });
}

// Closing the TCP socket ends its pending operations with an error. More than one path may get
// here, so an error from a repeated close is ignored.
void WebSocketJob::dropTransport()
{
    beast::error_code ignored;
    beast::get_lowest_layer(socket_).socket().close(ignored);
}

void WebSocketJob::deliver(PresenceSocketEvent event, bool terminal, bool armNextReceive)
{
    {
        std::lock_guard guard(lock_);
        if (cancelled_ || ended_)
            return;
        // Set while the event is still queued, so the main-thread handler below asks cancelled and
        // not silenced, or a terminal event would suppress itself.
        ended_ = terminal;
    }
    onMainThread([weakJob = weak_from_this(), event = std::move(event), armNextReceive] {
        auto job = weakJob.lock();
        if (!job || job->cancelled())
            return;
        job->event_(event);
        if (armNextReceive && !job->silenced())
            job->receiveNext();
    });
}

void WebSocketJob::answerSend(bool sent, PresenceSocket::SendCompletion completion)
{
    {
        std::lock_guard guard(lock_);
        // The count falls when the write is done, without waiting for the main thread to hear of
        // it.
        --waitingSends_;
    }
    onMainThread([weakJob = weak_from_this(), sent, completion = std::move(completion)] {
        auto job = weakJob.lock();
        // After a terminal event the answer is withheld, as that event already reports the loss.
        if (job && !job->silenced())
            completion(sent);
    });
}

bool WebSocketJob::cancelled()
{
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool WebSocketJob::silenced()
{
    std::lock_guard guard(lock_);
    return cancelled_ || ended_;
}

} // namespace prylpresence
