/*
 * Checks whether ServiceAdminWire::decode accepts a reply, refuses it as invalid or cannot decode
 * it, given the action it is meant to answer. The table tests build one JSON reply and pass it to
 * expectOutcomes, which copies it for each row, applies that row's edit and sends the text through
 * decoded, so a failing row points at one edit. Two tests look past the outcome, at the fields of
 * a decoded status and at the seconds left on a grant. Requests and replies draw on the same
 * sample values, because many rules compare the two.
 */
#include "PrylServices/admin/ServiceAdminWire.hpp"

#include "AdminSamples.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/WireJson.hpp"
#include "WireOutcome.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace adminwiretests {

using namespace adminsamples;
using A = ServiceAdminAction;
using Json = nlohmann::json;
using prylnetwork::ServiceProfileError;

// Handed to decode as the current time. Replies below write the same instant as the number
// 1800000000 and add seconds to it, so changing one without the other would shift the expiry rows:
// a grant made for 60 seconds has to end at 1800000060.
const std::chrono::system_clock::time_point now { std::chrono::seconds(1800000000) };

using wiretests::Outcome;

// Takes raw text and not a Json value, so that broken JSON can be tried as well. The span only
// borrows the bytes of `text`, which outlives the call. The decoded value is dropped, as only the
// outcome counts here.
Outcome decoded(const std::string& text, const A& request)
{
    return wiretests::outcomeOf([&] {
        ServiceAdminWire::decode(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), request, now);
    });
}

using Edit = std::function<void(Json&)>;

// One row of a table: the edit is applied to a copy of the base reply, and the name is printed
// when the outcome differs from the expected one.
struct Case {
    const char* name;
    Edit edit;
    Outcome expected;
};

void expectOutcomes(const Json& reply, const A& request, const std::vector<Case>& cases)
{
    for (const auto& sample : cases) {
        // A fresh copy for each row, since edits change it in place and would otherwise pile up
        // from row to row.
        Json edited = reply;
        sample.edit(edited);
        // dump runs before decoded is entered, so an edit that put malformed UTF-8 into a string
        // would throw out of the test here and not count as undecodable. EXPECT lets the remaining
        // rows run after a failure.
        EXPECT_EQ(decoded(edited.dump(), request), sample.expected) << sample.name;
    }
}

// The edit replaces a top-level key or adds it if absent. Key and value are captured by copy
// because the edit runs after the arguments are gone. A braced value becomes a JSON array, so {
// "p1", "p1" } is two strings; nlohmann makes an object only when each element is itself a pair
// starting with a string.
Edit set(std::string key, Json value)
{
    return [key, value](Json& json) { json[key] = value; };
}

// Takes the key out altogether, which the rules treat differently from a null value. A key that is
// not there is passed over without an error.
Edit erase(std::string key)
{
    return [key](Json& json) { json.erase(key); };
}

// Tries the base reply as it stands. Where this row expects acceptance, it shows that the refusals
// beside it come from their edits and not from the base.
const Edit unchanged = [](Json&) {};

// The flag decides the shape: role and both capability lists are present only for an eligible
// operator, because an ineligible reply with a null role or an empty capability list is refused.
Json status(bool eligible)
{
    Json json { { "v", 1 }, { "state", "admin_status" }, { "actor_profile", actor },
        { "eligible", eligible } };
    if (eligible) {
        json["role"] = "admin";
        json["capabilities"] = { "roster", "ban" };
        json["native_capabilities"] = { "spawn_item" };
    }
    return json;
}

