/*
 * Profiles, run cards and ferry quotes are built by hand and the exact text made from them is
 * compared, with no lobby or service involved. Most tests walk a table of inputs and expected
 * texts, starting from the same small profile and setting only the fields that matter. Texts with
 * grouped numbers or joined lists depend on Qt's default locale, so those tests set it to US
 * English first; that setting is process-wide and stays in force for tests that run later.
 */
#include "QuorHost/lobby/LobbyTexts.hpp"

#include <QLocale>

#include <gtest/gtest.h>

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameProfile;
using prylservices::ServiceGameRegion;
using namespace quorhost::lobbytexts;

// Statistics, battle record, run card and travel are left unset, so a test that adds nothing sees
// the texts for missing values.
ServiceGameProfile textsProfile()
{
    ServiceGameProfile profile;
    profile.id = "p1";
    profile.username = "Red";
    profile.region = ServiceGameRegion::kanto;
    return profile;
}

TEST(LobbyTexts, PlaytimeIsWholeHoursAndMinutes)
{
    struct Case {
        std::optional<std::int64_t> seconds;
        std::string text;
    };
    // Leftover seconds are dropped, not rounded: 3725 is 3600 + 2 × 60 + 5, hence "1h 2m", and 59
    // is still "0h 0m". Hours are not carried into days. A missing time gives a dash, which keeps
    // it apart from a known zero.
    for (const auto& [seconds, text] : std::vector<Case> { { 3725, "1h 2m" }, { 59, "0h 0m" }, { 0, "0h 0m" },
             { 3660, "1h 1m" }, { 12 * 3600 + 5 * 60 + 59, "12h 5m" }, { std::nullopt, "—" } })
        EXPECT_EQ(playtime(seconds), text) << seconds.value_or(-1);
}

TEST(LobbyTexts, TilesShowDashesForMissingStatisticsAndARatingOnlyWithABattleRecord)
{
    auto bare = textsProfile();
    // The three statistics keep their places with a dash when unknown, whereas the rating has no
    // placeholder: its entry exists only with a battle record.
    EXPECT_EQ(tileStats(bare), (std::vector<Stat> { { "Badges", "—" }, { "Party", "—" }, { "Time", "—" } }));

    auto played = textsProfile();
    played.stats.badges = 3;
    played.stats.partyCount = 6;
    played.stats.playtimeSeconds = 3725;
    played.battle = prylservices::ServiceBattleRecord { .rating = 980, .wins = 12, .losses = 4 };
    EXPECT_EQ(tileStats(played),
        (std::vector<Stat> {
            { "Badges", "3" }, { "Party", "6" }, { "Time", "1h 2m" }, { "Rating", "980" } }));
}

TEST(LobbyTexts, TileStatusFollowsTheFirstMatchingCase)
{
    using State = ServiceGameProfile::State;
    struct Case {
        State state;
        bool runEnded;
        Stat status;
    };
    // An ended run wins over the state: travelPending gives "Journey needs recovery" while the run
    // goes on and "Finished run" once it has ended.
    for (const auto& [state, runEnded, status] : std::vector<Case> {
             { State::travelPending, false, { "checkmark.circle", "Journey needs recovery" } },
             { State::initialized, false, { "checkmark.circle", "Saved progress ready" } },
             { State::initializing, false, { "sparkle", "New adventure" } },
             { State::travelPending, true, { "flag.checkered", "Finished run" } },
             { State::initializing, true, { "flag.checkered", "Finished run" } },
         }) {
        auto profile = textsProfile();
        profile.state = state;
        // One column sets both flags. modeTag depends on the Nuzlocke flag, and tileStatus on the
        // ended one.
        profile.nuzlockeFlag = runEnded;
        profile.runEndedFlag = runEnded;
        EXPECT_EQ(tileStatus(profile), status) << status.second;
        EXPECT_EQ(modeTag(profile), runEnded ? "IRON MAN NUZLOCKE" : "NORMAL");
    }
}

TEST(LobbyTexts, RunLinesCountDeathsAndNameTheEnd)
{
    struct Case {
        std::int64_t badges;
        std::int64_t deaths;
        bool ended;
        std::optional<std::string> reason;
        std::vector<std::string> lines;
    };
    // Only a count of exactly one takes the singular, so zero reads "0 badges" and "0 deaths". The
    // second line appears just for an ended run: underscores in its reason become spaces, and a
    // missing reason is put down to the server.
    for (const auto& [badges, deaths, ended, reason, lines] : std::vector<Case> {
             { 3, 1, false, std::nullopt, { "3 badges · 1 death · Run in progress" } },
             { 1, 0, false, std::nullopt, { "1 badge · 0 deaths · Run in progress" } },
             { 0, 0, false, std::nullopt, { "0 badges · 0 deaths · Run in progress" } },
             { 3, 2, true, "party_wipe_at_gym",
                 { "3 badges · 2 deaths · Finished run", "Run ended: party wipe at gym" } },
             { 3, 2, true, std::nullopt,
                 { "3 badges · 2 deaths · Finished run", "Run ended: Recorded by server" } },
         }) {
        auto profile = textsProfile();
        profile.nuzlockeFlag = true;
        profile.runCard = prylservices::ServiceNuzlockeRunCard {
            .badges = badges, .deaths = deaths, .ended = ended, .endReason = reason
        };
        EXPECT_EQ(runLines(profile), lines);
    }
    EXPECT_TRUE(runLines(textsProfile()).empty());
}

