#pragma once

#include "tests/service/FakeDevices.hpp"
#include "tests/service/FakeNuzlockeService.hpp"
#include "tests/service/FakeSaveCustody.hpp"
#include "tests/service/FakeShinyService.hpp"
#include "tests/service/FakeSpeechRelay.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

// The endpoints of the fake that a joined device speaks to with its credential, and what they hold: the
// save custody's campaigns, the nuzlocke rule runs and the credentials with the rest of the service's state,
// the others as one JSON document the service's store keeps.
namespace fakeservice {

struct FakeDeviceServices {
    // The save custody keeps its campaigns in `custody` and answers also for the saves `ledger` holds for
    // trades; the nuzlocke service keeps its rule runs in `nuzlockeRuns`.
    FakeDeviceServices(FakeRecords<std::string, FakeDevice>& devices, FakeSaveCustodyState& custody,
        FakeLedgerState& ledger, FakeRecords<std::string, FakeNuzlockeRun>& nuzlockeRuns)
        : credentials(devices)
        , saves(credentials, custody, ledger)
        , nuzlocke(credentials, nuzlockeRuns)
    {
        // The rules run of a character moves to each save of it the save service accepts, with the lines
        // that save holds.
        saves.onAccepted = [this](const std::string& player, std::int64_t revision, const std::string& rom,
                               std::uint32_t counter, const QByteArray& image) {
            nuzlocke.rules().savedAt(
                player, revision, savedCaughtLines ? savedCaughtLines(rom, counter, image) : Lines {});
        };
    }
    // The custody's hook holds the rules runs by reference.
    FakeDeviceServices(const FakeDeviceServices&) = delete;
    FakeDeviceServices& operator=(const FakeDeviceServices&) = delete;

    using Lines = std::set<std::int64_t>;
    // The evolution lines a save of the cartridge `rom` holds, as the service reads them from its party, its
    // boxes and its Pokédex; the fake keeps no cartridge images, so a save holds none unless this is set by
    // whoever knows the cartridge.
    std::function<Lines(const std::string& rom, std::uint32_t counter, const QByteArray& image)>
        savedCaughtLines;

    FakeDevices credentials;
    FakeSaveCustody saves;
    FakeNuzlockeService nuzlocke;
    FakeShinyService shiny { credentials };
    FakeSpeechRelay speech { credentials };

    // The reply to the request when `route` (the path after the prefix) is one of theirs. A signed-in
    // account reads the nuzlocke leaderboard elsewhere; only a device's request there is theirs.
    std::optional<FakeReply> handle(const std::string& route, const QHttpServerRequest& request);

    nlohmann::json state() const;
    void restore(const nlohmann::json& state);
};

} // namespace fakeservice