TEST(ServiceAdminWireTest, StatusKeepsItsAccessRules)
{
    const auto request = action(A::Status {});
    // A value of the right type that breaks a rule gives invalidResponse, while one of the wrong
    // type, such as the text "false" for a boolean, gives undecodable. Unknown keys are ignored,
    // so `colour` changes nothing.
    expectOutcomes(status(false), request,
        {
            { "not eligible", unchanged, Outcome::accepted },
            { "not eligible with a null role", set("role", nullptr), Outcome::invalidResponse },
            { "not eligible with empty capabilities", set("capabilities", Json::array()),
                Outcome::invalidResponse },
            { "another actor", set("actor_profile", "op-8"), Outcome::invalidResponse },
            { "version 2", set("v", 2), Outcome::invalidResponse },
            { "the roster's label", set("state", "admin_roster"), Outcome::invalidResponse },
            { "an unknown extra key", set("colour", "red"), Outcome::accepted },
            { "eligible as a text", set("eligible", "false"), Outcome::undecodable },
        });
    // The greatest length accepted for a capability, counted in characters as a reader sees them
    // and not in bytes. The last row below joins 63 letters and a family emoji, which is five code
    // points and 18 bytes but one visible character: 81 bytes in all, yet it counts as 64 and
    // passes.
    const std::string longest(64, 'c');
    // The list holds at most 32 entries, and repeats are allowed, since 32 equal strings pass. A
    // missing role is undecodable for an eligible operator, whereas `player` is readable but not a
    // role that may be eligible.
    expectOutcomes(status(true), request,
        {
            { "eligible admin", unchanged, Outcome::accepted },
            { "eligible player", set("role", "player"), Outcome::invalidResponse },
            { "eligible without role", erase("role"), Outcome::undecodable },
            { "32 capabilities of 64", set("capabilities", std::vector<std::string>(32, longest)),
                Outcome::accepted },
            { "33 capabilities", set("capabilities", std::vector<std::string>(33, "ban")),
                Outcome::invalidResponse },
            { "capability of 65", set("capabilities", { longest + "c" }), Outcome::invalidResponse },
            { "capability of spaces", set("native_capabilities", { "   " }), Outcome::invalidResponse },
            { "capability with a tab", set("capabilities", { "b\tan" }), Outcome::invalidResponse },
            { "capability with DEL", set("capabilities", { "ban\x7f" }), Outcome::invalidResponse },
            { "one emoji sequence among 64",
                set("capabilities", { std::string(63, 'c') + "👩‍👩‍👧" }), Outcome::accepted },
        });
}

// Acceptance alone would not reveal a field read into the wrong place, so this compares the whole
// decoded struct.
TEST(ServiceAdminWireTest, StatusOfAnEligibleOperatorReadsWhole)
{
    const std::string text = status(true).dump();
    const auto reply
        = ServiceAdminWire::decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            action(A::Status {}), now);
    // std::get throws if decode returned another kind of reply, which fails the test. The
    // parentheses around the expected value keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(std::get<ServiceAdminStatus>(reply),
        (ServiceAdminStatus {
            1, "admin_status", actor, "admin", true, { "roster", "ban" }, { "spawn_item" } }));
}

// Account and name are derived from the profile, so the rows for p1 and p2 share neither. Region
// and ROM belong together: changing only the region to johto gets the row refused.
Json player(const std::string& profile)
{
    return Json { { "profile", profile }, { "account", "acct-" + profile }, { "name", "ash_" + profile },
        { "region", "kanto" }, { "rom", kantoROM }, { "role", "player" }, { "banned", false },
        { "muted", true } };
}

// Edits the first row only, so giving it the profile p2 makes it a repeat of the second row.
Edit row(std::string key, Json value)
{
    return [key, value](Json& json) { json["players"][0][key] = value; };
}

