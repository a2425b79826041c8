#pragma once

// What the tests' build of the app (tellurim-world-test) plays: the world cartridge, known as a supported
// game, as the cartridge of one region, its second region build as that of another, and its nuzlocke build
// as that of a region whose characters may play nuzlocke runs. The service it signs
// in to must be told the same (the service fake's --stand-in option).

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quorhost::worldtestbuild {

// The first region the lobby offers for a new character under the service fake.
inline constexpr prylservices::ServiceGameRegion region = prylservices::ServiceGameRegion::kantoRadical;
// The region whose cartridge the link battle test cartridge stands in for, so that it is a game link battles
// run on; the service fake hands it out with --battle-rom.
inline constexpr prylservices::ServiceGameRegion battleRegion = prylservices::ServiceGameRegion::johtoRedux;
// The region whose cartridge the world cartridge's second region build stands in for: the region ferry sails
// a character of `region` there and back.
inline constexpr prylservices::ServiceGameRegion ferryRegion
    = prylservices::ServiceGameRegion::hoennInclement;
// The region whose cartridge the world cartridge's nuzlocke build stands in for: a natively played region,
// where the service offers nuzlocke runs under the native rules, which no other test cartridge stands in for
// (Kanto's and Johto's stand-ins belong to the durable ferry's tests).
inline constexpr prylservices::ServiceGameRegion nuzlockeRegion = prylservices::ServiceGameRegion::hoenn;
// The retail regions the durable ferry sails between. With durableFerryVariable set to "1" the tests' build
// also plays the world cartridge as Kanto's game and its second region build as Johto's, each with a harbour;
// the service fake must be told the same (durableFerryStandIns, with --stand-in). Without it neither region
// has a stand-in, so the other tests' apps run as before.
inline constexpr prylservices::ServiceGameRegion durableRegion = prylservices::ServiceGameRegion::kanto;
inline constexpr prylservices::ServiceGameRegion durableFerryRegion = prylservices::ServiceGameRegion::johto;
inline constexpr const char* durableFerryVariable = "TELLURIM_WORLD_TEST_DURABLE_FERRY";

// A test that asks the tests' build where its controls show (ItemLocator) sets this variable to "1": the app
// then reads its questions on its standard input. Without it the app never reads that input, which a player
// who starts it from a terminal keeps for the shell (a background job reading it would be stopped). A test
// that starts the app from a terminal sets it to a folder instead: the app then takes its questions on the
// local socket named by its process id in that folder.
inline constexpr const char* commandChannelVariable = "TELLURIM_WORLD_TEST_COMMANDS";

// The tests' build keeps its data (the test cartridges it imports, its characters' saves) in this folder of
// the user's data folder, and its settings in this folder of the user's configuration folder, as an app of
// its own would, so that it neither fills the library of the user's own app nor rewrites its settings.
inline constexpr const char* ownFolderName = "tellurim-world-test";

// The durable ferry's harbours, Kanto's on the world cartridge and Johto's on its second region build: each
// ticket stands on tile (2, 4) of its map, two tiles west of the start, and is met from the tile east of it,
// facing west.
inline constexpr int harbourTicketX = 2;
inline constexpr int harbourTicketY = 4;

// Each region a test cartridge stands in for, with that cartridge's SHA-1, as both the app and the service
// fake are told.
inline std::vector<std::pair<prylservices::ServiceGameRegion, std::string>> cartridgeStandIns()
{
    return { { region, worldprofile::romSHA1() }, { ferryRegion, worldprofile::secondregion::romSHA1() },
        { nuzlockeRegion, worldprofile::nuzlocke::romSHA1() } };
}

// The same for the durable ferry's retail regions, when asked for.
inline std::vector<std::pair<prylservices::ServiceGameRegion, std::string>> durableFerryStandIns()
{
    return { { durableRegion, worldprofile::romSHA1() },
        { durableFerryRegion, worldprofile::secondregion::romSHA1() } };
}

} // namespace quorhost::worldtestbuild
