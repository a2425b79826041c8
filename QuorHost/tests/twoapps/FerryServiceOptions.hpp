#pragma once

// What the two-app tests of the durable ferry ask of the service fake and read of it.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <string>
#include <vector>

namespace quorhost::twoapps {

// The fake's options for the durable ferry: its capabilities offer it, and the test cartridges stand in for
// Kanto's and Johto's games. Those capabilities name every region's cartridge, and the app refuses them as
// malformed when one differs from its own: the fake also stands the link battle cartridge in for its region,
// as the tests' build does.
inline QStringList durableFerryOptions()
{
    QStringList options { QStringLiteral("--ferry-mode"), QStringLiteral("enabled") };
    auto standIns = worldtestbuild::durableFerryStandIns();
    standIns.emplace_back(worldtestbuild::battleRegion, veskcore::linkbattlecartridge::battleImageSHA1Hex());
    for (const auto& [region, romSHA1] : standIns)
        options << QStringLiteral("--stand-in") << QString::fromStdString(region.rawValue())
                << QString::fromStdString(romSHA1);
    return options;
}

// The journeys the fake's durable ferry holds for `character`.
inline std::vector<nlohmann::json> ferryJourneysOf(
    const ServiceFakeProcess& service, const std::string& character)
{
    std::vector<nlohmann::json> journeys;
    if (const auto ferry = service.ferry())
        for (const auto& [operation, journey] : ferry->at("journeys").items())
            if (journey.at("profile") == character)
                journeys.push_back(journey);
    return journeys;
}

} // namespace quorhost::twoapps
