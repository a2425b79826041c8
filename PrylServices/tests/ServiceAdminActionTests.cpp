#include "PrylServices/admin/ServiceAdminAction.hpp"

#include "AdminSamples.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace adminactiontests {

using namespace adminsamples;
using A = ServiceAdminAction;
using Purpose = ServiceAdminNativeRequest::Purpose;
using prylnetwork::ServiceProfileError;

std::string body(const A& request)
{
    const auto bytes = request.encoded();
    return std::string(bytes.begin(), bytes.end());
}

bool refused(const A& request)
{
    try {
        request.encoded();
        return false;
    } catch (const ServiceProfileError& error) {
        EXPECT_EQ(error.kind(), ServiceProfileError::Case::invalidRequest);
        return true;
    }
}

ServiceAdminNativeRequest with(
    ServiceAdminNativeRequest request, const std::function<void(ServiceAdminNativeRequest&)>& change)
{
    change(request);
    return request;
}

TEST(ServiceAdminActionTest, WritesEachKindAsItsExactBody)
{
    const struct {
        const char* name;
        A::Kind kind;
        std::string json;
    } cases[] = {
        { "status", A::Status {}, R"({"action":"status","actor_profile":"op-7","v":1})" },
        { "roster without cursor", A::Roster { std::nullopt, 100 },
            R"({"action":"roster","actor_profile":"op-7","after":"","limit":100,"v":1})" },
        { "roster with cursor", A::Roster { "p.9_x-1", 1 },
            R"({"action":"roster","actor_profile":"op-7","after":"p.9_x-1","limit":1,"v":1})" },
        { "audit without cursor", A::Audit { std::nullopt, 20 },
            R"({"action":"audit","actor_profile":"op-7","after":0,"limit":20,"v":1})" },
        { "audit with cursor", A::Audit { 77, 20 },
            R"({"action":"audit","actor_profile":"op-7","after":77,"limit":20,"v":1})" },
        { "moderate",
            A::Moderate { A::Moderation::mute, operation, A::Scope::account, "acct-3", "spam/links" },
            R"({"action":"mute","actor_profile":"op-7","operation":"0123456789abcdef0123456789abcdef",)"
            R"("reason":"spam\/links","target_id":"acct-3","target_kind":"account","v":1})" },
        { "announce without countdown", A::Announce { operation, "Hi é", std::nullopt },
            R"({"action":"announce","actor_profile":"op-7","operation":"0123456789abcdef0123456789abcdef",)"
            R"("text":"Hi é","v":1})" },
        { "announce with countdown", A::Announce { operation, "Down soon", 60 },
            R"({"action":"announce","actor_profile":"op-7","operation":"0123456789abcdef0123456789abcdef",)"
            R"("shutdown_in":60,"text":"Down soon","v":1})" },
        { "announce cancel", A::AnnounceCancel { operation },
            R"({"action":"announce_cancel","actor_profile":"op-7",)"
            R"("operation":"0123456789abcdef0123456789abcdef","v":1})" },
        { "gift poll", A::GiftPoll {}, R"({"action":"encounter_poll","actor_profile":"op-7","v":1})" },
        { "gift create", A::GiftCreate { operation, "pal-2" },
            R"({"action":"encounter_create","actor_profile":"op-7",)"
            R"("operation":"0123456789abcdef0123456789abcdef","target_id":"pal-2","v":1})" },
        { "native item", A::Native { spawnItem(), false },
            R"({"action":"native_authorize","actor_profile":"op-7","generation":42,)"
            R"("operation":"0123456789abcdef0123456789abcdef","purpose":"spawn_item",)"
            R"("request_sha256":")"
                + anyDigest + R"(","rom":")" + kantoROM + R"(","v":1})" },
        { "native codes revalidated", A::Native { cheatCodes("actionReplayV3", 64), true },
            R"({"action":"native_revalidate","actor_profile":"op-7","code_count":64,)"
            R"("format":"actionReplayV3","generation":42,"operation":"0123456789abcdef0123456789abcdef",)"
            R"("purpose":"cheat_codes","request_sha256":")"
                + anyDigest + R"(","rom":")" + kantoROM + R"(","v":1})" },
        { "native encounter", A::Native { naturalShiny(), false },
            R"({"action":"native_authorize","actor_profile":"op-7","generation":42,"level":0,)"
            R"("operation":"0123456789abcdef0123456789abcdef","personality_entropy":7,)"
            R"("purpose":"next_wild_encounter","request_sha256":")"
                + naturalShinyDigest + R"(","rom":")" + kantoROM + R"(","shiny":true,"species":0,"v":1})" },
        { "gift claim", A::GiftNative { giftID, naturalShiny(), false },
            R"({"action":"encounter_claim","actor_profile":"op-7","generation":42,)"
            R"("gift_id":"fedcba9876543210fedcba9876543210","level":0,)"
            R"("operation":"0123456789abcdef0123456789abcdef","personality_entropy":7,)"
            R"("purpose":"next_wild_encounter","request_sha256":")"
                + naturalShinyDigest + R"(","rom":")" + kantoROM + R"(","shiny":true,"species":0,"v":1})" },
        { "gift revalidate", A::GiftNative { giftID, naturalShiny(), true },
            R"({"action":"encounter_revalidate","actor_profile":"op-7","generation":42,)"
            R"("gift_id":"fedcba9876543210fedcba9876543210","level":0,)"
            R"("operation":"0123456789abcdef0123456789abcdef","personality_entropy":7,)"
            R"("purpose":"next_wild_encounter","request_sha256":")"
                + naturalShinyDigest + R"(","rom":")" + kantoROM + R"(","shiny":true,"species":0,"v":1})" },
    };
    for (const auto& sample : cases)
        EXPECT_EQ(body(action(sample.kind)), sample.json) << sample.name;
}

