#pragma once

#include <QByteArray>

#include <optional>

// The server's side of a WebSocket upgrade written by hand, for test servers that must answer the handshake
// themselves and then misbehave.
namespace fakeservice {

// The value of a header of an HTTP head, its name given in lower case and matched without regard to case.
std::optional<QByteArray> headerValue(const QByteArray& head, const QByteArray& name);

// The "101 Switching Protocols" answer to the upgrade request `head`, agreeing on `subprotocol`.
QByteArray switchingProtocols(const QByteArray& head, const QByteArray& subprotocol);

} // namespace fakeservice
