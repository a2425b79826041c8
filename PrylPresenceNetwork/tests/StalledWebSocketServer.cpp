#include "PrylPresenceNetwork/tests/StalledWebSocketServer.hpp"

#include "PrylPresenceNetwork/TLSPresenceCodec.hpp"
#include "tests/service/WebSocketUpgrade.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include <QString>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace presencetest {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Both taken over by the accepted connection. A few frames fill the small receive buffer; the small segments
// keep the client's send buffer, which the kernel sizes by the segment, to a few dozen frames, so the
// client's writes stall within its queue rather than after megabytes.
constexpr int receiveBufferBytes = 4096;
constexpr int smallSegmentBytes = 536;

void shrinkSegments(tcp::acceptor& acceptor)
{
    int bytes = smallSegmentBytes;
    if (setsockopt(acceptor.native_handle(), IPPROTO_TCP, TCP_MAXSEG, &bytes, sizeof bytes) != 0)
        throw std::system_error(
            errno, std::generic_category(), "The stalled server could not shrink its segments");
}

// A stream takes the context's certificate when it is made, so the context is complete before.
asio::ssl::context serverContext(const networktest::TestCertificate& certificate)
{
    asio::ssl::context context(asio::ssl::context::tls_server);
    auto key = certificate.privateKey().toPem();
    context.use_certificate(asio::buffer(certificate.der()), asio::ssl::context::asn1);
    context.use_private_key(
        asio::buffer(key.constData(), static_cast<std::size_t>(key.size())), asio::ssl::context::pem);
    return context;
}

} // namespace

StalledWebSocketServer::StalledWebSocketServer()
    : certificate_(networktest::TestCertificate::generate())
    , tls_(serverContext(certificate_))
    , acceptor_(io_)
    , stream_(io_, tls_)
{
    tcp::endpoint local(asio::ip::address_v4::loopback(), 0);
    acceptor_.open(local.protocol());
    acceptor_.set_option(tcp::socket::receive_buffer_size(receiveBufferBytes));
    shrinkSegments(acceptor_);
    acceptor_.bind(local);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    acceptor_.async_accept(stream_.next_layer(), [this](const boost::system::error_code& error) {
        if (!error)
            shakeHands();
    });
    thread_ = std::thread([this] { io_.run(); });
}

StalledWebSocketServer::~StalledWebSocketServer()
{
    io_.stop();
    thread_.join();
}

QUrl StalledWebSocketServer::origin() const
{
    return QUrl(QString("https://127.0.0.1:%1").arg(port_));
}

void StalledWebSocketServer::shakeHands()
{
    stream_.async_handshake(asio::ssl::stream_base::server, [this](const boost::system::error_code& error) {
        if (error)
            return;
        asio::async_read_until(
            stream_, request_, "\r\n\r\n", [this](const boost::system::error_code& readError, std::size_t) {
                if (!readError)
                    answerUpgrade();
            });
    });
}

// The last thing this server does: nothing reads from the connection after it.
void StalledWebSocketServer::answerUpgrade()
{
    auto request = request_.data();
    QByteArray head(static_cast<const char*>(request.data()), static_cast<qsizetype>(request.size()));
    auto subprotocol = prylpresence::TLSPresenceCodec::subprotocolName;
    answer_ = fakeservice::switchingProtocols(
        head, QByteArray(subprotocol.data(), static_cast<qsizetype>(subprotocol.size())))
                  .toStdString();
    asio::async_write(stream_, asio::buffer(answer_), [](const boost::system::error_code&, std::size_t) {});
}

} // namespace presencetest
