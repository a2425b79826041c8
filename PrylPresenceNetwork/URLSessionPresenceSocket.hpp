#pragma once

#include "PrylPresenceNetwork/PresenceSocket.hpp"

#include <chrono>
#include <cstddef>
#include <memory>

namespace prylpresence {

class WebSocketJob;

// The presence transport: Boost.Beast's WebSocket over OpenSSL, the bearer token and the presence
// subprotocol at the handshake, the policy's key pinning, frames of at most 512 KiB read and 4 KiB sent.
// Each start is a new job; starting again or cancelling silences the previous one. Main thread only.
class URLSessionPresenceSocket final : public PresenceSocket {
public:
    static constexpr std::chrono::milliseconds defaultHandshakeDeadline { 5000 };
    // Frames handed over and not yet written; while this many wait, a send is refused: the server is not
    // reading them.
    static constexpr std::size_t maximumWaitingSends = 64;
    // How long a close may take, with the frames still waiting before it when the socket is cancelled; then
    // the connection is torn down.
    static constexpr std::chrono::seconds closingDeadline { 3 };

    explicit URLSessionPresenceSocket(std::chrono::milliseconds handshakeDeadline = defaultHandshakeDeadline);
    ~URLSessionPresenceSocket() override;

    void start(const PresenceConfiguration& configuration, EventHandler event) override;
    // A text over 4096 bytes, no connection, or `maximumWaitingSends` frames still waiting, is answered with
    // false before this returns.
    void send(std::string text, SendCompletion completion) override;
    void cancel() override;

private:
    std::chrono::milliseconds handshakeDeadline_;
    std::shared_ptr<WebSocketJob> job_;
};

} // namespace prylpresence
