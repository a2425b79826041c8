#pragma once

#include "PrylNetwork/SpeechTLSPolicy.hpp"

#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace prylnetwork {

enum class SpeechRouteKind { relay, direct };

// Where a service lives and how its server is trusted. Only values that pass the endpoint rules exist;
// constructors throw SpeechNetworkError(invalidConfiguration).
class SpeechEndpoint {
public:
    // The URL needs a host; no user, password or fragment; an explicit port in 1 to 65535; "https" for
    // systemTrust and pinnedSPKI (at least one pin, each 32 bytes); "http" with a direct kind for
    // explicitlyAllowedCleartext. The credential ID must not be empty.
    SpeechEndpoint(QUrl url, std::string credentialID, SpeechTLSPolicy tls, SpeechRouteKind kind);

    // A relay endpoint: the base URL (path empty or "/", no query), then the path prefix (empty, or
    // "/" followed by segments of ASCII letters, digits, "-" and "_"; at most 256 bytes), then
    // "v1/audio/speech".
    static SpeechEndpoint relay(
        const QUrl& baseURL, std::string credentialID, SpeechTLSPolicy tls, std::string_view pathPrefix);

    const QUrl& url() const { return url_; }
    const std::string& credentialID() const { return credentialID_; }
    const SpeechTLSPolicy& tls() const { return tls_; }
    SpeechRouteKind kind() const { return kind_; }

    // For a relay whose path ends with "/v1/audio/speech": the same URL ending with "/voice/status"
    // instead, without query. None otherwise.
    std::optional<QUrl> statusURL() const;

    bool operator==(const SpeechEndpoint&) const = default;

private:
    QUrl url_;
    std::string credentialID_;
    SpeechTLSPolicy tls_;
    SpeechRouteKind kind_;
};

} // namespace prylnetwork