TEST(ServiceAdminWireTest, RosterRowsAreBoundedDistinctAndTrue)
{
    // Two rows for a requested limit of 2 sit exactly on the bound, so one more is enough to break
    // it.
    const Json roster { { "v", 1 }, { "state", "admin_roster" },
        { "players", { player("p1"), player("p2") } }, { "next", "p2" } };
    // A region outside the known names cannot be decoded, but moderator as a role can be read and
    // is then refused. A status reply has no `players`, so it is undecodable and not merely
    // invalid.
    expectOutcomes(roster, action(A::Roster { std::nullopt, 2 }),
        {
            { "as many rows as the limit", unchanged, Outcome::accepted },
            { "one row more", [](Json& json) { json["players"].push_back(player("p3")); },
                Outcome::invalidResponse },
            { "a repeated profile", row("profile", "p2"), Outcome::invalidResponse },
            { "rom of another region", row("region", "johto"), Outcome::invalidResponse },
            { "unknown region", row("region", "sinnoh"), Outcome::undecodable },
            { "moderator role", row("role", "moderator"), Outcome::invalidResponse },
            { "name beginning with -", row("name", "-ash"), Outcome::invalidResponse },
            { "account not an identifier", row("account", "a b"), Outcome::invalidResponse },
            { "cursor not an identifier", set("next", "p 3"), Outcome::invalidResponse },
            { "empty last page",
                [](Json& json) {
                    // Replaces the whole reply. With no rows and no `next`, it shows that a page
                    // may be empty and that the cursor is optional.
                    json = { { "v", 1 }, { "state", "admin_roster" }, { "players", Json::array() } };
                },
                Outcome::accepted },
            { "a status in its place", [](Json& json) { json = status(false); }, Outcome::undecodable },
        });
}

// An account with a space, an arbitrary target kind and an operation that is no identifier all
// pass in the unchanged row, so the decoder does not hold those three to identifier rules. The
// actor profile and the target id are held to them.
Json event()
{
    return Json { { "id", 5 }, { "at", 1700000000 }, { "actor_profile", actor }, { "actor_account", "x y" },
        { "action", "ban" }, { "target_kind", "anything" }, { "target_id", "p1" }, { "reason", "spam" },
        { "previous_active", false }, { "active", true }, { "operation", "not checked" } };
}

// Changes a field of the first event and leaves the page around it as it was.
Edit entry(std::string key, Json value)
{
    return [key, value](Json& json) { json["events"][0][key] = value; };
}

TEST(ServiceAdminWireTest, AuditEventsKeepTheirRules)
{
    const Json audit { { "v", 1 }, { "state", "admin_audit" }, { "events", { event() } }, { "next", 4 } };
    // `next` may be 0 but not negative, while 0 is refused for `id` and `at`. A reason may run to
    // 280 characters. The last id is 2^64 - 1, past the signed 64-bit range, and comes out
    // undecodable; a plain conversion would have turned it into -1.
    expectOutcomes(audit, action(A::Audit { std::nullopt, 1 }),
        {
            { "one event", unchanged, Outcome::accepted },
            { "next 0", set("next", 0), Outcome::accepted },
            { "next -1", set("next", -1), Outcome::invalidResponse },
            { "two events over a limit of one", [](Json& json) { json["events"].push_back(event()); },
                Outcome::invalidResponse },
            { "at 0", entry("at", 0), Outcome::invalidResponse },
            { "id 0", entry("id", 0), Outcome::invalidResponse },
            { "reason of 280", entry("reason", std::string(280, 'r')), Outcome::accepted },
            { "reason of 281", entry("reason", std::string(281, 'r')), Outcome::invalidResponse },
            { "action of 65", entry("action", std::string(65, 'a')), Outcome::invalidResponse },
            { "no actor profile", [](Json& json) { json["events"][0].erase("actor_profile"); },
                Outcome::accepted },
            { "actor profile not an identifier", entry("actor_profile", "o p"), Outcome::invalidResponse },
            { "target not an identifier", entry("target_id", ""), Outcome::invalidResponse },
            { "id beyond 64 bits", entry("id", 18446744073709551615u), Outcome::undecodable },
        });
}

// Answers a moderation of profile p1. The caller picks `active` because its right value depends on
// the moderation: true for a ban, false for an unban.
Json change(const std::string& moderation, bool active)
{
    return Json { { "v", 1 }, { "state", "admin_changed" }, { "operation", operation },
        { "action", moderation }, { "target_kind", "profile" }, { "target_id", "p1" }, { "active", active },
        { "affected_profiles", { "p1" } }, { "audit_id", 9 } };
}

// Yields p0, p1 and so on, all different, because a repeated profile is refused and would hide the
// limit on the count. A count of 1000 ends at p999, and 0 gives an empty list.
std::vector<std::string> profiles(std::size_t count)
{
    std::vector<std::string> names;
    for (std::size_t index = 0; index < count; ++index)
        names.push_back("p" + std::to_string(index));
    return names;
}

