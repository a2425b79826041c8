#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

class QNetworkAccessManager;

namespace prylnetwork {

struct HTTPJob;
using HTTPJobs = std::set<std::shared_ptr<HTTPJob>>;

// The app's HTTPS client over Qt Network. One QNetworkAccessManager per scheme, host, port and TLS
// policy, created at the first request for its key and kept for the client's life, so requests of one
// key share connections. Pinned pools trust no certificate authority: a server is admitted only when
// its leaf key matches a pin (SPKIPinning). Create, use and release on the main thread.
class URLSessionHTTPClient final : public SpeechHTTPClient {
public:
    URLSessionHTTPClient();
    // Requests still in flight end with a network failure carrying the cancellation code, posted to the
    // main thread, unless their token was cancelled first.
    ~URLSessionHTTPClient() override;

    URLSessionHTTPClient(const URLSessionHTTPClient&) = delete;
    URLSessionHTTPClient& operator=(const URLSessionHTTPClient&) = delete;

    SpeechCancellation start(HTTPRequest request, SpeechTLSPolicy tls, HTTPEventHandler event) override;

private:
    struct PoolKey {
        std::string scheme;
        std::string host;
        int port;
        SpeechTLSPolicy tls;
        auto operator<=>(const PoolKey&) const = default;
    };

    QNetworkAccessManager& pool(const PoolKey& key);

    std::map<PoolKey, std::unique_ptr<QNetworkAccessManager>> pools_;
    HTTPJobs jobs_; // in flight, for the release of the client
};

} // namespace prylnetwork
