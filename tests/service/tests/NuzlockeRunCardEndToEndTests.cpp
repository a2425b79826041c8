/*
 * Drives the fake service as a player's app and as a game would, then checks what it says of two
 * nuzlocke runs on their cards and on the leaderboard. The fixture signs one account in, makes the
 * characters "red" and "blue" and opens a rules session for each. Tests then change a run through
 * its journal, its saves or the fake itself, and read the outcome back through the profile client.
 * Journal events carry a running sequence number per run, so a run's events must go through the
 * fixture's helper, which keeps that count.
 */
#include "FireRedProgressSave.hpp"
#include "ProfileClientFixture.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeJournalEvent.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace fakeservice {
namespace {

using namespace prylservices;
using prylfeatures::NuzlockeCause;
using prylfeatures::NuzlockeEvent;
using A = ServiceProfileAction;
using Json = nlohmann::json;

// Two nuzlocke runs of Classic Kanto, each with its rules session open.
class NuzlockeRunCardEndToEndTest : public ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        profiles = signedIn("ash_n");
        account = profiles->session()->account;
        for (const char* name : { "red", "blue" }) {
            const auto id = create(*profiles, name, ServiceGameRegion::kanto, true).id;
            ids[name] = id;
            // The session in the reply is what later events are bound to, so it has to be opened
            // before a run can record anything. It expects sequence 0, which matches the count a
            // new Run starts from.
            const Json opened = fake.devices().nuzlocke.rules().answer(id,
                { { "action", "open_session" }, { "expected_sequence", 0 },
                    { "operation", std::string(32, 'a') }, { "save_revision", 0 }, { "v", 1 } });
            runs[name] = Run { prylfeatures::NuzlockeBinding::make(id, opened.at("session"), 1) };
        }
    }

    // The run `name` records `event`.
    void record(const std::string& name, NuzlockeEvent event)
    {
        // An unknown name throws here, as the maps hold just the two names made in SetUp.
        Run& run = runs.at(name);
        // Counted up before use, so a run's first event has sequence 1, the next 2. The same
        // number goes into the operation and the event, which must agree.
        const auto sequence = ++run.sequence;
        const auto body = prylfeatures::NuzlockeJournalEvent::make(run.binding.operation(sequence), sequence,
            ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), 1, std::move(event))
                              .request(run.binding);
        fake.devices().nuzlocke.rules().answer(ids.at(name), Json::parse(body.begin(), body.end()));
    }
    // The run's `count`-th Pokémon dies.
    void dies(const std::string& name, std::uint32_t count)
    {
        // The count makes the Pokémon's identity: 1 gives 1001 and 3 gives 1003. Calls for one run
        // need different counts to stand for different Pokémon.
        record(name,
            { NuzlockeEvent::Death { { 1000 + count, 0xD4313039, false }, 25, NuzlockeCause::battle } });
    }
    // The service holds a save of the run `name` with the first `badges` badges.
    void saves(const std::string& name, int badges)
    {
        // The lowest bits of the flags are set, one for each badge: for 2 badges, (1 << 2) - 1 is
        // 3, binary 11. The flags have eight bits, so 8 badges give 255 and a larger number could
        // add none. The play time of 3:02:01 is repeated as a sum of seconds in the test that
        // expects it.
        testing::holdKantoSave(fake, account, ids.at(name),
            testing::fireRedProgressSave({ .partyCount = 2,
                .badgeFlags = static_cast<std::uint8_t>((1 << badges) - 1),
                .hours = 3,
                .minutes = 2,
                .seconds = 1 }));
    }

    ServiceNuzlockeRunCard cardOf(const std::string& name)
    {
        const auto profile
            = expect<ServiceProfileReply::Profile>(*profiles, A::Profile { ids.at(name) }).profile;
        EXPECT_TRUE(profile.runCard) << name;
        // A missing card has already failed the test above; the empty card lets the remaining
        // comparisons run instead of reading an empty optional.
        return profile.runCard.value_or(ServiceNuzlockeRunCard {});
    }

    struct Run {
        prylfeatures::NuzlockeBinding binding;
        // The sequence number of the last event recorded, 0 while there is none.
        std::int64_t sequence = 0;
    };
    std::shared_ptr<ServiceProfileClient> profiles;
    std::string account;
    // Both maps are keyed by username, which lets a leaderboard row be looked up by the name it
    // shows.
    std::map<std::string, std::string> ids;
    std::map<std::string, Run> runs;
};

// Builds an expected card of a Kanto run. No play time stands for a run without a save, and an
// ended run may still have no reason.
ServiceNuzlockeRunCard card(std::int64_t badges, std::int64_t deaths, std::optional<std::int64_t> playtime,
    bool ended = false, std::optional<std::string> reason = std::nullopt)
{
    return { badges, deaths, playtime, ended, std::move(reason), { ServiceGameRegion::kanto } };
}