TEST(ServiceAdminWireTest, ChangesEchoTheModeration)
{
    const auto unban
        = action(A::Moderate { A::Moderation::unban, operation, A::Scope::profile, "p1", "sorry" });
    // Moderation, operation, scope and target must all repeat the request. The affected profiles
    // must be distinct and number from 1 to 1000.
    expectOutcomes(change("unban", false), unban,
        {
            { "unban lifted", unchanged, Outcome::accepted },
            { "unban still active", set("active", true), Outcome::invalidResponse },
            { "another moderation", set("action", "unmute"), Outcome::invalidResponse },
            { "another operation", set("operation", giftID), Outcome::invalidResponse },
            { "another target", set("target_id", "p2"), Outcome::invalidResponse },
            { "account scope for a profile", set("target_kind", "account"), Outcome::invalidResponse },
            { "audit id 0", set("audit_id", 0), Outcome::invalidResponse },
            { "nobody affected", set("affected_profiles", Json::array()), Outcome::invalidResponse },
            { "1000 affected", set("affected_profiles", profiles(1000)), Outcome::accepted },
            { "1001 affected", set("affected_profiles", profiles(1001)), Outcome::invalidResponse },
            { "a repeated profile", set("affected_profiles", { "p1", "p1" }), Outcome::invalidResponse },
            { "an announcement in its place",
                [](Json& json) {
                    // An announcement has no target, no `active` and no affected profiles, so it
                    // cannot be read as a change at all.
                    json = { { "v", 1 }, { "state", "admin_announced" }, { "operation", operation },
                        { "action", "announce" }, { "audit_id", 3 } };
                },
                Outcome::undecodable },
        });
    const auto ban
        = action(A::Moderate { A::Moderation::ban, operation, A::Scope::account, "acct-1", "spam" });
    Json banned = change("ban", true);
    // change fills in a profile target, so kind and id are rewritten to echo the account scope.
    // The affected list can stay at p1, since it names profiles and not the account that was
    // targeted.
    banned["target_kind"] = "account";
    banned["target_id"] = "acct-1";
    expectOutcomes(banned, ban,
        {
            { "ban in force", unchanged, Outcome::accepted },
            { "ban not in force", set("active", false), Outcome::invalidResponse },
        });
}

TEST(ServiceAdminWireTest, AnnouncementsAnswerTheirOwnAction)
{
    // shutdown_at is `now` plus the 600 seconds the announcement asks for.
    const Json announced { { "v", 1 }, { "state", "admin_announced" }, { "operation", operation },
        { "action", "announce" }, { "audit_id", 3 }, { "shutdown_at", 1800000600 } };
    // The shutdown time may be left out even though the request asked for one, but a time of 0 is
    // refused.
    expectOutcomes(announced, action(A::Announce { operation, "Going down", 600 }),
        {
            { "announced", unchanged, Outcome::accepted },
            { "no shutdown time", erase("shutdown_at"), Outcome::accepted },
            { "shutdown at 0", set("shutdown_at", 0), Outcome::invalidResponse },
            { "another operation", set("operation", giftID), Outcome::invalidResponse },
        });
    // The same reply held against a cancellation: here the unchanged row is the one refused, and
    // naming announce_cancel makes it fit. The shutdown time left in the reply does not stop it
    // from being accepted.
    expectOutcomes(announced, action(A::AnnounceCancel { operation }),
        {
            { "an announcement answering a cancellation", unchanged, Outcome::invalidResponse },
            { "cancelled", set("action", "announce_cancel"), Outcome::accepted },
        });
}

