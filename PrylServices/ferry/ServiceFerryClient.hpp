#pragma once

#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylFerry/FerryResponse.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylNetwork/SpeechCancellation.hpp"
#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylServices/LoginSessionRequests.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace prylservices::ferry {

using prylnetwork::ServiceProfileError;
using ServiceFerryResult = std::variant<prylferry::FerryResponse, ServiceProfileError>;

// The client of the durable ferry, "/v2/ferry": one request at a time, posted with the login session's
// bearer token under a 30-second limit, its reply checked against the request. The four requests that
// change a journey go only through performDurably, which journals them before they leave the device and
// records their reply before handing it back. Main thread only; completions run there too.
class ServiceFerryClient : public std::enable_shared_from_this<ServiceFerryClient> {
public:
    using Completion = std::function<void(ServiceFerryResult)>;
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t maximumResponseBytes = prylferry::FerryCodec::maximumBytes;
    // A quote's reply may be larger than any other.
    static std::size_t maximumResponseBytesFor(prylferry::FerryAction action);

    // Throws the profile's validation error. Starts inactive, without a session; the wall clock judges
    // the session's expiry.
    static std::shared_ptr<ServiceFerryClient> create(ServiceProfile server,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock,
        WallClock wallClock = std::chrono::system_clock::now);

    ServiceFerryClient(const ServiceFerryClient&) = delete;
    ServiceFerryClient& operator=(const ServiceFerryClient&) = delete;

    // Validates a given session first (its error is thrown and nothing changes); then ends the request in
    // flight with cancelled and installs the session, or its absence.
    void setSession(std::optional<ServiceLoginSession> session);
    // Inactive ends the request in flight with cancelled and refuses new ones.
    void setActive(bool active);
    // Final: every later request is answered with unavailable.
    void shutdown();

    // Sends a request that changes no journey. A begin, cancel, stage or arrive is refused with
    // invalidRequest; every refusal reaches the completion before query() returns, with an inert token.
    prylnetwork::SpeechCancellation query(prylferry::FerryRequest request, Completion completion);

    // Sends a begin, cancel, stage or arrive: journaled first, its reply recorded before it is returned. A
    // begin needs the destination cartridge. Throws ServiceProfileError for the client's refusals and the
    // send's failures; the journal's, the endpoint's and the begin check's errors pass on unchanged. The
    // send, once started, ends by its reply, the watchdog or a change of the client, not by cancelling the
    // awaiting task.
    QCoro::Task<prylferry::FerryResponse> performDurably(prylferry::FerryRequest request,
        std::shared_ptr<prylferry::FerryJournal> journal,
        std::optional<std::vector<std::uint8_t>> destinationROM);

private:
    using Requests = LoginSessionRequests<prylferry::FerryResponse>;

    ServiceFerryClient(ServiceProfile server, std::shared_ptr<Requests> requests);

    prylnetwork::SpeechCancellation start(prylferry::FerryRequest request,
        const std::optional<std::vector<std::uint8_t>>& destinationROM, Completion completion);
    // The checks performDurably repeats after each wait: the same revision and session, and still open.
    bool unchanged(std::uint64_t revision, const std::optional<ServiceLoginSession>& session) const;

    ServiceProfile server_;
    std::shared_ptr<Requests> requests_;
};

} // namespace prylservices::ferry
