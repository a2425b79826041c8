/*
 * Checks which service replies the decoder accepts for a given request, login and time. Small
 * builders make a valid reply for each request, a table changes one thing at a time and names the
 * expected failure, and one loop decodes each row and compares the outcome as text. Two further
 * tests look inside accepted replies: one at the values they carry, the other at characters that
 * are listed apart from the playable ones. The builders keep their numbers consistent with each
 * other, so a changed field breaks the rule its row is about.
 */
#include "PrylServices/ProfileWire.hpp"

#include "ProfileSamples.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceAccountError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace profilewiretest {
namespace {

using A = ServiceProfileAction;
using samples::Json;
using samples::now;
using samples::nowSeconds;

// Ids are compared exactly: the table asks for "Me-1" and the reply for "me-1" is refused.
const std::string me = "me-1";
const std::string pal = "pal-2";

// Ends 3600 seconds after the tests' clock, which is the latest a joined character's token may
// end.
ServiceLoginSession session()
{
    return ServiceLoginSession { "account-1", "ash_k", "bearer-token-0123456789", nowSeconds + 3600 };
}

Json person(const std::string& player, const std::string& username)
{
    return Json { { "player", player }, { "username", username }, { "region", "kanto" }, { "online", true } };
}

// One friend and nobody waiting. The rows built on this show that a player may appear in only one
// of the three lists, that the requester may not appear at all, and that the limit must be 100
// even when few people are listed.
Json friendsReply()
{
    return Json { { "state", "friends" }, { "profile", me }, { "limit", 100 },
        { "friends", Json::array({ person(pal, "misty") }) }, { "incoming", Json::array() },
        { "outgoing", Json::array() } };
}

// The nonce is left out entirely when none is given, not written as null.
Json message(
    const std::string& id, const std::string& player, std::optional<std::string> nonce = std::nullopt)
{
    Json value { { "id", id }, { "player", player }, { "name", "misty" }, { "text", "hello there" },
        { "sent_at", 5 } };
    if (nonce)
        value["nonce"] = *nonce;
    return value;
}

// The requester's own message carries a nonce and the friend's does not; a nonce on the friend's
// message is refused. Both were sent at 5, so equal times are allowed, while a time of 0 is not.
Json messagesReply()
{
    return Json { { "state", "direct_messages" }, { "profile", me }, { "friend", pal }, { "limit", 50 },
        { "messages", { message("m1", me, "n1"), message("m2", pal) } } };
}

// The counts agree at each level: 3 online is 2 normal and 1 nuzlocke, kanto has 1 and 1, johto 1
// and 0, hoenn none. A region with nobody in it must still be listed, since the row that erases
// hoenn is refused.
Json communityReply()
{
    auto region = [](const char* name, int normal, int nuzlocke) {
        return Json { { "region", name }, { "total", normal + nuzlocke }, { "normal", normal },
            { "nuzlocke", nuzlocke } };
    };
    // These players match the region counts below: misty and brock in kanto, erika in johto.
    // Change a player here and the counts must follow. Names must also differ by more than case,
    // as "MISTY" beside "misty" is refused.
    Json players
        = Json::array({ Json { { "username", "misty" }, { "region", "kanto" }, { "nuzlocke", false } },
            Json { { "username", "brock" }, { "region", "kanto" }, { "nuzlocke", true } },
            Json { { "username", "erika" }, { "region", "johto" }, { "nuzlocke", false } } });
    return Json { { "state", "community" }, { "generated_at", 10 },
        { "world_activity", samples::worldActivity() },
        { "online",
            { { "available", true }, { "total", 3 }, { "normal", 2 }, { "nuzlocke", 1 }, { "limit", 100 },
                { "complete", true }, { "players", players },
                { "regions", { region("kanto", 1, 1), region("johto", 1, 0), region("hoenn", 0, 0) } } } } };
}

// Each row has one loss and no draws, so the rated games are the wins plus one: 5 wins give 6
// rated.
Json rankingRow(std::int64_t rank, const std::string& id, std::int64_t rating, std::int64_t wins)
{
    return Json { { "rank", rank }, { "profile", id }, { "username", "trainer" + id }, { "region", "kanto" },
        { "rating", rating }, { "wins", wins }, { "losses", 1 }, { "draws", 0 }, { "rated", wins + 1 },
        { "delta", 4 } };
}

// Rating decides the order before wins: 1300 with 5 wins stands above 1200 with 9. At equal
// ratings more wins must come first, so the table's second row with 1300 and 9 wins is refused.
// Both of the 2 players are on this page, so there is no "next".
Json rankingsReply()
{
    return Json { { "players", { rankingRow(1, "p1", 1300, 5), rankingRow(2, "p2", 1200, 9) } },
        { "total", 2 }, { "generated_at", 1 }, { "region", "all" }, { "v", 1 },
        { "state", "battle_rankings" }, { "league", "standard" }, { "limit", 50 }, { "offset", 0 } };
}

Json leaderboardRow(std::int64_t rank, const std::string& id, std::int64_t badges, std::int64_t deaths)
{
    return Json { { "rank", rank }, { "profile", id }, { "username", "runner" + id }, { "badges", badges },
        { "deaths", deaths }, { "ended", false }, { "regions", { "kanto" } } };
}

// Fits a request for 10 rows from offset 20: two rows make the next offset 20 + 2 = 22, and 21 is
// refused. Both runners have 8 badges, so the one with 2 deaths stands above the one with 5.
Json leaderboardReply()
{
    return Json { { "players", { leaderboardRow(1, "r1", 8, 2), leaderboardRow(2, "r2", 8, 5) } },
        { "next", 22 }, { "ranking", "regional_badges_then_fewer_deaths" }, { "v", 1 },
        { "state", "nuzlocke_leaderboard" } };
}

// The service part copies player, name, game and region from the profile, so the two halves agree
// for whichever profile is passed. The region revision is a fixed 1 and matches only profiles that
// use 1, as the samples do. The token ends 600 seconds from now, within the session's 3600.
Json joinReply(const Json& profile = samples::gameProfile())
{
    return Json { { "state", "joined" }, { "profile", profile },
        { "service",
            { { "player", profile["profile"] }, { "name", profile["username"] }, { "account", "authority-1" },
                { "rom", profile["rom"] }, { "region", profile["region"] }, { "region_revision", 1 },
                { "token", "character-token-0123456789" }, { "expires_at", nowSeconds + 600 } } } };
}

// Takes a copy, so the caller's document keeps its own state.
Json withState(Json document, const char* state)
{
    document["state"] = state;
    return document;
}

// How a refused reply fails: the service error's case, or a reply that cannot even be read.
constexpr const char* unreadable = "unreadable";
// The failure a refused row expects unless it names another.
const char* invalid()
{
    return prylnetwork::ServiceProfileError::text(prylnetwork::ServiceProfileError::Case::invalidResponse);
}

// One row of the table. The fields are filled by position, so an ordinary row can stop after
// `accepted`, but a row that expects another failure must write out the login as well. Accepted
// rows ignore `failure`, because they must produce none.
struct ReplyCase {
    const char* name;
    ServiceProfileAction action;
    std::string body;
    bool accepted;
    // Replaced by nullopt in the rows that join or recover a character without being signed in.
    std::optional<ServiceLoginSession> login = session();
    std::string failure = invalid();
};

std::string text(const Json& document)
{
    return document.dump();
}

// The document is taken by value, so each change starts from an unspoiled sample and rows cannot
// affect one another.
template <typename Change> std::string changed(Json document, Change change)
{
    change(document);
    return document.dump();
}

// Builds the table afresh on each call. Most refused rows have an accepted neighbour that differs
// in a single detail, which shows that the detail caused the refusal. When adding a rule, add the
// row on each side of its limit, as the join rows do with an expiry of 3600 seconds, accepted, and
// 3601, refused.
std::vector<ReplyCase> cases()
{
    const std::string id = samples::characterID;
    // The reply to a sign-in is the session's own JSON with a state added, so it needs an expiry
    // later than now; one equal to now is refused as a rejected credential.
    auto sessionJson = withState(session().toJson(), "authenticated");
    // A nuzlocke run still going. Joining it needs the matching modes value in the request, and
    // recovering it is refused because the run has not ended.
    auto nuzlocke = samples::gameProfile();
    nuzlocke["nuzlocke"] = true;
    nuzlocke["seed_version"] = 1;
    nuzlocke["rules_version"] = 1;
    // An ended run, moved from the replacement region back to plain kanto. Region, game and run
    // card must change together or the profile would contradict itself. Recovery accepts it and an
    // ordinary join refuses it.
    auto recoverable = samples::endedNuzlockeProfile();
    recoverable["region"] = "kanto";
    recoverable["rom"] = samples::kantoROM;
    recoverable["run_card"]["regions"] = { "kanto" };
    // Strictness differs by request: a logout reply may carry extra keys, a deletion reply may
    // not, though blanks after its closing brace are fine. A trade policy may be null but not
    // missing. In the row with 180224 blanks the JSON itself is the accepted one, so only its size
    // sets it apart. Two characters with the same id spoil the whole list, even when one of them
    // has an unknown region and would otherwise be set aside.
    return {
        { "sign-in", A::Login { "ash", "twelve chars" }, text(sessionJson), true },
        { "sign-in expired", A::Login { "ash", "twelve chars" },
            changed(sessionJson, [](Json& d) { d["expires_at"] = nowSeconds; }), false, session(),
            prylnetwork::ServiceProfileError::text(
                prylnetwork::ServiceProfileError::Case::credentialRejected) },
        { "sign-in other state", A::Signup { "ash", "twelve chars", std::nullopt, std::nullopt },
            changed(sessionJson, [](Json& d) { d["state"] = "Authenticated"; }), false },
        { "friends", A::Friends { me }, text(friendsReply()), true },
        { "friends for another", A::FriendAccept { "Me-1", pal }, text(friendsReply()), false },
        { "friends limit 50", A::Friends { me }, changed(friendsReply(), [](Json& d) { d["limit"] = 50; }),
            false },
        { "friend listed twice", A::FriendRemove { me, pal },
            changed(friendsReply(), [](Json& d) { d["outgoing"] = Json::array({ person(pal, "misty") }); }),
            false },
        { "self as friend", A::Friends { me },
            changed(friendsReply(), [](Json& d) { d["incoming"] = Json::array({ person(me, "ashk") }); }),
            false },
        { "101 people", A::Friends { me },
            changed(friendsReply(),
                [](Json& d) {
                    d["friends"] = Json::array();
                    // Indexes 0 to 100 make 101 people, one over the limit of 100. Ids and names
                    // all differ, so the row does not fail for a duplicate instead.
                    for (int index = 0; index < 101; ++index)
                        d["friends"].push_back(
                            person("p" + std::to_string(index), "name" + std::to_string(index)));
                }),
            false },
        { "friend name of two", A::Friends { me },
            changed(friendsReply(), [](Json& d) { d["friends"][0]["username"] = "ab"; }), false },
        { "friend unknown region", A::Friends { me },
            changed(friendsReply(), [](Json& d) { d["friends"][0]["region"] = "sinnoh"; }), false, session(),
            unreadable },
        { "messages", A::DirectMessages { me, pal }, text(messagesReply()), true },
        { "message from a third", A::DirectMessage { me, pal, "hi", "n2" },
            changed(messagesReply(), [](Json& d) { d["messages"][1]["player"] = "stranger"; }), false },
        { "friend's nonce", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][1]["nonce"] = "n9"; }), false },
        { "duplicate message id", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][1]["id"] = "m1"; }), false },
        { "message at 0", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][0]["sent_at"] = 0; }), false },
        { "message with tab", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][0]["text"] = "a\tb"; }), false },
        { "message with joiner", A::DirectMessages { me, pal },
            changed(
                messagesReply(), [](Json& d) { d["messages"][0]["text"] = "\U0001F469\u200D\U0001F467"; }),
            false },
        { "message with soft hyphen", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][0]["text"] = "soft\u00ADhyphen"; }), false },
        { "message with spaces", A::DirectMessages { me, pal },
            changed(messagesReply(), [](Json& d) { d["messages"][0]["text"] = "  word  "; }), true },
        { "verification", A::RequestEmailVerification { "twelve chars", "a@b.c" },
            R"({"state":"verification_requested"})", true },
        { "reset wrong state", A::RequestPasswordReset { "ash", "a@b.c" },
            R"({"state":"verification_requested"})", false },
        { "policies", A::AcceptPolicies { "t", "p", ServiceBetaEligibility::adult },
            R"({"state":"policies_accepted"})", true },
        { "logout", A::Logout {}, R"({"state":"logged_out","extra":1})", true },
        { "deleted", A::DeleteProfile { id, "red" },
            R"({"state":"profile_deleted","profile":")" + id + R"(","username":"red"})", true },
        { "deleted other case", A::DeleteProfile { id, "red" },
            R"({"state":"profile_deleted","profile":")" + id + R"(","username":"Red"})", false },
        { "deleted extra key", A::DeleteProfile { id, "red" },
            R"({"state":"profile_deleted","profile":")" + id + R"(","username":"red","x":1})", false },
        { "deleted trailing", A::DeleteProfile { id, "red" },
            R"({"state":"profile_deleted","profile":")" + id + R"(","username":"red"} x)", false },
        { "deleted trailing whitespace", A::DeleteProfile { id, "red" },
            R"({"state":"profile_deleted","profile":")" + id + "\",\"username\":\"red\"} \r\n\t", true },
        { "deleted empty", A::DeleteProfile { id, "red" }, "", false },
        { "trade none", A::TradeCapabilities {}, R"({"state":"trade_capabilities","evolution_policy":null})",
            true },
        { "trade policy", A::TradeCapabilities {},
            R"({"state":"trade_capabilities","evolution_policy":"gen3-trade-evolution-v1"})", true },
        { "trade other policy", A::TradeCapabilities {},
            R"({"state":"trade_capabilities","evolution_policy":"gen4"})", false },
        { "trade missing policy", A::TradeCapabilities {}, R"({"state":"trade_capabilities"})", false },
        { "trade huge", A::TradeCapabilities {},
            R"({"state":"trade_capabilities","evolution_policy":null})" + std::string(180224, ' '), false },
        { "profile", A::Profile { id }, text(Json { { "profile", samples::gameProfile() } }), true },
        { "profile of another", A::Profile { "other" }, text(Json { { "profile", samples::gameProfile() } }),
            false },
        { "profile invalid", A::Profile { id },
            text(Json { { "profile",
                Json::parse(changed(samples::gameProfile(), [](Json& p) { p["region_revision"] = 0; })) } }),
            false },
        { "created", A::CreateProfile { "red", ServiceGameRegion::kanto, false },
            text(Json { { "profile", samples::gameProfile() } }), true },
        { "created without nuzlocke flag", A::CreateProfile { "red", ServiceGameRegion::kanto, true },
            text(Json { { "profile", samples::gameProfile() } }), false },
        { "created in another region", A::CreateProfile { "red", ServiceGameRegion::johto, false },
            text(Json { { "profile", samples::gameProfile() } }), false },
        { "claimed", A::ClaimLegacy { "legacy-token-0123456789", ServiceGameRegion::johto },
            text(Json { { "profile", samples::gameProfile("any-id") } }), true },
        { "profiles empty", A::Profiles {}, R"({"profiles":[]})", true },
        { "profiles twice", A::Profiles {},
            text(Json { { "profiles", { samples::gameProfile(), samples::gameProfile() } } }), false },
        { "profiles twice, once refused", A::Profiles {},
            changed(Json { { "profiles", { samples::gameProfile(), samples::gameProfile() } } },
                [](Json& d) { d["profiles"][1]["region"] = "sinnoh"; }),
            false },
        { "profiles 13", A::Profiles {},
            changed(Json { { "profiles", Json::array() } },
                [](Json& d) {
                    // Thirteen characters with different ids, c0 to c12, so the refusal comes from
                    // their number and not from a repeated id.
                    for (int index = 0; index < 13; ++index)
                        d["profiles"].push_back(samples::gameProfile("c" + std::to_string(index)));
                }),
            false },
        { "join", A::Join { id, std::nullopt }, text(joinReply()), true },
        { "join with modes", A::Join { id, "nuzlocke-area-pools-v1" }, text(joinReply()), true },
        { "join without session", A::Join { id, std::nullopt }, text(joinReply()), false, std::nullopt },
        { "join outliving session", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["expires_at"] = nowSeconds + 3601; }), false },
        { "join already expired", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["expires_at"] = nowSeconds; }), false },
        { "join for another name", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["name"] = "blue"; }), false },
        { "join ending with the session", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["expires_at"] = nowSeconds + 3600; }), true },
        { "join state in capitals", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["state"] = "Joined"; }), false },
        { "join for another player", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["player"] = "other-1"; }), false },
        { "join on another cartridge", A::Join { id, std::nullopt },
            changed(joinReply(),
                [](Json& d) { d["service"]["rom"] = ServiceGameRegion(ServiceGameRegion::hoenn).romSHA1(); }),
            false },
        { "join at another revision", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["region_revision"] = 2; }), false },
        { "join with a malformed authority", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["account"] = "authority 1"; }), false },
        { "join with short token", A::Join { id, std::nullopt },
            changed(joinReply(), [](Json& d) { d["service"]["token"] = "short"; }), false, session(),
            ServiceAccountError::message(ServiceAccountError::invalidCredential) },
        { "nuzlocke join without modes", A::Join { id, std::nullopt }, text(joinReply(nuzlocke)), false },
        { "nuzlocke join with modes", A::Join { id, "nuzlocke-area-pools-v1" }, text(joinReply(nuzlocke)),
            true },
        { "nuzlocke join, wrong modes", A::Join { id, "nuzlocke-replacement-v1" }, text(joinReply(nuzlocke)),
            false },
        { "recovery", A::RecoverNuzlocke { id }, text(joinReply(recoverable)), true },
        { "recovery without session", A::RecoverNuzlocke { id }, text(joinReply(recoverable)), false,
            std::nullopt },
        { "recovery of a running run", A::RecoverNuzlocke { id }, text(joinReply(nuzlocke)), false },
        { "join of an ended run", A::Join { id, "nuzlocke-area-pools-v1" }, text(joinReply(recoverable)),
            false },
        { "community", A::Community {}, text(communityReply()), true },
        { "community limit 50", A::Community {},
            changed(communityReply(), [](Json& d) { d["online"]["limit"] = 50; }), false },
        { "community without hoenn", A::Community {},
            changed(communityReply(), [](Json& d) { d["online"]["regions"].erase(2); }), false },
        { "community names by case", A::Community {},
            changed(communityReply(), [](Json& d) { d["online"]["players"][1]["username"] = "MISTY"; }),
            false },
        { "community not complete", A::Community {},
            changed(communityReply(), [](Json& d) { d["online"]["complete"] = false; }), false },
        { "community unavailable", A::Community {},
            changed(communityReply(),
                [](Json& d) {
                    // With the online part unavailable, a null total, no players, regions without
                    // counts and an incomplete list are all accepted. The row above it shows that
                    // an incomplete list is refused while the part is available.
                    d["online"] = { { "available", false }, { "total", nullptr }, { "limit", 100 },
                        { "complete", false }, { "players", Json::array() },
                        { "regions",
                            { { { "region", "kanto" } }, { { "region", "johto" } },
                                { { "region", "hoenn" } } } } };
                }),
            true },
        { "community count 2^31", A::Community {},
            changed(communityReply(), [](Json& d) { d["online"]["total"] = 2147483648LL; }), false },
        { "community invalid activity", A::Community {},
            changed(communityReply(), [](Json& d) { d["world_activity"]["modes"] = nullptr; }), false },
        { "capabilities", A::Capabilities {}, text(withState(samples::capabilities(), "capabilities")),
            true },
        { "capabilities foreign support", A::Capabilities {},
            changed(withState(samples::capabilities(), "capabilities"),
                [](Json& d) { d["support_email"] = "x@y.z"; }),
            false },
        { "security status", A::SecurityStatus {},
            changed(withState(samples::capabilities(), "security_status"),
                [](Json& d) {
                    // Merged into the capabilities document, because a security status carries the
                    // account's three flags on top of those fields.
                    d.update(Json { { "email_verified", true }, { "email_required", false },
                        { "policies_accepted", true } });
                }),
            true },
        { "ferry", A::FerryCapabilities {},
            text(Json { { "state", "ferry_capabilities" }, { "mode", "off" },
                { "regions",
                    { { "kanto", samples::kantoROM }, { "johto", "7acf9d4c14b570a375402cb4dd2619f910a8a45b" },
                        { "hoenn", "f3ae088181bf583e55daf962a92bb46f4f1d07b7" } } } }),
            true },
        { "rankings", A::BattleRankings { std::nullopt, 50, 0, std::nullopt }, text(rankingsReply()), true },
        { "rankings of kanto, asked all", A::BattleRankings { ServiceGameRegion::kanto, 50, 0, std::nullopt },
            text(rankingsReply()), false },
        { "rankings skipped rank", A::BattleRankings { std::nullopt, 50, 0, std::nullopt },
            changed(rankingsReply(), [](Json& d) { d["players"][1]["rank"] = 3; }), false },
        { "rankings equal rating, more wins", A::BattleRankings { std::nullopt, 50, 0, std::nullopt },
            changed(rankingsReply(), [](Json& d) { d["players"][1] = rankingRow(2, "p2", 1300, 9); }),
            false },
        { "rankings next past end", A::BattleRankings { std::nullopt, 50, 0, std::nullopt },
            changed(rankingsReply(), [](Json& d) { d["next"] = 50; }), false },
        { "rankings me without profile", A::BattleRankings { std::nullopt, 50, 0, std::nullopt },
            changed(rankingsReply(), [](Json& d) { d["me"] = rankingRow(1, "p1", 1300, 5); }), false },
        { "rankings me", A::BattleRankings { std::nullopt, 50, 0, "p1" },
            changed(rankingsReply(),
                [](Json& d) {
                    // The same figures as the p1 row on the page, and the same id the request asks
                    // about. Sent when the request names no profile, this row is refused.
                    d["me"] = rankingRow(1, "p1", 1300, 5);
                    // Repeats the figures of "me": 5 wins, 1 loss and 0 draws make 6 rated.
                    // Leaving the record out while "me" is present is refused.
                    d["me_record"] = { { "rating", 1300 }, { "wins", 5 }, { "losses", 1 }, { "draws", 0 },
                        { "rated", 6 }, { "delta", 4 } };
                }),
            true },
        { "rankings me without record", A::BattleRankings { std::nullopt, 50, 0, "p1" },
            changed(rankingsReply(), [](Json& d) { d["me"] = rankingRow(1, "p1", 1300, 5); }), false },
        { "leaderboard", A::NuzlockeLeaderboard { 10, 20 }, text(leaderboardReply()), true },
        { "leaderboard next 21", A::NuzlockeLeaderboard { 10, 20 },
            changed(leaderboardReply(), [](Json& d) { d["next"] = 21; }), false },
        { "leaderboard fewer deaths below", A::NuzlockeLeaderboard { 10, 20 },
            changed(leaderboardReply(), [](Json& d) { d["players"][1]["deaths"] = 1; }), false },
        { "leaderboard over limit", A::NuzlockeLeaderboard { 1, 20 }, text(leaderboardReply()), false },
        { "not json", A::Logout {}, "{", false, session(), unreadable },
        { "array", A::Logout {}, "[]", false, session(), unreadable },
    };
}