TEST(LobbyTexts, DetailsStatusPutsAnEndedRunBeforeTravel)
{
    using State = ServiceGameProfile::State;
    // One profile is changed step by step and keeps what earlier steps set. When the run ends at
    // the last step, the travel state and destination are still there, which is what proves that
    // the ended run comes first.
    auto profile = textsProfile();
    EXPECT_EQ(detailsStatus(profile), "Your adventure begins in " + profile.region.title() + ".");
    profile.state = State::initialized;
    EXPECT_EQ(detailsStatus(profile), "Join to continue this character’s saved adventure.");
    profile.state = State::travelPending;
    EXPECT_EQ(detailsStatus(profile), "Your journey to another region is saved and awaiting recovery.");
    // Once the destination is known, the text names it in place of "another region".
    profile.travel = ServiceGameProfile::Travel { .transfer = "t", .destination = ServiceGameRegion::hoenn };
    EXPECT_EQ(detailsStatus(profile),
        "Your journey to " + ServiceGameRegion(ServiceGameRegion::hoenn).title()
            + " is saved and awaiting recovery.");
    profile.runEndedFlag = true;
    EXPECT_EQ(detailsStatus(profile), "Your finished run and its results are preserved.");
}

TEST(LobbyTexts, ProgressRowsKeepTheirOrderAndFormats)
{
    // The comma in "₽123,456" comes from the locale's digit grouping.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto bare = textsProfile();
    // A capacity without a badge count still shows a plain dash, not a dash over 16.
    bare.stats.badgeCapacity = 16;
    EXPECT_EQ(progressRows(bare),
        (std::vector<Stat> { { "Play time", "—" }, { "Pokémon in party", "—" }, { "Badges", "—" },
            { "Pokédex caught", "—" }, { "Pokédex seen", "—" }, { "Money", "—" } }));

    auto played = textsProfile();
    // The members follow their declaration order, as designated initializers must, while the rows
    // put caught before seen. No capacity is given here, and the badges are then counted out of 8.
    played.stats = { .playtimeSeconds = 59,
        .partyCount = 2,
        .badges = 3,
        .money = 123456,
        .pokedexSeen = 40,
        .pokedexCaught = 12 };
    played.battle = prylservices::ServiceBattleRecord { .rating = 980, .wins = 12, .losses = 4, .draws = 2 };
    EXPECT_EQ(progressRows(played),
        (std::vector<Stat> { { "Play time", "0h 0m" }, { "Pokémon in party", "2" }, { "Badges", "3 / 8" },
            { "Pokédex caught", "12" }, { "Pokédex seen", "40" }, { "Money", "₽123,456" },
            { "Battle rating", "980 · 12–4–2" } }));
    // Draws are left out when there are none: "12–4" here, against "12–4–2" with two draws above.
    EXPECT_EQ(battleRecord({ .rating = 980, .wins = 12, .losses = 4 }), "980 · 12–4");
}

TEST(LobbyTexts, FerryLinesFollowTheQuote)
{
    // A zero fare has its own wording instead of a price of ₽0. The destination is a lower-case
    // region name, and the headline shows its title.
    ServiceFerryQuoteReview first {
        .destination = "johto", .firstVisit = true, .fare = 0, .bagTravels = false
    };
    EXPECT_EQ(ferryHeadline(first), "Travel to Johto");
    auto lines = ferryLines(first);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("This is your first visit."));
    EXPECT_EQ(lines[1], "Your bag stays in its current region for this trip.");
    EXPECT_TRUE(lines[2].starts_with("Key Items and HMs stay with their region."));
    EXPECT_EQ(lines[3], "This trip is free during testing.");

    ServiceFerryQuoteReview paid {
        .destination = "hoenn", .firstVisit = false, .fare = 1200, .bagTravels = true
    };
    lines = ferryLines(paid);
    EXPECT_TRUE(lines[0].starts_with("You will resume your saved story"));
    EXPECT_TRUE(lines[1].starts_with("Ordinary items, Poké Balls"));
    // The fare is written without digit grouping, unlike the money in the progress rows, so it
    // does not depend on the locale.
    EXPECT_EQ(lines[3], "Travel fare: ₽1200");
}

TEST(LobbyTexts, RegionRowsAndPreparedGamesButton)
{
    EXPECT_EQ(regionChoice(ServiceGameRegion::kanto, true),
        ServiceGameRegion(ServiceGameRegion::kanto).title() + " · "
            + ServiceGameRegion(ServiceGameRegion::kanto).gameTitle());
    EXPECT_TRUE(regionChoice(ServiceGameRegion::kanto, false).ends_with(" — Import required"));
    // With no game to prepare the title is empty, not a sentence with a gap in it.
    EXPECT_EQ(prepareGamesTitle({}), "");
    EXPECT_EQ(prepareGamesTitle({ "Radical Red" }), "Create Radical Red from Imported Games");
    // Joining several names follows the locale: US English gives "A and B" for two and puts a
    // comma before "and" for three.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(prepareGamesTitle({ "A", "B" }), "Create A and B from Imported Games");
    EXPECT_EQ(prepareGamesTitle({ "A", "B", "C" }), "Create A, B, and C from Imported Games");
}

} // namespace
} // namespace quorhost::testing
