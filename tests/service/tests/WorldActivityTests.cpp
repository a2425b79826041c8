/*
 * Checks what the fake service makes of saved games, first in its parts and then through client
 * calls. Built save images go through FakeSaveStatistics::read, plain value lists go through
 * FakeWorldActivity::leaders, and neither needs a fixture. The last test signs in two accounts,
 * gives two of their three characters a save, and compares the community snapshot and the profile
 * list that come back.
 */
#include "FireRedProgressSave.hpp"
#include "ProfileClientFixture.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylServices/ServiceProfileReply.hpp"
#include "tests/service/FakeSaveStatistics.hpp"
#include "tests/service/FakeWorldActivity.hpp"

#include <gtest/gtest.h>

namespace fakeservice {
namespace {

using namespace prylservices;
using testing::fireRedProgressSave;
using testing::SavedProgress;
using A = ServiceProfileAction;

// The hash that tells FakeSaveStatistics::read which cartridge a save belongs to; the same bytes
// read differently under another hash.
const std::string kanto = ServiceGameRegion(ServiceGameRegion::kanto).romSHA1();

// The size is passed along, so zero bytes inside the image do not end it, and QByteArray copies
// the data, so a temporary image may be passed.
QByteArray bytes(const std::vector<std::uint8_t>& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
}

TEST(FakeSaveStatistics, ReadsTheProgressAFireRedSaveHolds)
{
    struct Case {
        SavedProgress progress;
        FakeSaveStatistics expected;
    };
    // The first case shows that a save without progress still gives a reading. In the second,
    // 0b1000'0101 has three bits set, hence 3 badges, and 1 h 2 min 5 s is 3600 + 120 + 5 = 3725
    // seconds.
    const Case cases[] = {
        { {}, {} },
        { { .partyCount = 3,
              .badgeFlags = 0b1000'0101,
              .caught = 10,
              .seen = 25,
              .hours = 1,
              .minutes = 2,
              .seconds = 5 },
            { .partyCount = 3,
                .badges = 3,
                .pokedexSeen = 25,
                .pokedexCaught = 10,
                .playtimeSeconds = 3725 } },
        // Flags past the Pokédex's 386 species count for none.
        { { .partyCount = 6,
              .badgeFlags = 0xFF,
              .caught = 390,
              .seen = 416,
              .hours = 999,
              .minutes = 59,
              .seconds = 59 },
            { .partyCount = 6,
                .badges = 8,
                .pokedexSeen = 386,
                .pokedexCaught = 386,
                .playtimeSeconds = 999 * 3600 + 59 * 60 + 59 } },
    };
    for (const auto& [progress, expected] : cases) {
        const auto read = FakeSaveStatistics::read(kanto, bytes(fireRedProgressSave(progress)), 386);
        // Stops here on an empty result, because the next line dereferences it. The cast to int
        // prints the party count as a number even if its type is character-sized.
        ASSERT_TRUE(read) << int(progress.partyCount);
        EXPECT_EQ(*read, expected) << int(progress.partyCount);
    }
}

// The world cartridge keeps no clock: its saves' statistics lack the play time and say they are partial,
// where a FireRed save's with the same bytes are complete.
TEST(FakeSaveStatistics, AGameWithoutAClockHasNoSavedPlayTime)
{
    // One image serves both cartridges, so a difference between the two readings can only come
    // from the hash. The flags 0x03 are two badges, and 7 minutes are the 420 seconds expected of
    // FireRed.
    const auto save
        = bytes(fireRedProgressSave({ .partyCount = 2, .badgeFlags = 0x03, .caught = 4, .minutes = 7 }));
    const auto world = FakeSaveStatistics::read(worldprofile::romSHA1(), save, 386);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->playtimeSeconds, std::nullopt);
    EXPECT_EQ(world->badges, 2);
    EXPECT_EQ(world->pokedexCaught, 4);
    const auto stats = world->json(std::nullopt);
    EXPECT_EQ(stats.at("status"), "partial");
    EXPECT_FALSE(stats.contains("playtime_seconds"));