// Echoes `request` in a grant that ends expiresIn seconds after `now`. It has no gift_id, so a
// test that claims a gift must add one itself.
Json grant(const ServiceAdminNativeRequest& request, std::int64_t expiresIn)
{
    Json json { { "v", 1 }, { "state", "admin_native_authorized" }, { "actor_profile", actor },
        { "operation", request.operation },
        { "purpose", ServiceAdminNativeRequest::rawValue(request.purpose) }, { "rom", request.rom },
        { "generation", request.generation }, { "request_sha256", request.requestSHA256 },
        { "expires_at", 1800000000 + expiresIn }, { "audit_id", 11 } };
    // A grant has to agree with the request on these fields too: adding `species` to a grant for
    // cheat codes, or `code_count` to one for an item, gets it refused.
    wirejson::put(json, "format", request.format);
    wirejson::put(json, "code_count", request.codeCount);
    wirejson::put(json, "species", request.species);
    wirejson::put(json, "level", request.level);
    wirejson::put(json, "shiny", request.shiny);
    wirejson::put(json, "personality_entropy", request.personalityEntropy);
    return json;
}

TEST(ServiceAdminWireTest, GrantsEchoTheRequestTheyAuthorise)
{
    const auto codes = action(A::Native { cheatCodes(), false });
    // An expiry equal to `now` is already refused, so the end must lie strictly ahead.
    // `spawn_item` is a known purpose and merely the wrong one, while `fly` is unknown and cannot
    // be decoded. A gift_id is refused because this action claims no gift.
    expectOutcomes(grant(cheatCodes(), 3600), codes,
        {
            { "codes for an hour", unchanged, Outcome::accepted },
            { "expired now", set("expires_at", 1800000000), Outcome::invalidResponse },
            { "another purpose", set("purpose", "spawn_item"), Outcome::invalidResponse },
            { "unknown purpose", set("purpose", "fly"), Outcome::undecodable },
            { "another generation", set("generation", 43), Outcome::invalidResponse },
            { "another digest", set("request_sha256", std::string(64, 'd')), Outcome::invalidResponse },
            { "another rom", set("rom", std::string(40, 'a')), Outcome::invalidResponse },
            { "another format", set("format", "codeBreaker"), Outcome::invalidResponse },
            { "no code count", erase("code_count"), Outcome::invalidResponse },
            { "another actor", set("actor_profile", "op-8"), Outcome::invalidResponse },
            { "audit id 0", set("audit_id", 0), Outcome::invalidResponse },
            { "with a gift id", set("gift_id", giftID), Outcome::invalidResponse },
            { "an encounter's fields", set("species", 1), Outcome::invalidResponse },
        });
    // The action's second value is true here and false for the codes above; the reply has the same
    // form in both cases.
    expectOutcomes(grant(spawnItem(), 60), action(A::Native { spawnItem(), true }),
        {
            { "revalidated item", unchanged, Outcome::accepted },
            { "code count the request lacks", set("code_count", 1), Outcome::invalidResponse },
        });
    const auto claim = action(A::GiftNative { giftID, naturalShiny(), false });
    Json gifted = grant(naturalShiny(), 60);
    // A claim is answered only by a grant that names the claimed gift, so a missing id is refused
    // just as a different one is.
    gifted["gift_id"] = giftID;
    // Entropy 8 can be read but differs from the request. 4294967296 is 2^32, one more than 32
    // bits can hold, and is undecodable, so it does not wrap round to 0.
    expectOutcomes(gifted, claim,
        {
            { "claimed gift", unchanged, Outcome::accepted },
            { "no gift id", erase("gift_id"), Outcome::invalidResponse },
            { "another gift id", set("gift_id", operation), Outcome::invalidResponse },
            { "another entropy", set("personality_entropy", 8), Outcome::invalidResponse },
            { "entropy beyond 32 bits", set("personality_entropy", 4294967296), Outcome::undecodable },
            { "not shiny", set("shiny", false), Outcome::invalidResponse },
        });
}

