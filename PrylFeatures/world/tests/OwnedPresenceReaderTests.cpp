/*
 * Stands a player in an emulated game world, runs the presence reader over that memory and checks
 * the sample it returns: position, trainer, busy state, party and follower. WorldScene lays the
 * memory out for a game profile, and readerFor builds the reader from the same profile, so a test
 * that alters a profile does so before making either. Tests then overwrite single values to reach
 * the state they need. On a game with guarded maps the reader carries a cached party from one
 * sample to the next, so there the order of the calls decides the result.
 */
#include "PrylFeatures/world/OwnedPresenceReader.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

namespace {

using prylfeatures::GameFollowerReader;
using prylfeatures::GameProfile;
using prylfeatures::OwnedPresenceReader;
using prylfeatures::PresencePartyMon;
using prylfeatures::WorldCapabilities;
using worldtest::Standing;
using worldtest::WorldScene;

// The capabilities and the follower reader come from the same profile as the reader itself, so the
// three cannot describe different games.
OwnedPresenceReader readerFor(const GameProfile& profile)
{
    return OwnedPresenceReader(
        profile, WorldCapabilities(profile), GameFollowerReader(profile, std::nullopt));
}

// "ASH" in the game's character set, ended by 0xFF.
constexpr std::uint8_t ash[] { 0xBB, 0xCD, 0xC2, 0xFF, 0, 0, 0, 0 };

TEST(OwnedPresenceReader, PublishesThePlayerStandingIdleInEveryVerifiedGame)
{
    // The values reach the ends of their ranges: object event 15 is the last valid one, as 16 is
    // refused below, the priorities include 0 and 3, and one x is negative.
    const Standing standings[] {
        { .mapGroup = 3, .mapNum = 1, .x = 10, .y = 12, .facing = 1, .spritePriority = 1 },
        { .mapGroup = 0,
            .mapNum = 9,
            .x = -2,
            .y = 40,
            .facing = 4,
            .objectEventId = 3,
            .spriteId = 63,
            .spritePriority = 3 },
        { .mapGroup = 1,
            .mapNum = 0,
            .x = 0,
            .y = 0,
            .facing = 2,
            .objectEventId = 15,
            .spriteId = 0,
            .spritePriority = 0 },
    };
    for (const auto* profile : GameProfile::verified()) {
        for (const auto& standing : standings) {
            SCOPED_TRACE(profile->name + " facing " + std::to_string(standing.facing));
            WorldScene scene(*profile, standing);
            scene.setTrainerName(ash);
            auto reader = readerFor(*profile);
            const auto sample = reader.sample(scene.memory().reader());
            EXPECT_FALSE(sample.busy);
            EXPECT_TRUE(sample.playerIsOnMap);
            EXPECT_TRUE(sample.isOnOverworldScreen);
            // The scene's default trainer id, its four bytes written as eight hex digits.
            EXPECT_EQ(sample.lineage, "3a1200ff");
            ASSERT_TRUE(sample.presence);
            const auto& presence = *sample.presence;
            EXPECT_EQ(presence.mapGroup, standing.mapGroup);
            EXPECT_EQ(presence.mapNum, standing.mapNum);
            // The presence keeps the 7 tile border that the game adds to map coordinates, so a
            // player at (-2, 40) is published at (5, 47).
            EXPECT_EQ(presence.x, standing.x + 7);
            EXPECT_EQ(presence.y, standing.y + 7);
            EXPECT_EQ(presence.facing, standing.facing);
            EXPECT_EQ(presence.priority, standing.spritePriority);
            EXPECT_EQ(presence.trainerName, "ASH");
            EXPECT_TRUE(presence.inOverworld);
            // An avatar is expected exactly for the profiles whose player art draws each
            // character.
            EXPECT_EQ(presence.avatar.has_value(), profile->playerArt.drawsEachCharacter);
        }
    }
}

TEST(OwnedPresenceReader, StatesThatHaveNoPresenceInEveryVerifiedGame)
{
    struct Case {
        const char* name;
        // A false return comes before anything is written, and the loop then skips that game.
        // Without the skip, an unchanged scene would be sampled and would yield a presence.
        std::function<bool(const GameProfile&, WorldScene&)> change; // false: the game has no such state
        bool busy;
        bool onMap;
    };
    // Busy and on the map are separate answers. Locked controls, a battle, a fade and a quest log
    // replay make the player busy but leave them on the map. A bad or inactive object takes them
    // off the map without being busy. A lost save block changes neither flag and just prevents the
    // presence.
    const Case cases[] {
        { "field controls locked",
            [](const GameProfile& p, WorldScene& s) {
                s.memory().put8(p.idle.lockFieldControls, 1);
                return true;
            },
            true, true },
        { "in battle",
            [](const GameProfile& p, WorldScene& s) {
                s.memory().put8(p.main.inBattleByte, 0x02);
                return true;
            },
            true, true },
        { "palette fading",
            [](const GameProfile& p, WorldScene& s) {
                s.memory().put8(p.world.paletteFadeActive, 0x80);
                return true;
            },
            true, true },
        { "quest log replay",
            [](const GameProfile& p, WorldScene& s) {
                if (!p.visibility.frlg)
                    return false;
                s.memory().put8(p.visibility.frlg->questLogState, 3);
                return true;
            },
            true, true },
        { "object event id 16",
            [](const GameProfile& p, WorldScene& s) {
                // Object events are numbered 0 to 15, so 16 is the first id past the end of the
                // table.
                s.memory().put8(p.world.playerObjectEventId(), 16);
                return true;
            },
            false, false },
        { "object inactive",
            [](const GameProfile&, WorldScene& s) {
                s.memory().put8(s.playerObjectEvent(), 0);
                return true;
            },
            false, false },
        { "save block 1 lost",
            [](const GameProfile& p, WorldScene& s) {
                // A profile without a pointer to save block 1 has nothing to set to null, so the
                // case does not apply to it.
                if (!p.saveBlocks.block1.pointer())
                    return false;
                s.memory().put32(*p.saveBlocks.block1.pointer(), 0);
                return true;
            },
            false, true },
    };
    for (const auto* profile : GameProfile::verified()) {
        for (const auto& testCase : cases) {
            SCOPED_TRACE(profile->name + ": " + testCase.name);
            WorldScene scene(*profile);
            if (!testCase.change(*profile, scene))
                continue;
            auto reader = readerFor(*profile);
            const auto sample = reader.sample(scene.memory().reader());
            EXPECT_EQ(sample.busy, testCase.busy);
            EXPECT_EQ(sample.playerIsOnMap, testCase.onMap);
            EXPECT_FALSE(sample.presence);
        }
    }
}

TEST(OwnedPresenceReader, IsolatedMapsHaveNoPresence)
{
    const auto& profile = GameProfile::emerald();
    // Taking the first listed map avoids fixed numbers here, but the profile's list must not be
    // empty.
    const auto isolated = *profile.visibility.isolatedMaps.begin();
    WorldScene scene(profile, { .mapGroup = isolated.group, .mapNum = isolated.num });
    auto reader = readerFor(profile);
    const auto sample = reader.sample(scene.memory().reader());
    EXPECT_TRUE(sample.isolated);
    EXPECT_FALSE(sample.busy);
    EXPECT_FALSE(sample.presence);
}

TEST(OwnedPresenceReader, WithoutThePresenceCapabilityOnlyBusy)
{
    // A copy, so the shared profile stays as it is. The features must be changed before readerFor
    // runs, because the capabilities are worked out from the profile there.
    GameProfile profile = GameProfile::fireRed();
    profile.features = GameProfile::Features { 0x17F };
    WorldScene scene(profile);
    auto reader = readerFor(profile);
    // Comparing the whole sample with a default one covers each field at once: although a player
    // stands on the map, no position, lineage or party may be filled in.
    EXPECT_EQ(reader.sample(scene.memory().reader()), OwnedPresenceReader::Sample());
}

TEST(OwnedPresenceReader, TrainerNameAndLineage)
{
    const auto& profile = GameProfile::fireRed();
    constexpr std::uint8_t spaces[] { 0, 0, 0, 0, 0, 0, 0, 0 };
    // The id's bytes appear in stored order, in lower case and with their leading zeros, so 0x01
    // and 0x00 become "01" and "00".
    WorldScene scene(profile, { .trainerId = { 0x01, 0xAB, 0x00, 0x9F } });
    // Eight spaces with no 0xFF end mark fill the whole field. The name comes out empty, and the
    // presence is still published.
    scene.setTrainerName(spaces);
    scene.memory().put8(scene.saveBlock2() + profile.saveBlocks.gender, 1);
    auto reader = readerFor(profile);
    const auto sample = reader.sample(scene.memory().reader());
    EXPECT_EQ(sample.lineage, "01ab009f");
    ASSERT_TRUE(sample.presence);
    EXPECT_EQ(sample.presence->trainerName, "");
    EXPECT_EQ(sample.presence->gender, 1);
}

TEST(PresencePartyMon, DecodesTheGrowthAndAttacksSubstructures)
{
    // Personality 24 selects substructure order 24 % 24 = 0, and with trainer id 0 the key is 24,
    // so the stored form really is encrypted although its order is the simplest.
    const auto plain = worldtest::plainPartyRecord(25, 12, 0, { 84, 45 }, { 33, 20, 15, 25, 18, 19 }, 24, 0);
    for (const auto* profile : { &GameProfile::fireRed(), &GameProfile::emerald() }) {
        const auto stored = worldtest::storedPartyRecord(*profile, plain);
        const auto mon = PresencePartyMon::make(stored, false);
        ASSERT_TRUE(mon);
        // The moves leave out empty slots, so two moves give "84.45". The last field is the
        // personality modulo 25, here 24.
        EXPECT_EQ(mon->wire(), "25:12:0:84.45:33.20.15.25.18.19:24");
    }
    // Personality 0 and trainer id 0: no key, order "GAEM".
    const auto gaem = worldtest::plainPartyRecord(399, 50, 13, { 1, 2, 3, 4 }, { 1, 2, 3, 4, 5, 6 }, 0, 0);
    EXPECT_EQ(PresencePartyMon::make(gaem, false)->wire(), "399:50:13:1.2.3.4:1.2.3.4.5.6:0");
    // The plaintext codec always reads "GAEM", whatever the personality.
    const auto plaintext
        = worldtest::plainPartyRecord(7, 5, 0, {}, { 1, 1, 1, 1, 1, 1 }, 0x12345677, 0x0F0F0F0F);
    // Read as encrypted, this personality would select order 23 with a key other than zero, so the
    // result shows that the flag turns both off. No moves leave an empty field between two colons,
    // and the last field is 305419895 % 25 = 20.
    EXPECT_EQ(PresencePartyMon::make(plaintext, true)->wire(),
        "7:5:0::1.1.1.1.1.1:" + std::to_string(0x12345677u % 25));
    auto empty = plaintext;
    // Clearing this one byte makes the record count as an empty slot. The next check passes 99
    // bytes, one short of a full 100 byte record.
    empty[19] = 0;
    EXPECT_FALSE(PresencePartyMon::make(empty, true));
    EXPECT_FALSE(PresencePartyMon::make(std::span(plaintext).first(99), true));
}

TEST(OwnedPresenceReader, ReadsThePartyIntoSummariesAndWireRecordsInEveryVerifiedGame)
{
    const auto pikachu
        = worldtest::plainPartyRecord(25, 12, 0, { 84, 45 }, { 33, 20, 15, 25, 18, 19 }, 24, 0x1234);
    // Personality 100 selects order 100 % 24 = 4, where Pikachu's 24 selects order 0, so the two
    // records test different layouts. It also explains the final 0 in the expected details: 100 %
    // 25.
    const auto onix = worldtest::plainPartyRecord(95, 14, 0, { 33 }, { 35, 20, 50, 25, 10, 15 }, 100, 0x1234);
    for (const auto* profile : GameProfile::verified()) {
        SCOPED_TRACE(profile->name);
        WorldScene scene(*profile);
        // Each record as the game stores it: encrypted, or plain in the rebuilt FireRed hacks.
        scene.setPartyRecord(0, worldtest::storedPartyRecord(*profile, pikachu));
        // Slot 1 gets no record although the count is 3. The reader has to skip the gap and go on,
        // so two entries are expected, with Onix second.
        scene.setPartyRecord(2, worldtest::storedPartyRecord(*profile, onix));
        scene.setPartyCount(3);
        auto reader = readerFor(*profile);
        const auto sample = reader.sample(scene.memory().reader());
        // Retail Emerald does not trade, so its party is not summarised; its lead still follows.
        const bool summarised = profile != &GameProfile::emerald();
        const std::vector<std::string> party { "25:12", "95:14" };
        const std::vector<std::string> details { "25:12:0:84.45:33.20.15.25.18.19:24",
            "95:14:0:33:35.20.50.25.10.15:0" };
        EXPECT_EQ(sample.party, summarised ? party : std::vector<std::string> {});
        EXPECT_EQ(sample.partyDetails, summarised ? details : std::vector<std::string> {});
        ASSERT_TRUE(sample.presence);
        // The presence must carry the same lists as the sample, including the empty ones where the
        // party is not summarised.
        EXPECT_EQ(sample.presence->party, sample.party);
        EXPECT_EQ(sample.presence->partyDetails, sample.partyDetails);
        EXPECT_EQ(sample.followerLead, prylworld::FollowerAppearance::make(25, 0, false, false));
        EXPECT_EQ(sample.presence->follower, sample.followerLead);
    }
}

TEST(OwnedPresenceReader, WithoutGuardedMapsThePartyIsReadEveryFrame)
{
    const auto& profile = GameProfile::fireRed();
    WorldScene scene(profile);
    auto reader = readerFor(profile);
    // With personality 0 and trainer id 0 the key is 0 and the order is "GAEM", so the plain
    // record is identical to its encrypted form and can be stored as it is.
    const auto record = worldtest::plainPartyRecord(1, 5, 0, {}, { 1, 1, 1, 1, 1, 1 }, 0, 0);
    scene.setPartyRecord(0, record);
    // Locked controls make the player busy, but without guarded maps that does not hold back the
    // party. The same reader returns "1:5" and then "4:6" as soon as the record changes.
    scene.memory().put8(profile.idle.lockFieldControls, 1);
    EXPECT_EQ(reader.sample(scene.memory().reader()).party, std::vector<std::string> { "1:5" });
    scene.setPartyRecord(0, worldtest::plainPartyRecord(4, 6, 0, {}, { 1, 1, 1, 1, 1, 1 }, 0, 0));
    EXPECT_EQ(reader.sample(scene.memory().reader()).party, std::vector<std::string> { "4:6" });
}

TEST(OwnedPresenceReader, GuardedMapsKeepTheOwnPartyWhileAScriptRuns)
{
    GameProfile profile = GameProfile::fireRed();
    // Set before the reader and the scene are made, so that both work with map 9, 9 as a guarded
    // one.
    profile.party.borrowedPartyMaps = { { 9, 9 } };
    auto reader = readerFor(profile);
    WorldScene scene(profile, { .mapGroup = 9, .mapNum = 9 });
    const auto own = worldtest::plainPartyRecord(1, 5, 0, {}, { 1, 1, 1, 1, 1, 1 }, 0, 0);
    const auto borrowed = worldtest::plainPartyRecord(150, 70, 0, {}, { 1, 1, 1, 1, 1, 1 }, 0, 0);
    scene.setPartyRecord(0, borrowed);
    // Each call takes a new sample and so can fill, use or empty the reader's cache. The checks
    // below form one sequence and cannot be reordered.
    const auto party = [&] { return reader.sample(scene.memory().reader()).party; };
    // On the guarded map the party in memory may not be the player's own, so 150:70 must not be
    // reported.
    EXPECT_TRUE(party().empty());

    scene.stand({ .mapGroup = 3, .mapNum = 1 });
    // Status 0 stands for a running script and 2 for none. Leaving the guarded map is not enough:
    // the borrowed record is still in memory, and it is held back while the script runs.
    scene.memory().put8(profile.idle.scriptContextStatus, 0);
    EXPECT_TRUE(party().empty()) << "nothing cached yet while a script runs";
    scene.setPartyRecord(0, own);
    scene.memory().put8(profile.idle.scriptContextStatus, 2);
    // No script runs and the map is not guarded, so the party is read from memory and also cached
    // for the next steps.
    EXPECT_EQ(party(), std::vector<std::string> { "1:5" });

    scene.setPartyRecord(0, borrowed);
    scene.memory().put8(profile.idle.scriptContextStatus, 0);
    EXPECT_EQ(party(), std::vector<std::string> { "1:5" }) << "the cached party while a script runs";
    // The script is still running, so memory is not read, and without the cache there is nothing
    // to report.
    reader.forgetOwnParty();
    EXPECT_TRUE(party().empty());

    scene.memory().put8(profile.idle.scriptContextStatus, 2);
    scene.setPartyRecord(0, own);
    // Fills the cache again, so that the steps below can show that it gets emptied.
    EXPECT_EQ(party(), std::vector<std::string> { "1:5" });
    scene.stand({ .mapGroup = 9, .mapNum = 9 });
    // This sample is what lets the reader notice the guarded map and drop its cache. Without it,
    // the last check would still get "1:5".
    EXPECT_TRUE(party().empty());
    scene.stand({ .mapGroup = 3, .mapNum = 1 });
    // Locked controls hold back reading just as a script does, even though the script status is
    // still 2. The own party is in memory, but it is neither read nor left in the cache.
    scene.memory().put8(profile.idle.lockFieldControls, 1);
    EXPECT_TRUE(party().empty()) << "entering the guarded map emptied the cache";
}

} // namespace
