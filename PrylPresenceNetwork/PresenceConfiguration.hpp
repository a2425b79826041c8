#pragma once

#include "PrylNetwork/SpeechTLSPolicy.hpp"
#include "PrylServices/PresenceSession.hpp"

#include <QUrl>

#include <cstdint>
#include <string>

namespace prylpresence {

using prylservices::PresenceContext;

// Where the presence WebSocket lives and with which credential it is opened. Only the checking
// constructor makes one, so every configuration has passed its checks. Never printed: it holds the token.
class PresenceConfiguration {
public:
    // Throws PresenceError(invalidConfiguration) unless the origin is "https" with no user, password, query
    // or fragment and a path of "" or "/", the player ID is valid, the token is 16 to 4096 bytes of
    // printable ASCII, the policy is not cleartext, and the service endpoint rules accept origin, policy
    // and prefix.
    PresenceConfiguration(const QUrl& httpsOrigin, prylnetwork::SpeechTLSPolicy tls, std::string playerID,
        std::string token, std::uint64_t credentialRevision, const std::string& pathPrefix);

    // "wss", the origin's host and port, and the path prefix followed by "/v2/presence".
    const QUrl& url() const { return url_; }
    const prylnetwork::SpeechTLSPolicy& tls() const { return tls_; }
    const std::string& playerID() const { return playerID_; }
    std::uint64_t credentialRevision() const { return credentialRevision_; }
    const std::string& token() const { return token_; }

    // The handshake's "Authorization" header value.
    std::string authorization() const { return "Bearer " + token_; }

    std::string description() const { return "PresenceConfiguration(<redacted>)"; }
    std::string debugDescription() const { return description(); }

private:
    QUrl url_;
    prylnetwork::SpeechTLSPolicy tls_;
    std::string playerID_;
    std::uint64_t credentialRevision_;
    std::string token_;
};

} // namespace prylpresence