TEST(ServiceAdminActionTest, RefusesEveryBrokenBound)
{
    const std::string text280(280, 'x');
    const struct {
        const char* name;
        A request;
        bool refused;
    } cases[] = {
        { "actor not an identifier", A { "op 7", A::Status {} }, true },
        { "roster limit 0", action(A::Roster { std::nullopt, 0 }), true },
        { "roster limit 101", action(A::Roster { std::nullopt, 101 }), true },
        { "roster cursor with a space", action(A::Roster { "a b", 10 }), true },
        { "roster empty cursor", action(A::Roster { "", 10 }), false },
        { "audit cursor -1", action(A::Audit { -1, 10 }), true },
        { "audit limit 101", action(A::Audit { std::nullopt, 101 }), true },
        { "announce countdown 59", action(A::Announce { operation, "Bye", 59 }), true },
        { "announce countdown 3600", action(A::Announce { operation, "Bye", 3600 }), false },
        { "announce countdown 3601", action(A::Announce { operation, "Bye", 3601 }), true },
        { "reason of 280",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", text280 }), false },
        { "reason of 281",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", text280 + "x" }),
            true },
        { "reason of blanks",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", " \n\u3000" }),
            true },
        { "reason with a tab",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", "a\tb" }), true },
        { "reason with DEL",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", "a\x7f" }), true },
        { "reason not UTF-8",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p1", "a\xff" }), true },
        { "target not an identifier",
            action(A::Moderate { A::Moderation::ban, operation, A::Scope::profile, "p/1", "why" }), true },
        { "operation in upper case", action(A::AnnounceCancel { "0123456789ABCDEF0123456789ABCDEF" }), true },
        { "operation of 31", action(A::AnnounceCancel { operation.substr(1) }), true },
        { "operation of 33", action(A::AnnounceCancel { operation + "0" }), true },
        { "gift target not an identifier", action(A::GiftCreate { operation, "" }), true },
        { "gift id in upper case",
            action(A::GiftNative { "FEDCBA9876543210FEDCBA9876543210", naturalShiny(), false }), true },
        { "gift of a chosen species",
            action(A::GiftNative { giftID,
                with(naturalShiny(),
                    [](auto& r) {
                        r.species = 25;
                        r.level = 5;
                        r.personalityEntropy = 12;
                        r.requestSHA256 = "5d36a7f5ac1dd5ae099bbed996d2d08f7a5056c20d0724cc937693c0f63eb41f";
                    }),
                false }),
            true },
    };
    for (const auto& sample : cases)
        EXPECT_EQ(refused(sample.request), sample.refused) << sample.name;
}

TEST(ServiceAdminActionTest, NativeRequestsKeepTheirPurposeBounds)
{
    const auto digestOf386 = "b4d081049370f90e58cffa386bcb55b65607881de730f6d4af000acfab3ad7d5";
    const struct {
        const char* name;
        ServiceAdminNativeRequest request;
        bool valid;
    } cases[] = {
        { "natural shiny", naturalShiny(), true },
        { "natural form not shiny", with(naturalShiny(), [](auto& r) { r.shiny = false; }), false },
        { "species 386 level 100",
            with(naturalShiny(),
                [&](auto& r) {
                    r.species = 386;
                    r.level = 100;
                    r.shiny = false;
                    r.personalityEntropy = 4294967295u;
                    r.requestSHA256 = digestOf386;
                }),
            true },
        { "species 387",
            with(naturalShiny(),
                [&](auto& r) {
                    r.species = 387;
                    r.level = 100;
                }),
            false },
        { "encounter digest of another encounter",
            with(naturalShiny(), [](auto& r) { r.personalityEntropy = 8u; }), false },
        { "encounter missing a field", with(naturalShiny(), [](auto& r) { r.personalityEntropy.reset(); }),
            false },
        { "encounter with a format", with(naturalShiny(), [](auto& r) { r.format = "raw"; }), false },
        { "next catch with its digest",
            with(spawnItem(),
                [](auto& r) {
                    r.purpose = Purpose::nextCatch;
                    r.requestSHA256 = nextCatchDigest;
                }),
            true },
        { "5x experience with the next catch's digest",
            with(spawnItem(),
                [](auto& r) {
                    r.purpose = Purpose::battleXP5;
                    r.requestSHA256 = nextCatchDigest;
                }),
            false },
        { "generation 0", with(spawnItem(), [](auto& r) { r.generation = 0; }), false },
        { "generation 2^53 - 1", with(spawnItem(), [](auto& r) { r.generation = 9007199254740991u; }), true },
        { "generation 2^53", with(spawnItem(), [](auto& r) { r.generation = 9007199254740992u; }), false },
        { "unknown ROM", with(spawnItem(), [](auto& r) { r.rom = std::string(40, 'a'); }), false },
        { "ROM in upper case",
            with(spawnItem(), [](auto& r) { r.rom = "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"; }), false },
        { "digest of 63", with(spawnItem(), [](auto& r) { r.requestSHA256.pop_back(); }), false },
        { "item with a format", with(spawnItem(), [](auto& r) { r.format = "raw"; }), false },
        { "item with a species", with(spawnItem(), [](auto& r) { r.species = 1; }), false },
        { "teleport", with(spawnItem(), [](auto& r) { r.purpose = Purpose::teleportSelf; }), true },
        { "codes 1", cheatCodes("gameSharkV12", 1), true },
        { "codes 0", cheatCodes("raw", 0), false },
        { "codes 65", cheatCodes("raw", 65), false },
        { "codes format in upper case", cheatCodes("RAW", 3), false },
        { "codes without a count", with(cheatCodes(), [](auto& r) { r.codeCount.reset(); }), false },
    };
    for (const auto& sample : cases) {
        EXPECT_EQ(refused(action(A::Native { sample.request, false })), !sample.valid) << sample.name;
        if (sample.valid)
            EXPECT_NO_THROW(sample.request.validate()) << sample.name;
        else
            EXPECT_THROW(sample.request.validate(), ServiceProfileError) << sample.name;
    }
}

TEST(ServiceAdminActionTest, ReadsItsEnumerationsOnlyByTheirExactRawValues)
{
    for (const auto moderation : A::allModerations)
        EXPECT_EQ(A::moderationFromRawValue(A::rawValue(moderation)), moderation);
    for (const auto scope : A::allScopes)
        EXPECT_EQ(A::scopeFromRawValue(A::rawValue(scope)), scope);
    EXPECT_EQ(ServiceAdminNativeRequest::purposeFromRawValue("battle_xp5"), Purpose::battleXP5);
    EXPECT_EQ(A::moderationFromRawValue("Ban"), std::nullopt);
    EXPECT_EQ(A::scopeFromRawValue("player"), std::nullopt);
    EXPECT_EQ(ServiceAdminNativeRequest::purposeFromRawValue("teleport"), std::nullopt);
}

} // namespace adminactiontests
} // namespace prylservices
