#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include "PrylCore/RegionCartridgeStandIn.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace roms = pryltrade::ServiceLedgerTradeROMs;

// A test cartridge standing in for a replacement region's game is that region's game, so that a test build
// settles its exchanges at game start as the replacement games do; one standing in for a classic region is
// not.
TEST(ServiceLedgerTradeROMs, AStandInForAReplacementRegionsGameIsAReplacementGame)
{
    const std::string radical(roms::replacement[0]);
    const std::string standIn(40, 'c');
    const std::string classic(40, 'd');
    EXPECT_FALSE(roms::isReplacement(standIn));
    prylcore::standInRegionCartridge("kanto-radical", standIn);
    prylcore::standInRegionCartridge("kanto", classic);
    const bool standsIn = roms::isReplacement(standIn);
    const bool classicStandsIn = roms::isReplacement(classic);
    prylcore::standInRegionCartridge("kanto-radical", radical);
    prylcore::standInRegionCartridge("kanto", std::string(roms::fireRed));
    EXPECT_TRUE(standsIn);
    EXPECT_FALSE(classicStandsIn);
    EXPECT_TRUE(roms::isReplacement(radical));
    EXPECT_FALSE(roms::isReplacement(roms::fireRed));
}

} // namespace
