/*
 * Looks up headers line by line and derives the accept value of the handshake answer from the
 * client's key.
 */
#include "tests/service/WebSocketUpgrade.hpp"

#include <QCryptographicHash>
#include <QList>

namespace fakeservice {

// The first matching line wins and is cut at its first colon, so "Host: a:80" gives "a:80"; a line
// without a colon is passed over.
std::optional<QByteArray> headerValue(const QByteArray& head, const QByteArray& name)
{
    for (const auto& line : head.split('\n')) {
        auto trimmed = line.trimmed();
        auto colon = trimmed.indexOf(':');
        if (colon >= 0 && trimmed.left(colon).trimmed().toLower() == name)
            return trimmed.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QByteArray switchingProtocols(const QByteArray& head, const QByteArray& subprotocol)
{
    auto key = headerValue(head, "sec-websocket-key").value_or(QByteArray());
    // Base64 is taken of the raw 20-byte digest, not of its hex form, which gives 28 characters.
    auto accept
        = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
              .toBase64();
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Accept: "
        + accept + "\r\nSec-WebSocket-Protocol: " + subprotocol + "\r\n\r\n";
}

} // namespace fakeservice
