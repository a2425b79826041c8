#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"
#include "PrylServices/ferry/RegionFerryError.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prylservices::ferry {

// The client of the region ferry, "/v2/region-ferry": a quote of where a character may sail, a journey
// under an operation id that the caller makes and keeps, and the status of that journey when its reply was
// lost. One request at a time, bounded only by the request's own 60-second timeout; it keeps nothing
// between requests. Failures are thrown as RegionFerryError, except the profile's endpoint errors, which
// pass on unchanged. Main thread only; a request runs to its end even when the client is released.
class ServiceRegionFerryClient {
public:
    static constexpr std::size_t maximumResponseBytes = 262144;
    static constexpr std::size_t freshSaveBytes = 131072;

    // Throws the first failure of ServiceProfile::validate and ServiceLoginSession::validate(now).
    ServiceRegionFerryClient(ServiceProfile server, ServiceLoginSession session,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
    ServiceRegionFerryClient(const ServiceRegionFerryClient&) = delete;
    ServiceRegionFerryClient& operator=(const ServiceRegionFerryClient&) = delete;

    // A new operation id for one journey.
    static std::string operationID();

    // True while a request is in flight; another one then fails with busy.
    bool running() const;

    QCoro::Task<RegionFerryQuote> quote(std::string profile);
    // The operation id must be 32 characters and a fresh save (a first visit's) 131,072 bytes; otherwise
    // invalidRequest, and nothing is sent.
    QCoro::Task<RegionFerryArrival> travel(std::string profile, std::string destination,
        std::string operation, RegionFerryHead source, std::optional<RegionFerryHead> destinationHead,
        std::optional<std::vector<std::uint8_t>> fresh);
    QCoro::Task<RegionFerryArrival> status(std::string profile, std::string operation);

    // The client's state, which its requests in flight share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace prylservices::ferry