// Turns each outcome into a text, empty for an accepted reply, so that three kinds of exception
// can be compared with one expected value. An exception of another type is not caught here and
// fails the test at that row, leaving the later rows unrun.
TEST(ProfileWireTests, AcceptsOnlyRepliesThatAnswerTheRequest)
{
    for (const auto& entry : cases()) {
        auto body = samples::bytes(entry.body);
        // Made anew for each row, so a failure cannot carry over into the next.
        std::string failure;
        try {
            ProfileWire::decode(body, entry.action, entry.login, now);
        } catch (const prylnetwork::ServiceProfileError& error) {
            failure = prylnetwork::ServiceProfileError::text(error.kind());
        } catch (const ServiceAccountError& error) {
            failure = ServiceAccountError::message(error.errorCase());
        } catch (const WireDecodeError&) {
            // The reply could not be turned into fields at all, as with broken JSON, an array in
            // place of an object, or a friend in an unknown region.
            failure = unreadable;
        }
        // Does not stop the loop, so one run shows all the rows that differ; the name tells which.
        EXPECT_EQ(failure, entry.accepted ? std::string() : entry.failure) << entry.name;
    }
}

// An accepted reply is only useful if the right values come out of it, which the table does not
// look at.
TEST(ProfileWireTests, RepliesCarryTheCheckedValues)
{
    auto joined = ProfileWire::decode(
        samples::bytes(joinReply()), A::Join { samples::characterID, std::nullopt }, session(), now);
    const auto* join = joined.as<ServiceProfileReply::Joined>();
    // Stops the test here if the reply is of another kind, since the lines below follow the
    // pointer.
    ASSERT_TRUE(join);
    EXPECT_EQ(join->join.authorityAccount, "authority-1");
    // The expiry is the character token's, 600 seconds from now, not the login's 3600.
    EXPECT_EQ(join->join.expiresAt, nowSeconds + 600);
    EXPECT_EQ(join->join.profile.id, samples::characterID);

    // Decoded without a login, which this request does not need. A null policy is a valid answer
    // and comes out as no policy.
    auto trade = ProfileWire::decode(
        samples::bytes(std::string(R"({"state":"trade_capabilities","evolution_policy":null})")),
        A::TradeCapabilities {}, std::nullopt, now);
    ASSERT_TRUE(trade.as<ServiceTradeCapabilities>());
    EXPECT_FALSE(trade.as<ServiceTradeCapabilities>()->evolutionPolicy);

    auto profiles = ProfileWire::decode(
        samples::bytes(std::string(R"({"profiles":[]})")), A::Profiles {}, session(), now);
    ASSERT_TRUE(profiles.as<ServiceProfileReply::Profiles>());
    // An empty list is still a list of characters, not a failure.
    EXPECT_TRUE(profiles.as<ServiceProfileReply::Profiles>()->profiles.empty());
}

