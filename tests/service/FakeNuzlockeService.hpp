#pragma once

#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "tests/service/FakeDevices.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

// The nuzlocke service's side of the fake, as a device reaches it: the run card of the device's own
// character and the leaderboard of every run, best first (more badges, then fewer deaths). How the service
// rules on a run's events lies outside the fake; a test records the outcome with recordRun(). Main thread
// only.
namespace fakeservice {

class FakeNuzlockeService {
public:
    explicit FakeNuzlockeService(const FakeDevices& devices)
        : devices_(devices)
    {
    }

    // The service's ruling on a character's run so far.
    void recordRun(
        const std::string& player, const std::string& username, prylservices::ServiceNuzlockeRunCard card);
    nlohmann::json state() const;
    void restore(const nlohmann::json& state);
    // The reply to one "/v3/nuzlocke" request of a device.
    FakeReply handle(const QHttpServerRequest& request);

private:
    using Json = nlohmann::json;
    struct Run {
        std::string username;
        prylservices::ServiceNuzlockeRunCard card;
    };

    Json answer(const FakeDevice& device, const Json& body) const;
    Json leaderboard(const Json& body) const;

    const FakeDevices& devices_;
    // By player id.
    std::map<std::string, Run> runs_;
};

} // namespace fakeservice
