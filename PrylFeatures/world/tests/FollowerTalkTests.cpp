/*
 * Covers talking to the follower, from choosing a line by friendship to deciding whether an A
 * press belongs to the follower or to the game. The fixture builds a scene in emulated memory
 * where talking works, and tests then disturb one part of it. The interaction compares the
 * remembered spot with live memory, and takes its names and friendship from the party's lead and
 * the trainer data. Names that do not decode have fallbacks: the species name for the follower and
 * "You" for the player.
 */
#include "PrylFeatures/world/FollowerTalkInteraction.hpp"

#include "WorldMemory.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using prylfeatures::FollowerTalkInteraction;
using prylfeatures::FollowerTalkMessage;
using prylfeatures::FollowerTalkSpot;
using prylfeatures::GameProfile;
using worldtest::WorldScene;
namespace FollowerTalkLines = prylfeatures::FollowerTalkLines;

TEST(FollowerTalkLines, FriendshipPicksTheTier)
{
    // Both sides of each boundary: below 100 is tier 0, negative values included, then a new tier
    // starts at 100, 150, 200 and 250. So 149 is still tier 1 and 150 is tier 2.
    const std::pair<std::int64_t, int> cases[] { { -5, 0 }, { 0, 0 }, { 99, 0 }, { 100, 1 }, { 149, 1 },
        { 150, 2 }, { 199, 2 }, { 200, 3 }, { 249, 3 }, { 250, 4 }, { 255, 4 } };
    for (const auto& [friendship, tier] : cases)
        EXPECT_EQ(FollowerTalkLines::tier(friendship), tier) << friendship;
    std::vector<std::size_t> sizes;
    for (const auto& tier : FollowerTalkLines::tiers())
        sizes.push_back(tier.size());
    // The number of messages per tier, lowest friendship first. The tiers differ in size, so a
    // roll has to be fitted to the tier it is used with.
    EXPECT_EQ(sizes, (std::vector<std::size_t> { 10, 12, 12, 9, 8 }));
}