// A character this app cannot play is listed apart with what can be read of it, and hides none of the others.
TEST(ProfileWireTests, ListsTheCharactersItRefusesApart)
{
    using Fault = ServiceRefusedProfile::Fault;
    // One way to spoil a valid character, and what the listing should still say about it.
    struct Refusal {
        const char* name;
        std::function<void(Json&)> change;
        Fault fault;
        // Whether the id and username could still be read; the two are expected together or not at
        // all.
        bool named;
        // Expected for a character that is travelling, whose run awaits recovery, or whose record
        // cannot be read at all. An unknown region, another game or missing stats alone do not set
        // it.
        bool unsettled;
    };
    // The region is judged before the game: an unknown region gives the same fault with or without
    // a game. A missing region, or one that is not text, is unreadable rather than unknown. The
    // other-game fault needs a known region, here kanto with the game of another region.
    const std::vector<Refusal> refusals {
        { "unknown region", [](Json& d) { d["region"] = "sinnoh"; }, Fault::unknownRegion, true, false },
        { "unknown region, no game",
            [](Json& d) {
                // Removing the game as well shows that the fault comes from the region alone.
                d["region"] = "sinnoh";
                d.erase("rom");
            },
            Fault::unknownRegion, true, false },
        { "no region", [](Json& d) { d.erase("region"); }, Fault::unreadable, true, false },
        { "no region, no game",
            [](Json& d) {
                d.erase("region");
                d.erase("rom");
            },
            Fault::unreadable, true, false },
        { "region not text", [](Json& d) { d["region"] = 18; }, Fault::unreadable, true, false },
        { "region not text, no game",
            [](Json& d) {
                // An array is not text, even when it holds a valid region name.
                d["region"] = Json::array({ "kanto" });
                d.erase("rom");
            },
            Fault::unreadable, true, false },
        { "another game", [](Json& d) { d["rom"] = samples::radicalROM; }, Fault::otherGame, true, false },
        { "travelling, out of step", [](Json& d) { d["state"] = "travel_pending"; }, Fault::unreadable, true,
            true },
        { "run awaiting recovery", [](Json& d) { d["run_recovery_pending"] = true; }, Fault::unreadable, true,
            true },
        { "no stats", [](Json& d) { d.erase("stats"); }, Fault::unreadable, true, false },
        { "no record", [](Json& d) { d = 7; }, Fault::unreadable, false, true },
    };
    for (const auto& refusal : refusals) {
        // Has its own id and name, so it does not clash with the good character, and "blue" in the
        // result can only have come from this one.
        auto refused = samples::gameProfile("fedcba9876543210fedcba9876543210", "blue");
        // May replace the whole record, as the last row does by putting the number 7 in its place.
        refusal.change(refused);
        // The good character comes first and the spoiled one second, both in one reply that must
        // decode without throwing.
        const auto reply = ProfileWire::decode(
            samples::bytes(Json { { "profiles", { samples::gameProfile(), refused } } }), A::Profiles {},
            session(), now);
        const auto* listing = reply.as<ServiceProfileReply::Profiles>();
        ASSERT_TRUE(listing) << refusal.name;
        // The sizes are checked with ASSERT because the next lines read element 0. A failure here
        // ends the whole test, not just this round.
        ASSERT_EQ(listing->profiles.size(), 1u) << refusal.name;
        EXPECT_EQ(listing->profiles[0].id, samples::characterID) << refusal.name;
        ASSERT_EQ(listing->refused.size(), 1u) << refusal.name;
        const auto& entry = listing->refused[0];
        EXPECT_EQ(entry.fault, refusal.fault) << refusal.name;
        EXPECT_EQ(entry.id.has_value(), refusal.named) << refusal.name;
        // A record that is not an object has no name to give, so nothing is expected rather than
        // an empty text.
        EXPECT_EQ(entry.username, refusal.named ? std::optional<std::string>("blue") : std::nullopt)
            << refusal.name;
        EXPECT_EQ(entry.unsettled, refusal.unsettled) << refusal.name;
        // Whatever the fault, there must be some text to show for it; its wording is left open.
        EXPECT_FALSE(entry.reason().empty()) << refusal.name;
    }
}

} // namespace
} // namespace profilewiretest
} // namespace prylservices