TEST(ServiceAdminWireTest, TimeLeftIsCappedByPurposeAndNeverNegative)
{
    const auto seconds = [](std::int64_t offset) { return now + std::chrono::seconds(offset); };
    ServiceAdminNativeAuthorization codes;
    codes.purpose = ServiceAdminNativeRequest::Purpose::cheatCodes;
    // One hour after `now`, well beyond the caps, so the next two results are the caps themselves:
    // 15 seconds for cheat codes and 300 for the next wild encounter.
    codes.expiresAt = 1800003600;
    EXPECT_EQ(codes.remainingSeconds(now), 15);
    // The copy keeps the expiry and changes the purpose alone, so the different answer can only
    // come from the purpose.
    ServiceAdminNativeAuthorization wild = codes;
    wild.purpose = ServiceAdminNativeRequest::Purpose::nextWildEncounter;
    EXPECT_EQ(wild.remainingSeconds(now), 300);
    ServiceAdminNativeAuthorization catching = codes;
    catching.purpose = ServiceAdminNativeRequest::Purpose::nextCatch;
    // Only ten seconds ahead, so the expiry and not a cap sets the result.
    catching.expiresAt = 1800000010;
    EXPECT_EQ(catching.remainingSeconds(now), 10);
    // Fractions of a second are kept: 10 less 2.5 leaves 7.5.
    EXPECT_DOUBLE_EQ(catching.remainingSeconds(now + std::chrono::milliseconds(2500)), 7.5);
    EXPECT_EQ(catching.remainingSeconds(seconds(10)), 0);
    // This is 3590 seconds past the expiry, and the result stays at the 0 already reached at the
    // expiry itself.
    EXPECT_EQ(catching.remainingSeconds(seconds(3600)), 0);
}

// Without a target the `gift` key is left out, which is how a poll learns that nothing is waiting.
// The entropy is 2^32 - 1, the largest 32-bit value. An expiry of 1 lies far before `now` and is
// still accepted, so a gift's expiry, unlike a grant's, is not compared with the current time.
Json giftReply(const std::optional<std::string>& target)
{
    Json json { { "v", 1 }, { "state", "encounter_gift" }, { "actor_profile", actor } };
    if (target)
        json["gift"] = { { "id", giftID }, { "target_profile", *target },
            { "personality_entropy", 4294967295u }, { "expires_at", 1 } };
    return json;
}

// Needs a reply that already has a gift; on one without, operator[] would create a gift holding
// this key alone.
Edit gift(std::string key, Json value)
{
    return [key, value](Json& json) { json["gift"][key] = value; };
}

TEST(ServiceAdminWireTest, GiftsAreAddressedToTheirRecipient)
{
    const auto poll = action(A::GiftPoll {});
    expectOutcomes(giftReply(std::nullopt), poll, { { "nothing waiting", unchanged, Outcome::accepted } });
    // A polled gift must be addressed to the polling actor. The grant in the last row is invalid
    // and not undecodable: a poll reply may lack a gift, so its absence is no decoding error, and
    // it is the label that does not fit.
    expectOutcomes(giftReply(actor), poll,
        {
            { "one for me", unchanged, Outcome::accepted },
            { "addressed to another", gift("target_profile", "pal-2"), Outcome::invalidResponse },
            { "id in upper case", gift("id", "FEDCBA9876543210FEDCBA9876543210"), Outcome::invalidResponse },
            { "id of 31", gift("id", giftID.substr(1)), Outcome::invalidResponse },
            { "expired at 0", gift("expires_at", 0), Outcome::invalidResponse },
            { "a grant in its place", [](Json& json) { json = grant(spawnItem(), 60); },
                Outcome::invalidResponse },
        });
    // For a creation the gift must be present and addressed to the chosen recipient, so the
    // operator's own profile, right for a poll, is refused here.
    const auto create = action(A::GiftCreate { operation, "pal-2" });
    expectOutcomes(giftReply("pal-2"), create,
        {
            { "created", unchanged, Outcome::accepted },
            { "no gift", erase("gift"), Outcome::invalidResponse },
            { "for the operator", gift("target_profile", actor), Outcome::invalidResponse },
        });
}

TEST(ServiceAdminWireTest, RefusesWhatIsNotAJsonObject)
{
    const auto request = action(A::Status {});
    // These go to decoded directly, because expectOutcomes can only send text that dump produced.
    // `[]` and `null` are sound JSON but not objects, the fourth text is cut short, and the last
    // has a second value after a complete object.
    for (const std::string text : { "", "[]", "null", "{\"v\":1", "{} {}" })
        EXPECT_EQ(decoded(text, request), Outcome::undecodable) << text;
}

} // namespace adminwiretests
} // namespace prylservices
