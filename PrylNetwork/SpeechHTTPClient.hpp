#pragma once

#include "PrylNetwork/HTTPEvent.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechTLSPolicy.hpp"

#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace prylnetwork {

// A request as the caller builds it; the client sends it unchanged.
struct HTTPRequest {
    QUrl url; // empty: no URL, refused
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
    // The request fails with a network error when no bytes move for this long; zero means never.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // The request only asks and changes nothing (a poll), so sending it twice does no harm: whatever its
    // method, it may go out on a kept connection.
    bool readOnly = false;
};

using HTTPEventHandler = std::function<void(const HTTPEvent&)>;

// The HTTPS transport behind every service client. Main thread only.
class SpeechHTTPClient {
public:
    virtual ~SpeechHTTPClient() = default;

    // Sends the request trusting the server by `tls`. Events arrive on the main thread: a response for
    // each head, the body in chunks after it, then exactly one completion; nothing after the token's
    // cancel(). A request that is not admitted (a URL the endpoint rules refuse for `tls`, a method or
    // header name that is not an HTTP token, a header value holding CR, LF or NUL) completes with
    // invalidResponse before start() returns, and the token returned then is inert. Redirects are never
    // followed; there are no cookies, cache or stored credentials; time-outs, size limits and status checks
    // are the caller's.
    virtual SpeechCancellation start(HTTPRequest request, SpeechTLSPolicy tls, HTTPEventHandler event) = 0;
};

} // namespace prylnetwork