// Each run's card follows what the service holds of it: the badges and play time of its newest save, its
// dead, whether it ended, and what ended it; the leaderboard ranks the runs by those cards, more badges
// first, then fewer deaths, and shows an ended run as ended.
TEST_F(NuzlockeRunCardEndToEndTest, EachRunsCardAndPlaceFollowItsSavesDeathsAndEnd)
{
    // 10800 + 120 + 1 = 10921 seconds, the play time written into each save the fixture makes.
    constexpr std::int64_t playtime = 3 * 3600 + 2 * 60 + 1;
    struct Step {
        const char* what;
        std::function<void()> change;
        ServiceNuzlockeRunCard red;
        ServiceNuzlockeRunCard blue;
        // The runs down the leaderboard, each with its rank; runs that tie by their names.
        std::vector<std::pair<std::string, std::int64_t>> ranked;
    };
    // The steps build on each other: what one changes stays for those after it, so each row states
    // the whole outcome so far and rows can't be reordered or dropped alone. Red's 3 deaths from
    // the second step, for example, are still on its card in the last.
    const Step steps[] = {
        { "no save and no death", [] {}, card(0, 0, std::nullopt), card(0, 0, std::nullopt),
            { { "blue", 1 }, { "red", 1 } } },
        { "three of red's Pokémon die",
            [&] {
                for (std::uint32_t count = 1; count <= 3; ++count)
                    dies("red", count);
            },
            card(0, 3, std::nullopt), card(0, 0, std::nullopt), { { "blue", 1 }, { "red", 2 } } },
        { "red saves with two badges", [&] { saves("red", 2); }, card(2, 3, playtime),
            card(0, 0, std::nullopt), { { "red", 1 }, { "blue", 2 } } },
        { "blue saves with two badges too", [&] { saves("blue", 2); }, card(2, 3, playtime),
            card(2, 0, playtime), { { "blue", 1 }, { "red", 2 } } },
        { "red's party faints from poison in the field",
            [&] { record("red", { NuzlockeEvent::Wipe { NuzlockeCause::poison } }); },
            card(2, 3, playtime, true, "party_fainted_from_poison"), card(2, 0, playtime),
            { { "blue", 1 }, { "red", 2 } } },
        { "blue's party is defeated in a battle, after a death",
            [&] {
                // The death is recorded while the run is still open. The wipe adds no death of its
                // own: blue ends with 1, and red stays at 3 after its wipe.
                dies("blue", 1);
                record("blue", { NuzlockeEvent::Wipe { NuzlockeCause::whiteout } });
            },
            card(2, 3, playtime, true, "party_fainted_from_poison"),
            card(2, 1, playtime, true, "party_defeated"), { { "blue", 1 }, { "red", 2 } } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(cardOf("red"), step.red);
        EXPECT_EQ(cardOf("blue"), step.blue);
        const auto board = expect<ServiceNuzlockeLeaderboard>(*profiles, A::NuzlockeLeaderboard { 10, 0 });
        std::vector<std::pair<std::string, std::int64_t>> ranked;
        for (const auto& player : board.players) {
            ranked.emplace_back(player.username, player.rank);
            // Each row's result must equal the card the profile request gives for the same run, so
            // the two views can't drift apart.
            EXPECT_EQ(player.result, cardOf(player.username)) << player.username;
        }
        // Runs that tie stand in no order of their own.
        std::ranges::stable_sort(
            ranked, {}, [](const auto& row) { return std::pair(row.second, row.first); });
        // Ranks are compared along with names. In the first step both runs have rank 1 and sort as
        // blue, red; once red has deaths and no badges, it has rank 2.
        EXPECT_EQ(ranked, step.ranked);
    }
}

// A run the service ended with no event of its rules has no reason on its card.
TEST_F(NuzlockeRunCardEndToEndTest, ARunEndedWithoutAWipeIsEndedForNoReasonGiven)
{
    dies("red", 1);
    fake.endRun(ids.at("red"), false);
    // The death stays on the card, and there is no play time because this run never had a save.
    EXPECT_EQ(cardOf("red"), card(0, 1, std::nullopt, true));
}

TEST_F(NuzlockeRunCardEndToEndTest, TheLeaderboardPagesThroughTheRunsAndRefusesAPageNoClientAsksFor)
{
    // One death puts red behind blue, so pages of one row have a fixed order.
    dies("red", 1);
    const auto first = expect<ServiceNuzlockeLeaderboard>(*profiles, A::NuzlockeLeaderboard { 1, 0 });
    ASSERT_EQ(first.players.size(), 1u);
    EXPECT_EQ(first.players[0].username, "blue");
    // The next value is the position to ask from: 1 after the first row, and none once the last
    // row is given.
    EXPECT_EQ(first.next, 1);
    const auto second = expect<ServiceNuzlockeLeaderboard>(*profiles, A::NuzlockeLeaderboard { 1, 1 });
    ASSERT_EQ(second.players.size(), 1u);
    EXPECT_EQ(second.players[0].username, "red");
    EXPECT_EQ(second.players[0].rank, 2);
    EXPECT_FALSE(second.next);

    // Posted as the profile client posts it; the page it asks for, or the refusal.
    const auto posted = [&](const Json& page) {
        // A body written by hand can carry values out of range or lack a field, as the last page
        // below lacks its limit.
        Json body = page;
        body.update(Json { { "action", "leaderboard" }, { "v", 1 } });
        const auto text = body.dump();
        const auto reply = postBody(fake.serverProfile(), "/v3/nuzlocke",
            std::vector<std::uint8_t>(text.begin(), text.end()), profiles->session()->token,
            { { "X-Quor-Regions", "replacement-v1" } });
        return reply ? Json::parse(reply->begin(), reply->end()) : Json();
    };
    // Asking from position 2 when there are two runs is past the end, yet it is a good request
    // with an empty answer. Limit 100 is accepted here and 101 refused below, just as 1 is
    // accepted above and 0 refused.
    EXPECT_EQ(posted({ { "limit", 100 }, { "after", 2 } }).at("players"), Json::array());
    for (const Json& page :
        { Json { { "limit", 10 }, { "after", -1 } }, Json { { "limit", 0 }, { "after", 0 } },
            Json { { "limit", 101 }, { "after", 0 } }, Json { { "after", 0 } } }) {
        SCOPED_TRACE(page.dump());
        EXPECT_EQ(posted(page), (Json { { "error", "bad_request" } }));
    }
}

} // namespace
} // namespace fakeservice
