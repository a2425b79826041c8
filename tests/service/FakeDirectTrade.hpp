#pragma once

#include "tests/service/FakeLedger.hpp"
#include "tests/service/FakeServiceState.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The direct trades of the service fake, "/v2/trade": a player offers a record for a slot of another's
// party, the other accepts with a record of their own or declines, the offerer may cancel, and both poll
// until the trade commits and then report it collected. Flat canonical bodies; answers come from the fake's
// own state. Main thread only.
namespace fakeservice {

class FakeDirectTrade {
public:
    using Answer = FakeLedger::Answer;

    explicit FakeDirectTrade(FakeLedgerState& state)
        : state_(state)
    {
    }

    Answer handle(const std::string& body, const FakeServiceState::Device* caller,
        const std::optional<std::string>& session);

private:
    using Json = nlohmann::json;

    Json dispatch(const Json& root, const std::string& player);
    Json poll(const std::string& player);
    // The open request named by "request", or none.
    Json* open(const Json& root);

    FakeLedgerState& state_;
};

} // namespace fakeservice
