#pragma once

#include "tests/service/FakeDevices.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <tuple>

// The shiny service's side of the fake: it counts each player's first capture of every shiny Pokémon
// (by cartridge, personality and original trainer), answers every report once per operation id, and
// ranks the players by their counts. Main thread only.
namespace fakeservice {

class FakeShinyService {
public:
    explicit FakeShinyService(const FakeDevices& devices)
        : devices_(devices)
    {
    }

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);
    // The reply to one "/v3/shiny" request.
    FakeReply handle(const QHttpServerRequest& request);

private:
    using Json = nlohmann::json;
    using Capture = std::tuple<std::string, std::int64_t, std::int64_t>;
    struct Hunter {
        std::string username;
        std::set<Capture> captures;
    };
    struct Reported {
        Json body;
        Json receipt;
    };

    Json answer(const FakeDevice& device, const Json& body);
    Json report(const FakeDevice& device, const Json& body);
    Json leaderboard(const Json& body) const;

    const FakeDevices& devices_;
    // By player id.
    std::map<std::string, Hunter> hunters_;
    // By operation id.
    std::map<std::string, Reported> reports_;
};

} // namespace fakeservice
