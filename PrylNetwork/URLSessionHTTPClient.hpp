#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

namespace prylnetwork {

struct HTTPJob;
using HTTPJobs = std::set<std::shared_ptr<HTTPJob>>;

// The app's HTTPS client over libcurl. One multi handle per scheme, host, port and TLS policy, created at
// the first request for its key and kept for the client's life, so requests of one key share
// connections; a request that is neither idempotent nor read-only goes out on a fresh connection that is
// closed after it, so a dead reused connection can never make curl send it twice. Pinned pools trust no
// certificate authority: a server is admitted only when its leaf key matches a pin (SPKIPinning). A server
// that asks for a client certificate is refused before any request byte is sent. Only the caller's headers
// are sent, beside what HTTP framing needs (Host, Content-Length). Interim (1xx) heads are skipped and the
// later of duplicate fields wins. An answer that is not HTTP, a head over HTTPHeadReader::maximumBytes
// and a head with two different Content-Length values end the request with invalidResponse. The
// transfer pauses while body chunks wait for the caller. The request's time-out restarts whenever bytes
// move, either way. Network failures carry libcurl's CURLcode. Create, use and release on the main
// thread.
class URLSessionHTTPClient final : public SpeechHTTPClient {
public:
    URLSessionHTTPClient();
    // Requests whose transfer still runs end with a network failure carrying CURLE_ABORTED_BY_CALLBACK,
    // posted to the main thread after the events already received, unless their token was cancelled
    // first. A request whose transfer has ended gets its own completion as it was.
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

    struct SessionPool;

    SessionPool& pool(const PoolKey& key);

    std::map<PoolKey, std::unique_ptr<SessionPool>> pools_;
    HTTPJobs jobs_; // not yet completed, for the release of the client
};

} // namespace prylnetwork
