#pragma once

#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

// The region ferry of the service fake, "/v2/region-ferry": a signed-in account quotes where one of its
// characters may sail and sends it there under an operation id that makes the journey happen once; the
// journey's status answers by that id. It keeps each character's save head in every region it visited and
// moves the character's region with each journey. Characters sail within their family of regions (the
// three originals, or the three replacements); a nuzlocke character stays where its run began. Main thread
// only.
namespace fakeservice {

class FakeRegionFerry {
public:
    struct Answer {
        int status = 200;
        std::string body;
        // The journey was made but its reply is to be lost.
        bool dropped = false;
    };

    explicit FakeRegionFerry(FakeServiceState& state)
        : state_(state)
    {
    }

    // The answer to `body` sent with the login session's bearer token (none when there was none).
    Answer handle(const std::string& body, const std::optional<std::string>& bearer);

    // The replies to the next `count` journeys are lost after the journeys are made.
    void dropReplies(int count) { drops_ = count; }

    // The head of the character's save in `region`, if it has been there.
    std::optional<std::pair<std::int64_t, std::string>> head(
        const std::string& profile, const std::string& region) const;

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);

private:
    using Json = nlohmann::json;
    struct Head {
        std::int64_t revision = 0;
        std::string digest;
    };
    struct Journey {
        std::string profile;
        // The canonical text of the travel request, so a repeat can be told from a reuse.
        std::string request;
        Json arrival;
    };

    Json dispatch(const Json& body, const std::string& account, bool& travelled);
    Json quote(FakeServiceState::Character& character);
    Json travel(FakeServiceState::Character& character, const Json& body, bool& travelled);
    Json status(const FakeServiceState::Character& character, const Json& body) const;

    // The head in the character's current region, made on its first quote there.
    Head& currentHead(const FakeServiceState::Character& character);
    Json plan(const FakeServiceState::Character& character, const std::string& destination) const;

    FakeServiceState& state_;
    // By character, then region.
    std::map<std::string, std::map<std::string, Head>> heads_;
    std::map<std::string, std::int64_t> regionRevisions_;
    // By operation id.
    std::map<std::string, Journey> journeys_;
    int drops_ = 0;
};

} // namespace fakeservice