    const auto fireRed = FakeSaveStatistics::read(kanto, save, 386);
    ASSERT_TRUE(fireRed);
    EXPECT_EQ(fireRed->json(std::nullopt).at("status"), "available");
    EXPECT_EQ(fireRed->json(std::nullopt).at("playtime_seconds"), 420);
}

TEST(FakeSaveStatistics, ReadsNoSaveOfAnUnknownCartridgeNorADamagedSave)
{
    const auto save = fireRedProgressSave({ .partyCount = 2, .caught = 4 });
    EXPECT_FALSE(FakeSaveStatistics::read(std::string(40, '0'), bytes(save), 386));
    auto damaged = save;
    // Flipping all eight bits changes the byte whatever it held, so the damage does not depend on
    // the image's content.
    damaged[100] ^= 0xFF;
    EXPECT_FALSE(FakeSaveStatistics::read(kanto, bytes(damaged), 386));
    // A party of six is read in the first test; seven is past the limit and makes the whole save
    // unreadable instead of being cut to six.
    EXPECT_FALSE(FakeSaveStatistics::read(kanto, bytes(fireRedProgressSave({ .partyCount = 7 })), 386));
}

TEST(FakeWorldActivity, LeaderBoardsShareRanksOnTiesAndKeepTheirBounds)
{
    using Ranked = FakeWorldActivity::Ranked;
    struct Case {
        const char* name;
        std::vector<Ranked> ranked;
        std::size_t limit;
        std::int64_t bound;
        nlohmann::json expected;
    };
    const auto row = [](int rank, const char* username, int value) {
        return nlohmann::json { { "rank", rank }, { "username", username }, { "value", value } };
    };
    // In the first case birch's 9 takes rank 1, the two fives share rank 2 and daisy's 0 gets no
    // row. In the third, five names tie at 8 but only four rows are left after top, so tie5 is
    // dropped and the others keep rank 2. In the last, 40 and 17 both become 16, which turns
    // different values into a tie for rank 1.
    const Case cases[] = {
        { "ties share a rank and zero is not listed",
            { { "amber", 5 }, { "birch", 9 }, { "cedar", 5 }, { "daisy", 0 } }, 5, 493,
            { row(1, "birch", 9), row(2, "amber", 5), row(2, "cedar", 5) } },
        { "the board is cut after its rows",
            { { "aa1", 1 }, { "aa2", 2 }, { "aa3", 3 }, { "aa4", 4 }, { "aa5", 5 }, { "aa6", 6 } }, 5, 493,
            { row(1, "aa6", 6), row(2, "aa5", 5), row(3, "aa4", 4), row(4, "aa3", 3), row(5, "aa2", 2) } },
        { "a tie at the cut keeps the shared rank",
            { { "top", 9 }, { "tie1", 8 }, { "tie2", 8 }, { "tie3", 8 }, { "tie4", 8 }, { "tie5", 8 } }, 5,
            16,
            { row(1, "top", 9), row(2, "tie1", 8), row(2, "tie2", 8), row(2, "tie3", 8),
                row(2, "tie4", 8) } },
        { "values above the bound count as the bound", { { "many", 40 }, { "most", 17 } }, 50, 16,
            { row(1, "many", 16), row(1, "most", 16) } },
    };
    for (const auto& [name, ranked, limit, bound, expected] : cases)
        EXPECT_EQ(FakeWorldActivity::leaders(ranked, limit, bound), expected) << name;
}

// Two accounts whose saves the service admitted see each other ranked, and a character without one is
// counted but not ranked.
TEST_F(ProfileClientEndToEndTest, SavedProgressRanksCharactersOnTheWorldBoards)
{
    // Ash owns red, Gary owns blue and green. Green gets no save on purpose: it is the character
    // that is counted but not ranked.
    auto ash = signedIn("ash_k");
    auto gary = signedIn("gary_o");
    auto red = create(*ash, "red");
    auto blue = create(*gary, "blue");
    create(*gary, "green");
    testing::holdKantoSave(fake, ash->session()->account, red.id,
        fireRedProgressSave({ .partyCount = 4, .badgeFlags = 0x0F, .caught = 30, .seen = 60, .hours = 12 }));
    testing::holdKantoSave(fake, gary->session()->account, blue.id,
        fireRedProgressSave(
            { .partyCount = 6, .badgeFlags = 0x3F, .caught = 30, .seen = 45, .minutes = 30, .money = 4321 }));

    // Ash's client asks, yet Gary's blue is expected in the answer: the boards span accounts.
    const auto community = expect<ServiceCommunitySnapshot>(*ash, A::Community {});
    using Leader = ServiceWorldActivity::Leader;
    // Both saves hold 30 caught species, so both rank first, and blue is expected ahead of red
    // although red was created earlier.
    const std::vector<Leader> collectors { { 1, "blue", 30 }, { 1, "red", 30 } };
    const std::vector<Leader> explorers { { 1, "red", 60 }, { 2, "blue", 45 } };
    // Badges are the set bits of the flags: 0x3F has six and 0x0F has four.
    const std::vector<Leader> badgeLeaders { { 1, "blue", 6 }, { 2, "red", 4 } };
    const auto& region = community.worldActivity.regions.front();
    // The numbers below hold for Kanto only, so the test stops if another region comes first.
    ASSERT_EQ(region.region, ServiceGameRegion::kanto);
    EXPECT_EQ(region.characters, 3);
    EXPECT_EQ(region.savedCharacters, 2);
    EXPECT_TRUE(region.rankingAvailable && region.collectorsAvailable);
    EXPECT_EQ(region.collectors, collectors);
    EXPECT_EQ(region.explorers, explorers);
    EXPECT_EQ(region.badgeLeaders, badgeLeaders);
    // The boards by mode must repeat the regional result, as both saved characters count under
    // normal.
    const auto& normal = community.worldActivity.modes.front();
    ASSERT_EQ(normal.mode, "normal");
    EXPECT_EQ(normal.savedCharacters, 2);
    EXPECT_EQ(normal.collectors, collectors);
    EXPECT_EQ(normal.badgeLeaders, badgeLeaders);

    const auto profiles = expect<ServiceProfileReply::Profiles>(*gary, A::Profiles {}).profiles;
    ASSERT_EQ(profiles.size(), 2u);
    // Characters are told apart by id, so the order of the list does not matter. For blue, 1800 is
    // the saved 30 minutes in seconds, and 4321, 45 and 30 are the money, seen and caught values
    // its save was built with.
    for (const auto& profile : profiles) {
        if (profile.id == blue.id)
            EXPECT_EQ(profile.stats,
                (ServiceGameProfile::Stats { 1800, 6, 6, 8, 4321, 45, 30, std::nullopt, "available" }));
        else
            EXPECT_EQ(profile.stats, ServiceGameProfile::Stats { .status = "no_saved_game" });
    }
}

} // namespace
} // namespace fakeservice
