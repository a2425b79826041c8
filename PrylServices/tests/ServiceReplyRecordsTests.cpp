/*
 * Builds JSON replies that pass their checks, edits them, and compares whether fromJson followed
 * by validate accepts the result with the flag in each row. The community, friends and
 * conversation tables go through expectCases, which edits copies of one valid sample. The rankings
 * table has its own loop, because each of its pages is judged against the request that it answers.
 * The last checks in the rankings and conversation parts call isValid, record and validText
 * directly, without a document.
 */
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceBattleRankings.hpp"
#include "PrylServices/ServiceCommunitySnapshot.hpp"
#include "PrylServices/ServiceFriendsSnapshot.hpp"

#include "ProfileSamples.hpp"

#include <gtest/gtest.h>

#include <functional>

// The checks of the community, rankings, friends and conversation replies, rule by rule, on documents that
// differ from a valid one in one place.
namespace prylservices {
namespace {

using samples::Json;
using Change = std::function<void(Json&)>;

struct RecordCase {
    const char* name;
    // Edits its own copy of the valid sample in place, so rows can stand in any order.
    Change change;
    bool accepted;
};

// Decodes and validates; a reply that cannot be decoded counts as refused like one that fails its check.
template <typename Check> bool acceptedReply(const Json& document, Check check)
{
    // Just the two exception types below count as a refusal. Any other exception leaves this
    // function and fails the test, so a crash in decoding cannot pass for a refused reply.
    try {
        check(document);
        return true;
    } catch (const prylnetwork::ServiceProfileError& error) {
        // A validation error of another kind fails the test here, even in a row that expects a
        // refusal.
        EXPECT_EQ(error.kind(), prylnetwork::ServiceProfileError::Case::invalidResponse);
        return false;
    } catch (const WireDecodeError&) {
        return false;
    }
}

template <typename Check>
void expectCases(const Json& valid, const std::vector<RecordCase>& cases, Check check)
{
    // The untouched sample must pass first. If it were refused, every row expecting a refusal
    // would succeed for the wrong reason.
    EXPECT_TRUE(acceptedReply(valid, check)) << "the valid sample";
    for (const auto& entry : cases) {
        // A fresh copy for each row keeps one edit from reaching the next.
        auto document = valid;
        entry.change(document);
        EXPECT_EQ(acceptedReply(document, check), entry.accepted) << entry.name;
    }
}

Json onlinePlayer(const std::string& username, const char* region, bool nuzlocke)
{
    return Json { { "username", username }, { "region", region }, { "nuzlocke", nuzlocke } };
}

// The total is derived, so a region agrees with itself whatever counts a row passes, and a refusal
// has to come from another rule.
Json regionCounts(const char* region, std::int64_t normal, std::int64_t nuzlocke)
{
    return Json { { "region", region }, { "total", normal + nuzlocke }, { "normal", normal },
        { "nuzlocke", nuzlocke } };
}

// The numbers depend on each other: 3 online are 2 normal and 1 nuzlocke, the regions add up to
// the same (kanto 1 and 1, johto 1 and 0, hoenn none), and the three listed players match their
// regions one by one, which is what "complete" claims. A row that changes one number must move the
// others along, or it breaks more than one rule.
Json community()
{
    return Json { { "state", "community" }, { "generated_at", 10 },
        { "world_activity", samples::worldActivity() },
        { "online",
            { { "available", true }, { "total", 3 }, { "normal", 2 }, { "nuzlocke", 1 }, { "limit", 100 },
                { "complete", true },
                { "players",
                    { onlinePlayer("misty", "kanto", false), onlinePlayer("brock", "kanto", true),
                        onlinePlayer("erika", "johto", false) } },
                { "regions",
                    { regionCounts("kanto", 1, 1), regionCounts("johto", 1, 0),
                        regionCounts("hoenn", 0, 0) } } } } };
}

// Keeps the three overall counts in agreement but leaves the regions, the player list and
// "complete" to the caller.
void setOnlineTotals(Json& document, std::int64_t normal, std::int64_t nuzlocke)
{
    document["online"]["total"] = normal + nuzlocke;
    document["online"]["normal"] = normal;
    document["online"]["nuzlocke"] = nuzlocke;
}

TEST(ServiceReplyRecordsTests, CommunityRefusals)
{
    // The accepted form when nobody can be counted: a null total, no normal or nuzlocke key, no
    // players, and regions that carry just their names. Later rows apply it first and then spoil
    // one point.
    auto unavailable = [](Json& d) {
        d["online"] = { { "available", false }, { "total", nullptr }, { "limit", 100 }, { "complete", false },
            { "players", Json::array() },
            { "regions",
                { { { "region", "kanto" } }, { { "region", "johto" } }, { { "region", "hoenn" } } } } };
    };
    // A list cut off at its limit: 100 of 150 players are named, so "complete" has to be false,
    // while the region counts still add up to 150.
    auto hundredOfOneFifty = [](Json& d) {
        d["online"]["players"] = Json::array();
        for (int index = 0; index < 100; ++index)
            d["online"]["players"].push_back(onlinePlayer("player" + std::to_string(index), "kanto", false));
        setOnlineTotals(d, 150, 0);
        d["online"]["complete"] = false;
        d["online"]["regions"]
            = { regionCounts("kanto", 150, 0), regionCounts("johto", 0, 0), regionCounts("hoenn", 0, 0) };
    };
    // Taken together, the region rows ask for kanto, johto and hoenn once each and allow a known
    // further region beside them. User names must differ by more than case, and lengths of 2 and
    // 25 are both refused.
    std::vector<RecordCase> cases {
        { "unavailable", unavailable, true },
        { "unavailable with total 0",
            [&](Json& d) {
                // This replaces the whole "online" object, so it has to run before the edit; in
                // the other order the edit would be lost.
                unavailable(d);
                d["online"]["total"] = 0;
            },
            false },
        { "unavailable with a player",
            [&](Json& d) {
                unavailable(d);
                d["online"]["players"] = { onlinePlayer("misty", "kanto", false) };
            },
            false },
        { "unavailable and complete",
            [&](Json& d) {
                unavailable(d);
                d["online"]["complete"] = true;
            },
            false },
        { "unavailable region with a count",
            [&](Json& d) {
                unavailable(d);
                // Even a count of 0 is refused here, since the presence of the key is what
                // matters.
                d["online"]["regions"][0]["normal"] = 0;
            },
            false },
        { "other state", [](Json& d) { d["state"] = "Community"; }, false },
        { "generated at 0", [](Json& d) { d["generated_at"] = 0; }, false },
        { "invalid world activity", [](Json& d) { d["world_activity"]["generated_at"] = 0; }, false },
        { "limit 50", [](Json& d) { d["online"]["limit"] = 50; }, false },
        { "no hoenn", [](Json& d) { d["online"]["regions"].erase(2); }, false },
        { "kanto twice", [](Json& d) { d["online"]["regions"][2] = regionCounts("kanto", 0, 0); }, false },
        { "with a hack region",
            [](Json& d) { d["online"]["regions"].push_back(regionCounts("kanto-radical", 0, 0)); }, true },
        { "unknown region", [](Json& d) { d["online"]["regions"][2]["region"] = "sinnoh"; }, false },
        { "names differing in case", [](Json& d) { d["online"]["players"][1]["username"] = "Misty"; },
            false },
        { "names differing otherwise", [](Json& d) { d["online"]["players"][1]["username"] = "misty2"; },
            true },
        { "name of 2", [](Json& d) { d["online"]["players"][0]["username"] = "ab"; }, false },
        { "name of 25", [](Json& d) { d["online"]["players"][0]["username"] = std::string(25, 'a'); },
            false },
        { "name starting with -", [](Json& d) { d["online"]["players"][0]["username"] = "-misty"; }, false },
        { "name with a space", [](Json& d) { d["online"]["players"][0]["username"] = "mi sty"; }, false },
        { "all listed but not complete", [](Json& d) { d["online"]["complete"] = false; }, false },
        { "total missing", [](Json& d) { d["online"].erase("total"); }, false },
        { "normal and nuzlocke beyond total", [](Json& d) { d["online"]["nuzlocke"] = 2; }, false },
        { "regions do not add up", [](Json& d) { d["online"]["regions"][2] = regionCounts("hoenn", 1, 0); },
            false },
        { "fewer online than listed",
            [](Json& d) {
                // The totals drop to 2 and the regions follow (kanto 1 and 1, johto 0), so the
                // sums still agree. What remains wrong is the list, which still names three
                // players, one of them in johto.
                setOnlineTotals(d, 1, 1);
                d["online"]["regions"][1] = regionCounts("johto", 0, 0);
            },
            false },
        { "listed nuzlocke beyond the region's",
            [](Json& d) { d["online"]["players"][0]["nuzlocke"] = true; }, false },
        { "complete but a region count differs",
            [](Json& d) {
                // Four are online and the regions add up to four, but the list names three and
                // nobody from hoenn. With "complete" still true, the list has to account for each
                // region's count.
                setOnlineTotals(d, 3, 1);
                d["online"]["regions"][2] = regionCounts("hoenn", 1, 0);
            },
            false },
        { "150 online, 100 listed", hundredOfOneFifty, true },
        { "101 listed",
            [&](Json& d) {
                hundredOfOneFifty(d);
                // One name more than the limit of 100, yet still below the 150 counted in kanto,
                // so the size of the list is the rule that refuses it.
                d["online"]["players"].push_back(onlinePlayer("extra", "kanto", false));
            },
            false },
        { "a listed player whose region has no entry",
            [](Json& d) {
                // The player's region has no entry in "regions". The rest is kept valid: 4 and 1
                // online make 5, the regions give 2, 1 and 2, and four of the five are listed, so
                // "complete" is false.
                d["online"]["players"].push_back(onlinePlayer("sabrina", "johto-redux", false));
                setOnlineTotals(d, 4, 1);
                d["online"]["regions"][2] = regionCounts("hoenn", 2, 0);
                d["online"]["complete"] = false;
            },
            true },
        { "count of 2^31",
            [](Json& d) {
                // The total is 2147483647 + 1, which is 2^31. The regions agree with it (kanto
                // 2147483647, johto 1), so no sum is wrong and the refusal comes from the size
                // alone.
                setOnlineTotals(d, 2147483647, 1);
                d["online"]["regions"][0] = regionCounts("kanto", 2147483646, 1);
                d["online"]["complete"] = false;
            },
            false },
        { "count of 2^31 - 1",
            [](Json& d) {
                // One player fewer gives exactly 2^31 - 1, the largest count accepted.
                setOnlineTotals(d, 2147483646, 1);
                d["online"]["regions"][0] = regionCounts("kanto", 2147483645, 1);
                d["online"]["complete"] = false;
            },
            true },
    };
    expectCases(community(), cases,
        [](const Json& document) { ServiceCommunitySnapshot::fromJson(document).validate(); });
}

// One loss, no draws and wins + 1 rated battles make the record add up for any number of wins. A
// row that changes "wins" afterwards has to adjust "losses" or "rated" too.
Json rankingRow(std::int64_t rank, const std::string& id, std::int64_t rating, std::int64_t wins,
    const char* region = "kanto")
{
    return Json { { "rank", rank }, { "profile", id }, { "username", "trainer_" + id }, { "region", region },
        { "rating", rating }, { "wins", wins }, { "losses", 1 }, { "draws", 0 }, { "rated", wins + 1 },
        { "delta", 4 } };
}

// Ranks start at offset + 1 and ratings fall by one per row, so the order is valid: offset 40 with
// 10 rows gives p40 to p49 on ranks 41 to 50, rated 2000 down to 1991. "next" is left out, which
// suits a last page; a page with more to follow has to add it.
Json rankingsPage(std::int64_t offset, std::int64_t limit, std::int64_t rows, std::int64_t total)
{
    Json players = Json::array();
    for (std::int64_t index = 0; index < rows; ++index)
        players.push_back(
            rankingRow(offset + index + 1, "p" + std::to_string(offset + index), 2000 - index, 5));
    return Json { { "players", players }, { "total", total }, { "generated_at", 1 }, { "region", "all" },
        { "v", 1 }, { "state", "battle_rankings" }, { "league", "standard" }, { "limit", limit },
        { "offset", offset } };
}

// Losses are derived, so with no draws the record adds up: 5 wins out of 6 rated leave 1 loss, the
// same as in a row built by rankingRow with 5 wins.
Json recordJson(std::int64_t rating, std::int64_t wins, std::int64_t rated, std::int64_t delta)
{
    return Json { { "rating", rating }, { "wins", wins }, { "losses", rated - wins }, { "draws", 0 },
        { "rated", rated }, { "delta", delta } };
}

// Pairs a reply with the request it answers: region, limit, offset and profile are passed to
// validate, while the page carries its own copies of the first three. A row can thus hold a page
// that is valid in itself but answers another request.
struct PageCase {
    const char* name;
    Json page;
    // No value asks for the board of all regions, which the reply has to label "all".
    std::optional<ServiceGameRegion> region;
    std::int64_t limit;
    std::int64_t offset;
    std::optional<std::string> profile;
    bool accepted;
};

// Takes the page by value and returns the edited copy, so edits can be written inside the table.
// The template parameter hides the std::function alias of the same name.
template <typename Change> Json changedPage(Json page, Change change)
{
    change(page);
    return page;
}

TEST(ServiceReplyRecordsTests, RankingsRefusals)
{
    // The rows are already from kanto by default, so relabelling the page is enough to make a
    // valid regional board.
    auto kantoPage = changedPage(rankingsPage(0, 50, 2, 2), [](Json& d) { d["region"] = "kanto"; });
    // Repeats the second row of the page: p1 on rank 2 with 2000 - 1 = 1999 points and 5 wins.
    // "me_record" holds the same figures, and the pair is accepted just when p1 is the requested
    // profile.
    auto withMe = changedPage(rankingsPage(0, 50, 2, 2), [](Json& d) {
        d["me"] = rankingRow(2, "p1", 1999, 5);
        d["me_record"] = recordJson(1999, 5, 6, 4);
    });
    // Sets one field of one row in a copy, so calls can be nested to change several fields and
    // kantoPage stays as it is.
    auto row = [](Json page, std::size_t index, const char* key, Json value) {
        page["players"][index][key] = value;
        return page;
    };
    // "next" is offset + limit and appears just when rows remain. From offset 0 with limit 50 and
    // a total of 120 it must be 50, while 10 rows from offset 40 reach the total of 50 and must
    // have none. Ratings from 100 to 10000 are valid, and a delta of 65 either way is refused. A
    // character without rated battles may come as "me_record" without "me", but not as a row of
    // the board.
    const PageCase cases[] = {
        { "last page", rankingsPage(40, 50, 10, 50), std::nullopt, 50, 40, std::nullopt, true },
        { "last page with next 90",
            changedPage(rankingsPage(40, 50, 10, 50), [](Json& d) { d["next"] = 90; }), std::nullopt, 50, 40,
            std::nullopt, false },
        { "empty board", rankingsPage(0, 50, 0, 0), std::nullopt, 50, 0, std::nullopt, true },
        { "full page, next 50", changedPage(rankingsPage(0, 50, 50, 120), [](Json& d) { d["next"] = 50; }),
            std::nullopt, 50, 0, std::nullopt, true },
        { "full page, next 49", changedPage(rankingsPage(0, 50, 50, 120), [](Json& d) { d["next"] = 49; }),
            std::nullopt, 50, 0, std::nullopt, false },
        { "full page without next", rankingsPage(0, 50, 50, 120), std::nullopt, 50, 0, std::nullopt, false },
        { "short page with next", changedPage(rankingsPage(0, 50, 20, 20), [](Json& d) { d["next"] = 50; }),
            std::nullopt, 50, 0, std::nullopt, false },
        { "all when kanto asked", rankingsPage(0, 50, 2, 2), ServiceGameRegion::kanto, 50, 0, std::nullopt,
            false },
        { "kanto when kanto asked", kantoPage, ServiceGameRegion::kanto, 50, 0, std::nullopt, true },
        { "kanto when all asked", kantoPage, std::nullopt, 50, 0, std::nullopt, false },
        { "a johto row on the kanto board", row(kantoPage, 1, "region", "johto"), ServiceGameRegion::kanto,
            50, 0, std::nullopt, false },
        { "other limit", rankingsPage(0, 50, 2, 2), std::nullopt, 20, 0, std::nullopt, false },
        { "more rows than the limit", rankingsPage(0, 1, 2, 2), std::nullopt, 1, 0, std::nullopt, false },
        { "same profile twice", row(rankingsPage(0, 50, 2, 2), 1, "profile", "p0"), std::nullopt, 50, 0,
            std::nullopt, false },
        { "ranks 1, 2, 4", row(rankingsPage(0, 50, 3, 3), 2, "rank", 4), std::nullopt, 50, 0, std::nullopt,
            false },
        { "offset 50 starting at 51", rankingsPage(50, 50, 2, 52), std::nullopt, 50, 50, std::nullopt, true },
        { "offset 50 starting at 1",
            changedPage(rankingsPage(50, 50, 2, 52),
                [](Json& d) {
                    // The ranks still follow one another, so the refusal shows that the first rank
                    // is tied to the offset: 50 requires 51.
                    d["players"][0]["rank"] = 1;
                    d["players"][1]["rank"] = 2;
                }),
            std::nullopt, 50, 50, std::nullopt, false },
        { "equal ratings, wins 7 then 9",
            changedPage(rankingsPage(0, 50, 2, 2),
                [](Json& d) {
                    // With equal ratings more wins come first, so 7 before 9 is refused. The next
                    // two rows show the reverse order passing, and a full tie as well.
                    d["players"][0] = rankingRow(1, "a", 1200, 7);
                    d["players"][1] = rankingRow(2, "b", 1200, 9);
                }),
            std::nullopt, 50, 0, std::nullopt, false },
        { "equal ratings, wins 9 then 7",
            changedPage(rankingsPage(0, 50, 2, 2),
                [](Json& d) {
                    d["players"][0] = rankingRow(1, "a", 1200, 9);
                    d["players"][1] = rankingRow(2, "b", 1200, 7);
                }),
            std::nullopt, 50, 0, std::nullopt, true },
        { "equal ratings, equal wins",
            changedPage(rankingsPage(0, 50, 2, 2),
                [](Json& d) {
                    d["players"][0] = rankingRow(1, "a", 1200, 7);
                    d["players"][1] = rankingRow(2, "b", 1200, 7);
                }),
            std::nullopt, 50, 0, std::nullopt, true },
        { "ratings rising", row(row(rankingsPage(0, 50, 2, 2), 0, "rating", 1100), 1, "rating", 1200),
            std::nullopt, 50, 0, std::nullopt, false },
        { "row without a rated battle",
            row(row(row(rankingsPage(0, 50, 1, 1), 0, "wins", 0), 0, "losses", 0), 0, "rated", 0),
            std::nullopt, 50, 0, std::nullopt, false },
        { "rating 100", row(rankingsPage(0, 50, 1, 1), 0, "rating", 100), std::nullopt, 50, 0, std::nullopt,
            true },
        { "rating 10000", row(rankingsPage(0, 50, 1, 1), 0, "rating", 10000), std::nullopt, 50, 0,
            std::nullopt, true },
        { "rating 99", row(rankingsPage(0, 50, 1, 1), 0, "rating", 99), std::nullopt, 50, 0, std::nullopt,
            false },
        { "rating 10001", row(rankingsPage(0, 50, 1, 1), 0, "rating", 10001), std::nullopt, 50, 0,
            std::nullopt, false },
        { "delta -64", row(rankingsPage(0, 50, 1, 1), 0, "delta", -64), std::nullopt, 50, 0, std::nullopt,
            true },
        { "delta 65", row(rankingsPage(0, 50, 1, 1), 0, "delta", 65), std::nullopt, 50, 0, std::nullopt,
            false },
        { "delta -65", row(rankingsPage(0, 50, 1, 1), 0, "delta", -65), std::nullopt, 50, 0, std::nullopt,
            false },
        { "user name of 2", row(rankingsPage(0, 50, 1, 1), 0, "username", "ab"), std::nullopt, 50, 0,
            std::nullopt, false },
        { "unknown row region", row(rankingsPage(0, 50, 1, 1), 0, "region", "sinnoh"), std::nullopt, 50, 0,
            std::nullopt, false },
        { "me with its record", withMe, std::nullopt, 50, 0, "p1", true },
        { "me without a requested profile", withMe, std::nullopt, 50, 0, std::nullopt, false },
        { "me of another character", withMe, std::nullopt, 50, 0, "p0", false },
        { "me without me_record", changedPage(withMe, [](Json& d) { d.erase("me_record"); }), std::nullopt,
            50, 0, "p1", false },
        { "me_record differing in delta", changedPage(withMe, [](Json& d) { d["me_record"]["delta"] = 3; }),
            std::nullopt, 50, 0, "p1", false },
        { "me_record unrated without me",
            changedPage(
                rankingsPage(0, 50, 2, 2), [](Json& d) { d["me_record"] = recordJson(1000, 0, 0, 0); }),
            std::nullopt, 50, 0, "p9", true },
        { "me_record unrated with delta 3",
            changedPage(
                rankingsPage(0, 50, 2, 2), [](Json& d) { d["me_record"] = recordJson(1000, 0, 0, 3); }),
            std::nullopt, 50, 0, "p9", false },
        { "v 2", changedPage(rankingsPage(0, 50, 2, 2), [](Json& d) { d["v"] = 2; }), std::nullopt, 50, 0,
            std::nullopt, false },
        { "league ranked", changedPage(rankingsPage(0, 50, 2, 2), [](Json& d) { d["league"] = "ranked"; }),
            std::nullopt, 50, 0, std::nullopt, false },
        { "other state", changedPage(rankingsPage(0, 50, 2, 2), [](Json& d) { d["state"] = "rankings"; }),
            std::nullopt, 50, 0, std::nullopt, false },
    };
    for (const auto& entry : cases) {
        // Built anew for each row, because validate needs that row's request. It refers to the
        // loop's entry and is used up within the same pass.
        auto check = [&](const Json& document) {
            ServiceBattleRankings::fromJson(document).validate(
                entry.region, entry.limit, entry.offset, entry.profile);
        };
        EXPECT_EQ(acceptedReply(entry.page, check), entry.accepted) << entry.name;
    }
}

// The values are given by position: rating, wins, losses, draws, rated, delta. The text shows
// draws just when there are some, and its separator is an en dash, not a hyphen.
TEST(ServiceReplyRecordsTests, BattleRecordText)
{
    EXPECT_EQ((ServiceBattleRecord { 1200, 12, 3, 0, 15, 1 }).record(), "12\u20133");
    EXPECT_EQ((ServiceBattleRecord { 1200, 12, 3, 1, 16, 1 }).record(), "12\u20133\u20131");
    EXPECT_EQ((ServiceBattleRecord { 1000, 0, 0, 0, 0, 0 }).record(), "0\u20130");
    EXPECT_FALSE((ServiceBattleRecord { 1000, 1, 1, 0, 3, 0 }).isValid()) << "rated is not the sum";
    // The sum holds here, -1 + 1 + 0 = 0, so the negative count itself is what makes the record
    // invalid.
    EXPECT_FALSE((ServiceBattleRecord { 1000, -1, 1, 0, 0, 0 }).isValid());
    // An addition that wrapped around would give exactly INT64_MIN, the rated count passed here,
    // and the record would look right. Signed overflow is also undefined in C++, so the sum has to
    // be checked without overflowing.
    EXPECT_FALSE((ServiceBattleRecord { 1000, INT64_MAX, 1, 0, INT64_MIN, 0 }).isValid())
        << "the sum overflows";
}

Json person(const std::string& player, const std::string& username)
{
    return Json { { "player", player }, { "username", username }, { "region", "kanto" },
        { "online", false } };
}

Json friendsOf(const std::string& profile)
{
    return Json { { "state", "friends" }, { "profile", profile }, { "limit", 100 },
        { "friends", { person("pal-1", "misty") } }, { "incoming", { person("pal-2", "brock") } },
        { "outgoing", Json::array() } };
}

// Replaces all three lists with people who are valid and distinct, so that their number is the one
// thing under test.
void fillPeople(Json& d, int friends, int incoming, int outgoing)
{
    // Runs on across the lists instead of starting again at 0: 60, 30 and 11 people become p0 to
    // p100 with no id repeated. Repeated ids would be refused for another reason.
    int next = 0;
    for (auto [key, count] :
        { std::pair { "friends", friends }, { "incoming", incoming }, { "outgoing", outgoing } }) {
        d[key] = Json::array();
        for (int index = 0; index < count; ++index, ++next)
            d[key].push_back(person("p" + std::to_string(next), "name" + std::to_string(next)));
    }
}

TEST(ServiceReplyRecordsTests, FriendsRefusals)
{
    // The limit of 100 covers the three lists together: 60 + 30 + 10 passes and 60 + 30 + 11 does
    // not. A player may appear once across all of them, judged by id, since the same id under
    // another name is refused. The profile's owner may not be listed, and the profile is compared
    // with case.
    std::vector<RecordCase> cases {
        { "empty lists",
            [](Json& d) {
                // The sample has nobody in "outgoing", so emptying these two leaves all three
                // lists empty.
                d["friends"] = Json::array();
                d["incoming"] = Json::array();
            },
            true },
        { "limit 50", [](Json& d) { d["limit"] = 50; }, false },
        { "101 people", [](Json& d) { fillPeople(d, 60, 30, 11); }, false },
        { "100 people", [](Json& d) { fillPeople(d, 60, 30, 10); }, true },
        { "friend and outgoing", [](Json& d) { d["outgoing"] = { person("pal-1", "misty") }; }, false },
        { "listed twice in one list", [](Json& d) { d["friends"].push_back(person("pal-1", "other")); },
            false },
        { "own friend", [](Json& d) { d["friends"].push_back(person("me-1", "ashk")); }, false },
        { "profile differing in case", [](Json& d) { d["profile"] = "Me-1"; }, false },
        { "name of 2", [](Json& d) { d["friends"][0]["username"] = "ab"; }, false },
        { "name starting with .", [](Json& d) { d["friends"][0]["username"] = ".misty"; }, false },
        { "player id of 65", [](Json& d) { d["friends"][0]["player"] = std::string(65, 'p'); }, false },
        { "player id of 64", [](Json& d) { d["friends"][0]["player"] = std::string(64, 'p'); }, true },
        { "other state", [](Json& d) { d["state"] = "friend"; }, false },
        { "online missing", [](Json& d) { d["friends"][0].erase("online"); }, false },
    };
    expectCases(friendsOf("me-1"), cases,
        [](const Json& document) { ServiceFriendsSnapshot::fromJson(document).validate("me-1"); });
}

Json message(
    const std::string& id, const std::string& player, std::optional<std::string> nonce = std::nullopt)
{
    Json value { { "id", id }, { "player", player }, { "name", "misty" }, { "text", "hello" },
        { "sent_at", 5 } };
    // Without a nonce the key is left out altogether, not set to null.
    if (nonce)
        value["nonce"] = *nonce;
    return value;
}

// Shows both accepted forms of an own message, m1 with a nonce and m3 without, around one from the
// friend, which has none.
Json conversation()
{
    return Json { { "state", "direct_messages" }, { "profile", "me-1" }, { "friend", "pal-1" },
        { "limit", 50 },
        { "messages", { message("m1", "me-1", "n1"), message("m2", "pal-1"), message("m3", "me-1") } } };
}

// All messages come from the friend, without a nonce and with distinct ids, so the count alone
// decides: 50 pass and 51 do not.
void fillMessages(Json& d, int count)
{
    d["messages"] = Json::array();
    for (int index = 0; index < count; ++index)
        d["messages"].push_back(message("m" + std::to_string(index), "pal-1"));
}

TEST(ServiceReplyRecordsTests, ConversationRefusals)
{
    // The nonce rows differ in what they test. "n9" is refused for standing on the friend's
    // message, while "n 1" stands on an own message, where a nonce is allowed, and is refused for
    // its form.
    std::vector<RecordCase> cases {
        { "50 messages", [](Json& d) { fillMessages(d, 50); }, true },
        { "51 messages", [](Json& d) { fillMessages(d, 51); }, false },
        { "limit 100", [](Json& d) { d["limit"] = 100; }, false },
        { "from a third", [](Json& d) { d["messages"][1]["player"] = "other-1"; }, false },
        { "friend's nonce", [](Json& d) { d["messages"][1]["nonce"] = "n9"; }, false },
        { "same id twice", [](Json& d) { d["messages"][2]["id"] = "m1"; }, false },
        { "sent at 0", [](Json& d) { d["messages"][0]["sent_at"] = 0; }, false },
        { "bad nonce", [](Json& d) { d["messages"][0]["nonce"] = "n 1"; }, false },
        { "bad name", [](Json& d) { d["messages"][0]["name"] = "-misty"; }, false },
        { "bad id", [](Json& d) { d["messages"][0]["id"] = ""; }, false },
        { "other friend", [](Json& d) { d["friend"] = "pal-2"; }, false },
    };
    auto check
        = [](const Json& document) { ServiceDirectMessages::fromJson(document).validate("me-1", "pal-1"); };
    expectCases(conversation(), cases, check);

    // The request below also names me-1 as the friend, so the reply matches what was asked and the
    // refusal has to come from a different rule.
    auto toSelf = conversation();
    toSelf["friend"] = "me-1";
    EXPECT_FALSE(acceptedReply(toSelf,
        [](const Json& document) { ServiceDirectMessages::fromJson(document).validate("me-1", "me-1"); }));
}

TEST(ServiceReplyRecordsTests, MessageTexts)
{
    // Blanks around a word are fine, but a text of nothing but blanks is not, and the wide space
    // U+3000 counts as blank. Line breaks, tabs, U+2028, the soft hyphen and the zero-width joiner
    // are refused, so an emoji with a skin tone passes while a family joined from two emoji does
    // not. The byte 0xFF never occurs in valid UTF-8.
    const std::pair<std::string, bool> texts[] = {
        { "   ", false },
        { "", false },
        { "a\nb", false },
        { "a\tb", false },
        { "  word  ", true },
        { std::string(280, 'a'), true },
        { std::string(281, 'a'), false },
        { "\U0001F44B\U0001F3FD", true },
        { "\U0001F469\u200D\U0001F467", false },
        { "line\u2028break", false },
        { "soft\u00ADhyphen", false },
        { "\u3000\u3000", false },
        { "\xff", false },
    };
    for (const auto& [text, valid] : texts)
        EXPECT_EQ(ServiceDirectMessages::validText(text), valid) << text;
    // A two-scalar emoji counts two: 139 of them and two letters make 280.
    std::string emoji;
    for (int index = 0; index < 139; ++index)
        emoji += "\U0001F44B\U0001F3FD";
    // The limit of 280 is on scalars, not on bytes: this text takes 139 * 8 + 2 = 1114 bytes in
    // UTF-8 and still passes.
    EXPECT_TRUE(ServiceDirectMessages::validText(emoji + "ab"));
    EXPECT_FALSE(ServiceDirectMessages::validText(emoji + "abc"));
}

} // namespace
} // namespace prylservices
