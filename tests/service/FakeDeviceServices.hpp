#pragma once

#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeNuzlockeService.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeShinyService.hpp"
#include "tests/service/FakeSpeechRelay.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// The endpoints of the fake that a joined device speaks to with its credential, and what they hold, as
// one JSON document the service's store keeps (the credentials are kept with the rest of its state).
namespace fakeservice {

struct FakeDeviceServices {
    // The save custody answers also for the saves `ledger` holds for trades.
    FakeDeviceServices(std::map<std::string, FakeDevice>& devices, FakeLedgerState& ledger)
        : credentials(devices)
        , saves(credentials, ledger)
    {
        // The rules run of a character moves to each save of it the save service accepts.
        saves.onAccepted = [&runs = nuzlocke.rules()](const std::string& player, std::int64_t revision) {
            runs.savedAt(player, revision);
        };
    }
    // The custody's hook holds the rules runs by reference.
    FakeDeviceServices(const FakeDeviceServices&) = delete;
    FakeDeviceServices& operator=(const FakeDeviceServices&) = delete;

    FakeDevices credentials;
    FakeSaveCustody saves;
    FakeNuzlockeService nuzlocke { credentials };
    FakeShinyService shiny { credentials };
    FakeSpeechRelay speech { credentials };

    // The reply to the request when `route` (the path after the prefix) is one of theirs. A signed-in
    // account reads the nuzlocke leaderboard elsewhere; only a device's request there is theirs.
    std::optional<FakeReply> handle(const std::string& route, const QHttpServerRequest& request);

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);
};

} // namespace fakeservice
