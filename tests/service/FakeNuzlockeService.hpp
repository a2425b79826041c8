#pragma once

#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeNuzlockeRuns.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

// The nuzlocke service's side of the fake, as a device reaches it: the run card of the device's own
// character, the leaderboard of every run, best first (more badges, then fewer deaths), and the rule runs
// that events are applied to. A run card is not derived from the rule run; a test records it with
// recordRun(). Main thread only.
namespace fakeservice {

class FakeNuzlockeService {
public:
    // Keeps the rule runs in `runs`.
    FakeNuzlockeService(const FakeDevices& devices, FakeRecords<std::string, FakeNuzlockeRun>& runs)
        : devices_(devices)
        , rules_(runs)
    {
    }

    // The service's ruling on a character's run so far.
    void recordRun(
        const std::string& player, const std::string& username, prylservices::ServiceNuzlockeRunCard card);
    const FakeNuzlockeRuns& rules() const { return rules_; }
    FakeNuzlockeRuns& rules() { return rules_; }
    // The run cards as one JSON document, and the same put back (taking in the rule runs a store of an
    // earlier layout kept in it too).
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

    Json answer(const FakeDevice& device, const Json& body);
    Json leaderboard(const Json& body) const;

    const FakeDevices& devices_;
    // By player id.
    std::map<std::string, Run> runs_;
    FakeNuzlockeRuns rules_;
};

} // namespace fakeservice