TEST(FollowerTalkLines, TheRollPicksTheMessageAndTheNamesFillItIn)
{
    // Fixes both names so the cases vary only friendship and roll.
    const auto line = [](std::int64_t friendship, std::uint32_t roll) {
        return FollowerTalkLines::message(friendship, roll, "PIKA", "ASH").lines;
    };
    EXPECT_EQ(line(0, 0), std::vector<std::string> { "PIKA is loafing around." });
    // Different rolls may give the same text: in the lowest tier 0, 6 and 10 all give the loafing
    // line. Roll 10 is also one past the last index of that ten-message tier, so a roll is not
    // limited to the tier's size.
    EXPECT_EQ(line(0, 6), line(0, 0));
    EXPECT_EQ(line(50, 10), line(0, 0));
    EXPECT_EQ(line(220, 13), std::vector<std::string> { "PIKA shouts out with glee!" });
    // The largest 32-bit roll must still land inside tier 1's twelve messages.
    EXPECT_EQ(line(120, 4'294'967'295u), std::vector<std::string> { "PIKA surveyed the area..." });
    // A message can hold several lines, and the player's name is filled in as well as the
    // follower's.
    EXPECT_EQ(FollowerTalkLines::message(255, 3, "PIKA", "ASH"),
        (FollowerTalkMessage { "PIKA", { "PIKA is feeling playful.", "ASH tickled PIKA!" } }));
}

TEST(FollowerTalkInteraction, OnlyTheSupportedFollowerGamesTalk)
{
    // Without an image there are no species names, but that is not why these two are refused: the
    // two games below are made from the same empty argument.
    EXPECT_FALSE(FollowerTalkInteraction::make(GameProfile::fireRed(), std::nullopt));
    EXPECT_FALSE(FollowerTalkInteraction::make(GameProfile::emerald(), std::nullopt));
    for (const auto* profile : { &GameProfile::radicalRed(), &GameProfile::inclementEmerald() })
        EXPECT_TRUE(FollowerTalkInteraction::make(*profile, std::nullopt)) << profile->name;
}

TEST(FollowerTalkInteraction, DecodesOneCharacterGlyphsUpToTheTerminator)
{
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> text;
    };
    // 0xFF ends the text, so the glyph after it in the first case is ignored; without one the text
    // runs to the end of the bytes, as in the second. Blank 0x00 bytes around the name are
    // dropped, and a name with nothing else in it counts as none. One glyph of two characters
    // rejects the whole text, even after a readable one.
    const Case cases[] {
        { { 0xCA, 0xC3, 0xC5, 0xBB, 0xFF, 0xC3 }, "PIKA" },
        { { 0x00, 0xBB, 0xCD, 0xC2, 0x00 }, "ASH" },
        { { 0x00, 0x00, 0xFF }, std::nullopt },
        { { 0xFF }, std::nullopt },
        // "PK" is two characters.
        { { 0xBB, 0x53 }, std::nullopt },
    };
    for (const auto& item : cases)
        EXPECT_EQ(FollowerTalkInteraction::decode(item.bytes), item.text);
}

// Radical Red's player on map 3.1 at (10, 12) facing east, the follower on (11, 12), a lead Pokémon
// nicknamed PIKA with full friendship, the player named ASH.
class FollowerTalk : public ::testing::Test {
public:
    static constexpr std::uint64_t generation = 5;
    // A copy, so a test can point it at another species table. It is declared before the scene,
    // which is built from it.
    GameProfile profile = GameProfile::radicalRed();
    WorldScene scene { profile };
    // Map group and number, then the player's tile, then the follower's: map 3.1, (10, 12) and
    // (11, 12).
    std::optional<FollowerTalkSpot> spot = FollowerTalkSpot { generation, { 3, 1, 10, 12, 11, 12 } };
    // The plain record. It has no effect on the game's memory until it is converted with
    // storedPartyRecord and written to the party.
    std::vector<std::uint8_t> lead = pikachu({ 0xCA, 0xC3, 0xC5, 0xBB, 0xFF });

    static std::vector<std::uint8_t> pikachu(std::vector<std::uint8_t> nickname)
    {
        auto record = worldtest::plainPartyRecord(25, 10, 0, { 1 }, { 1, 1, 1, 1, 1, 1 }, 0x10, 0x1234ABCD);
        // The nickname takes bytes 8 to 17. Filling them with 0xFF first ends a shorter name
        // properly; a nickname may be at most ten bytes long.
        std::ranges::fill(record.begin() + 8, record.begin() + 18, 0xFF);
        std::ranges::copy(nickname, record.begin() + 8);
        record[41] = 255; // friendship, in the growth substructure
        return record;
    }

    std::uint32_t playerRecord() const { return scene.playerObjectEvent(); }
    // Object event `index`, standing on map tile (x, y) now and before.
    void placeObject(std::uint32_t index, std::int64_t x, std::int64_t y)
    {
        const auto record = profile.world.objectEvents + 36 * index;
        scene.memory().put8(record, 0x01);
        // Writes the current pair at 16 and the previous pair at 20 alike, so the object counts as
        // standing still.
        for (const std::uint32_t pair : { 16u, 20u }) {
            scene.memory().put16(record + pair, static_cast<std::uint16_t>(x + 7));
            scene.memory().put16(record + pair + 2, static_cast<std::uint16_t>(y + 7));
        }
    }
    // Writes everything a successful talk needs. Tests that break something do so after calling
    // this, because it would overwrite their changes to the player, the names and the party.
    void prepare()
    {
        placeObject(0, 10, 12);
        // 4 is east, toward the follower one tile to the right.
        scene.memory().put8(playerRecord() + 24, 4);
        // Not all profiles have this address, so it is written only when present.
        if (profile.world.dispcntShadow)
            scene.memory().put16(*profile.world.dispcntShadow, 0x1000);
        scene.setTrainerName(std::vector<std::uint8_t> { 0xBB, 0xCD, 0xC2, 0xFF, 0, 0, 0, 0 });
        // The party holds the stored form of the record, so the plain one is converted for this
        // game on the way in.
        scene.setPartyRecord(0, worldtest::storedPartyRecord(profile, lead));
        scene.setPartyCount(1);
    }
    // Presses A on the scene as it stands. Each call also checks that shouldReserveA agrees with
    // consumeA on the same memory: a press is reserved exactly when it yields a message. No image
    // is given, so the follower's name can come only from its nickname.
    std::optional<FollowerTalkMessage> talk(std::uint32_t roll = 3)
    {
        const auto interaction = FollowerTalkInteraction::make(profile, std::nullopt);
        EXPECT_TRUE(interaction);
        const auto memory = scene.memory().snapshot();
        const auto message = interaction->consumeA(memory, spot, generation, roll);
        EXPECT_EQ(interaction->shouldReserveA(memory, spot, generation), message.has_value());
        return message;
    }
};

TEST_F(FollowerTalk, FacingTheFollowerAndPressingATalksToIt)
{
    prepare();
    // Friendship 255 and the default roll 3, the same pair whose message is pinned in the line
    // tests.
    EXPECT_EQ(talk(), (FollowerTalkMessage { "PIKA", { "PIKA is feeling playful.", "ASH tickled PIKA!" } }));
}

TEST_F(FollowerTalk, AnythingOutOfPlaceLetsTheGameHaveThePress)
{
    struct Case {
        const char* what;
        std::function<void(FollowerTalk&)> change;
    };
    // Each entry breaks one condition. For "between tiles" the previous x becomes 16 while the
    // current x is 10 + 7 = 17, so the player is still in mid-step. Facing 3 is west, away from
    // the follower, and seven is more than a party can hold.
    const Case cases[] {
        { "no spot", [](auto& test) { test.spot.reset(); } },
        { "a spot of another generation", [](auto& test) { test.spot->generation += 1; } },
        { "facing away", [](auto& test) { test.scene.memory().put8(test.playerRecord() + 24, 3); } },
        { "between tiles", [](auto& test) { test.scene.memory().put16(test.playerRecord() + 20, 16); } },
        { "another map", [](auto& test) { test.spot->spot.mapNum = 2; } },
        { "another object on the follower's tile", [](auto& test) { test.placeObject(3, 11, 12); } },
        { "another object leaving the follower's tile",
            [](auto& test) {
                // Stands on (12, 12) now, but the next line sets its previous x back to 11, so it
                // still counts as on the follower's tile until the step ends.
                test.placeObject(3, 12, 12);
                test.scene.memory().put16(test.profile.world.objectEvents + 36 * 3 + 20, 11 + 7);
            } },
        { "a message box",
            [](auto& test) { test.scene.memory().put8(test.profile.world.fieldMessageBox, 1); } },
        { "not on the overworld", [](auto& test) { test.scene.setOverworld(false); } },
        { "an egg leads",
            [](auto& test) {
                // This bit marks the lead as an egg. The changed record must be stored again,
                // since only the copy in the party is read.
                test.lead[19] |= 0x04;
                test.scene.setPartyRecord(0, worldtest::storedPartyRecord(test.profile, test.lead));
            } },
        { "an empty party", [](auto& test) { test.scene.setPartyCount(0); } },
        { "seven in the party", [](auto& test) { test.scene.setPartyCount(7); } },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Scene, spot and lead are all rebuilt because the changes touch each of them, and prepare
        // comes last because it writes the lead into the new scene.
        scene = WorldScene(profile);
        spot = FollowerTalkSpot { generation, { 3, 1, 10, 12, 11, 12 } };
        lead = pikachu({ 0xCA, 0xC3, 0xC5, 0xBB, 0xFF });
        prepare();
        // Shows the scene works before the change, so the silence after it is the change's doing.
        ASSERT_TRUE(talk());
        item.change(*this);
        EXPECT_FALSE(talk());
    }
}

TEST_F(FollowerTalk, AnUnreadableNicknameFallsBackToTheSpeciesName)
{
    // A species name table of 30 names of 11 bytes in a small image; species 25 is PIKACHU.
    profile.names.species = { prylfeatures::profile::NameTable::FixedWidth { 0x08000100, 11, 30 } };
    // Cartridge addresses start at 0x08000000, so the table at 0x08000100 begins at offset 0x100.
    // The 0xFF filling leaves the other names empty.
    std::vector<std::uint8_t> image(0x100 + 11 * 30, 0xFF);
    const std::vector<std::uint8_t> pikachuName { 0xCA, 0xC3, 0xC5, 0xBB, 0xBD, 0xC2, 0xCF, 0xFF };
    // Entry 25 starts 275 bytes into the table. The name and its terminator take 8 of the entry's
    // 11 bytes.
    std::ranges::copy(pikachuName, image.begin() + 0x100 + 11 * 25);
    const auto interaction = FollowerTalkInteraction::make(profile, image);
    ASSERT_TRUE(interaction);
    EXPECT_EQ(interaction->speciesNames().at(25), "PIKACHU");

    // Two ways a nickname can fail: nothing but blanks, and a glyph that stands for two
    // characters.
    for (const auto& nickname :
        { std::vector<std::uint8_t> { 0x00, 0x00, 0xFF }, std::vector<std::uint8_t> { 0xBB, 0x53, 0xFF } }) {
        lead = pikachu(nickname);
        prepare();
        const auto memory = scene.memory().snapshot();
        const auto message = interaction->consumeA(memory, spot, generation, 0);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->name, "PIKACHU");
        // The same scene through an interaction made without an image: neither name is available,
        // so the press goes to the game.
        EXPECT_FALSE(talk()) << "without species names the follower has no name";
    }
    // The image is cut exactly where the table begins. The interaction is still made; it only has
    // no species names to fall back on.
    EXPECT_TRUE(FollowerTalkInteraction::make(profile, std::span(image).first(0x100))->speciesNames().empty())
        << "a table reaching past the image's end is not read";
}

TEST_F(FollowerTalk, APlayerNameThatDoesNotDecodeIsYou)
{
    prepare();
    // Set after prepare, which would otherwise write ASH over it.
    scene.setTrainerName(std::vector<std::uint8_t> { 0x00, 0x00, 0xFF });
    // The follower's own name still decodes, so only the player's part of the last line changes.
    EXPECT_EQ(talk()->lines.back(), "You tickled PIKA!");
}

} // namespace
