// Which online players of other regions the game menu offers for a trade.

#include "QuorHost/savehub/CrossRegionTradePeers.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

namespace roms = pryltrade::ServiceLedgerTradeROMs;

// The games are compared by these identifiers. In the tests below the player runs the first, the
// second is a game of another region that can trade, and the third cannot trade.
const std::string fireRedGame(roms::fireRed);
const std::string liquidCrystal(roms::liquidCrystal);
const std::string emerald(roms::emerald);

// By default the result is a peer who may be offered, so a test names just the property that
// should rule the peer out. The name is built from the id, which makes the expected entry
// predictable.
prylservices::PresencePeer peer(
    std::string id, std::string rom, bool nuzlocke = false, bool inOverworld = true)
{
    prylservices::PresencePeer made;
    made.id = id;
    made.name = "Name of " + id;
    made.romID = std::move(rom);
    made.nuzlocke = nuzlocke;
    made.position.inOverworld = inOverworld;
    return made;
}

// Builds a connected roster. The game given here belongs to the roster's context and is separate
// from the game of each peer.
prylservices::ServicePresenceSnapshot rosterOf(
    const std::string& rom, std::vector<prylservices::PresencePeer> peers)
{
    prylservices::ServicePresenceSnapshot snapshot;
    snapshot.status = prylservices::PresenceStatus::connected;
    snapshot.context = prylservices::ServicePresenceContext { rom, 3, 1, {} };
    snapshot.peers = std::move(peers);
    return snapshot;
}

TEST(CrossRegionTradePeers, OnlyTradingPlayersOfOtherRegionsOnTheOverworldAreOfferedOnceInRosterOrder)
{
    // Six of the seven entries must drop out, for different reasons: the same game as the player,
    // the player's own id, a nuzlocke character, someone not on the overworld, a game without
    // trades, and a second entry with an id already offered.
    const auto roster = rosterOf(fireRedGame,
        { peer("kanto", fireRedGame), peer("johto", liquidCrystal), peer("self", liquidCrystal),
            peer("nuzlocke", liquidCrystal, true), peer("indoors", liquidCrystal, false, false),
            peer("hoenn", emerald), peer("johto", liquidCrystal) });
    const auto offered = crossRegionTradePeers(false, fireRedGame, roster, "self");
    ASSERT_EQ(offered.size(), 1u) << "Emerald has no live trade session, so it is no partner";
    EXPECT_EQ(offered[0], (CrossRegionTradePeer { "johto", "Name of johto", "Classic Johto" }));
    // Without a stored profile nobody is left out as the player.
    EXPECT_EQ(crossRegionTradePeers(false, fireRedGame, roster, std::nullopt).size(), 2u);
}

TEST(CrossRegionTradePeers, NoneAreOfferedUnlessTheRunningGameTradesOnItsOwnConnectedRoster)
{
    // This peer would be offered on a connected FireRed roster, so an empty result must come from
    // the condition that the case changes.
    const std::vector peers { peer("johto", liquidCrystal) };
    auto connecting = rosterOf(fireRedGame, peers);
    connecting.status = prylservices::PresenceStatus::connecting;
    struct Case {
        const char* what;
        bool nuzlocke;
        std::optional<std::string> owned;
        prylservices::ServicePresenceSnapshot snapshot;
    };
    for (const Case& test : {
             Case { "a nuzlocke character", true, fireRedGame, rosterOf(fireRedGame, peers) },
             Case { "no running game", false, std::nullopt, rosterOf(fireRedGame, peers) },
             Case { "a game without trades", false, emerald, rosterOf(emerald, peers) },
             Case { "a roster still connecting", false, fireRedGame, connecting },
             Case { "the roster of another game", false, fireRedGame, rosterOf(liquidCrystal, peers) },
         }) {
        SCOPED_TRACE(test.what);
        EXPECT_TRUE(crossRegionTradePeers(test.nuzlocke, test.owned, test.snapshot, "self").empty());
    }
}

} // namespace
} // namespace quorhost
