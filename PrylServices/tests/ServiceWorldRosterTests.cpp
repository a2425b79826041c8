#include "PrylServices/ServiceWorldRoster.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

const std::string rosterROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

ServicePresenceContext context()
{
    return ServicePresenceContext { rosterROM, 1, 2, PresenceContext { 3, rosterROM, "me", 4 } };
}

PresencePeer peer(const std::string& id, const std::string& name = "Misty")
{
    PresencePosition position;
    position.inOverworld = true;
    position.facing = 2;
    position.trainerName = "MISTY";
    position.party = { "STARMIE" };
    position.partyDetails = { "121:0.5" };
    return PresencePeer { id, name, rosterROM, position, true, 300 };
}

ServicePresenceSnapshot snapshot(std::vector<PresencePeer> peers)
{
    return ServicePresenceSnapshot { context(), PresenceStatus::connected, true, std::move(peers),
        std::nullopt };
}

TEST(ServiceWorldRosterTests, OnlyACompleteRosterOfTheConnectionCounts)
{
    EXPECT_TRUE(ServiceWorldRoster::make(snapshot({}), context()));
    const std::pair<const char*, std::function<void(ServicePresenceSnapshot&, ServicePresenceContext&)>>
        refused[] = {
            { "reconnecting", [](auto& s, auto&) { s.status = PresenceStatus::reconnecting; } },
            { "before the roster", [](auto& s, auto&) { s.hasReceivedRoster = false; } },
            { "other connection", [](auto&, auto& c) { c.connectionGeneration = 9; } },
            { "no context", [](auto& s, auto&) { s.context.reset(); } },
            { "session of another rom",
                [](auto& s, auto& c) {
                    s.context->session.romID = std::string(40, 'a');
                    c = *s.context;
                } },
            { "upper-case rom",
                [](auto& s, auto& c) {
                    s.context->romID = "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC";
                    s.context->session.romID = s.context->romID;
                    c = *s.context;
                } },
            { "bad own player",
                [](auto& s, auto& c) {
                    s.context->session.playerID = "me and you";
                    c = *s.context;
                } },
            { "256 peers", [](auto& s, auto&) { s.peers.assign(256, peer("p")); } },
        };
    for (const auto& [name, change] : refused) {
        auto changed = snapshot({});
        auto matching = context();
        change(changed, matching);
        EXPECT_FALSE(ServiceWorldRoster::make(changed, matching)) << name;
    }
    auto full = snapshot(std::vector<PresencePeer>(255, peer("p")));
    ASSERT_TRUE(ServiceWorldRoster::make(full, context()));
    EXPECT_EQ(ServiceWorldRoster::make(full, context())->players().size(), 1u);
}

TEST(ServiceWorldRosterTests, LeavesOutPeersThatFailTheirChecks)
{
    const std::pair<const char*, std::function<void(PresencePeer&)>> refused[] = {
        { "own player", [](PresencePeer& p) { p.id = "me"; } },
        { "bad id", [](PresencePeer& p) { p.id = "a b"; } },
        { "other cartridge", [](PresencePeer& p) { p.romID = std::string(40, 'a'); } },
        { "name of 33", [](PresencePeer& p) { p.name = std::string(33, 'n'); } },
        { "name with line feed", [](PresencePeer& p) { p.name = "Mi\nsty"; } },
        { "indoors", [](PresencePeer& p) { p.position.inOverworld = false; } },
        { "map group 256", [](PresencePeer& p) { p.position.mapGroup = 256; } },
        { "x beyond", [](PresencePeer& p) { p.position.x = 32768; } },
        { "facing 0", [](PresencePeer& p) { p.position.facing = 0; } },
        { "priority 4", [](PresencePeer& p) { p.position.priority = 4; } },
        { "gender 2", [](PresencePeer& p) { p.position.gender = 2; } },
        { "avatar beyond", [](PresencePeer& p) { p.position.avatar = 65536; } },
        { "trainer of 13", [](PresencePeer& p) { p.position.trainerName = std::string(13, 't'); } },
        { "seven in party", [](PresencePeer& p) { p.position.party.assign(7, "A"); } },
        { "party entry of 13", [](PresencePeer& p) { p.position.party = { std::string(13, 'p') }; } },
        { "empty detail", [](PresencePeer& p) { p.position.partyDetails = { "" }; } },
        { "detail of 65", [](PresencePeer& p) { p.position.partyDetails = { std::string(65, '1') }; } },
        { "detail with a letter", [](PresencePeer& p) { p.position.partyDetails = { "12a" }; } },
    };
    for (const auto& [name, change] : refused) {
        auto changed = peer("p");
        change(changed);
        auto roster = ServiceWorldRoster::make(snapshot({ changed, peer("q") }), context());
        ASSERT_TRUE(roster) << name;
        ASSERT_EQ(roster->players().size(), 1u) << name;
        EXPECT_EQ(roster->players()[0].id(), "q") << name;
    }

    auto boundary = peer("p", std::string(32, 'n'));
    boundary.position.trainerName = std::string(12, 't');
    boundary.position.party = { std::string(12, 'p') };
    boundary.position.x = -32768;
    EXPECT_EQ(ServiceWorldRoster::make(snapshot({ boundary }), context())->players().size(), 1u);
}

TEST(ServiceWorldRosterTests, FirstValidOccurrenceWinsAndFollowersOutOfRangeAreDropped)
{
    auto invalidFirst = peer("p", "First");
    invalidFirst.position.facing = 9;
    auto roster = ServiceWorldRoster::make(
        snapshot({ invalidFirst, peer("p", "Second"), peer("p", "Third") }), context());
    ASSERT_EQ(roster->players().size(), 1u);
    EXPECT_EQ(roster->players()[0].name(), "Second");

    auto withFollower = peer("f");
    withFollower.position.follower = PresenceFollower { 494, 0, false, false };
    auto other = peer("g");
    other.position.follower = PresenceFollower { 25, 28, false, false };
    auto kept = peer("h");
    kept.position.follower = PresenceFollower { 25, 27, true, false };
    roster = ServiceWorldRoster::make(snapshot({ withFollower, other, kept }), context());
    ASSERT_EQ(roster->players().size(), 3u);
    EXPECT_FALSE(roster->players()[0].presence().follower);
    EXPECT_FALSE(roster->players()[1].presence().follower);
    EXPECT_EQ(roster->players()[2].presence().follower, (FollowerAppearance { 25, 27, true, false }));
    EXPECT_EQ(roster->players()[2].money(), 300);
}

} // namespace
} // namespace prylservices
