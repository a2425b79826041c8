/*
 * Tests RegionalManifest::decode with whole replies, and RegionalHoldingLocation with location
 * texts. Most tests start from a sealed reply(), change it, seal it again and decode it, so that
 * the changed member is judged and not a stale digest. Two kinds of refusal are kept apart:
 * scopeChanged for a well-formed reply that belongs to another request, save or credential, and
 * invalidManifest for one that breaks the format or its own consistency. The cartridge test also
 * changes state shared by the whole process, which it has to restore.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"

#include "PrylCore/RegionCartridgeStandIn.hpp"
#include "PrylRegionalPolicy/RegionalDigest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace prylregionalpolicy {
namespace {

using namespace fixtures;
using Case = RegionalManifestError::Case;

// Four holdings, two in the party and two in the PC. They are in the text order a reply needs,
// where pc:0:10 precedes pc:0:2 because '1' sorts before '2'. Only party:1 stays home.
nlohmann::json threeHoldings()
{
    return nlohmann::json::array({ holding("party:0", '1'), holding("party:1", '2', false),
        holding("pc:0:10", '3'), holding("pc:0:2", '4') });
}

// Leaves the digests as they are, so a caller that changed a member must seal first, unless the
// stale digest is what it tests.
RegionalManifest decoded(const nlohmann::json& made, const RegionalManifestRequest& asked = request())
{
    return RegionalManifest::decode(body(made), asked, credentialDigest());
}

// Every location of a full game: six party slots and 420 PC slots, in reply order.
nlohmann::json fullHoldings()
{
    std::vector<std::string> wires;
    for (int slot = 0; slot < 6; ++slot)
        wires.push_back("party:" + std::to_string(slot));
    // wire() splits the index into boxes of 30 slots: 59 becomes pc:1:29 and 419 becomes pc:13:29.
    for (int index = 0; index < 420; ++index)
        wires.push_back(RegionalHoldingLocation::pc(index).wire());
    // Numeric order isn't reply order. Without this sort pc:0:2 would come before pc:0:10 and the
    // decoder would refuse the list.
    std::ranges::sort(wires);
    nlohmann::json holdings = nlohmann::json::array();
    for (std::size_t index = 0; index < wires.size(); ++index) {
        nlohmann::json made = holding(wires[index], '0');
        const std::string number = std::to_string(index);
        // Instances must be unique within a manifest, so each is the zero-padded index, from 0 to
        // 425, in place of the '0' passed above.
        made["instance"] = hex('0', 32 - number.size()) + number;
        holdings.push_back(std::move(made));
    }
    return holdings;
}

// A test cartridge standing in for a region's game is that region's regional cartridge, in place of the
// retail one; the other regions keep theirs.
TEST(RegionalManifestTest, ACartridgeStandingInForARegionIsItsRegionalCartridge)
{
    const std::string retail = "7acf9d4c14b570a375402cb4dd2619f910a8a45b";
    const std::string standIn(40, 'c');
    // Changes a process-wide registration that later regions() calls read.
    prylcore::standInRegionCartridge("johto", standIn);
    const auto regions = RegionalManifest::regions();
    prylcore::standInRegionCartridge("johto", retail);
    EXPECT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions.count(standIn) ? regions.at(standIn) : "", "johto");
    EXPECT_FALSE(regions.contains(retail));
    EXPECT_EQ(RegionalManifest::regions().at(retail), "johto");
    EXPECT_EQ(regions.at("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc"), "kanto");
}

TEST(RegionalManifestTest, KeepsTheCheckedReplyOfItsRequest)
{
    const nlohmann::json made = reply(request(), threeHoldings());
    const RegionalManifest manifest = decoded(made);
    EXPECT_EQ(manifest.request(), request());
    EXPECT_EQ(manifest.pcRevision(), 9);
    EXPECT_EQ(manifest.pcDigest(), hex('9', 64));
    EXPECT_EQ(manifest.credentialDigest(), credentialDigest());
    EXPECT_EQ(manifest.inventoryDigest(), made["inventory_digest"]);
    EXPECT_EQ(manifest.manifestDigest(), made["manifest_digest"]);
    EXPECT_FALSE(manifest.geography());
    // The decoder keeps the order of the reply, so pc(10) stands before pc(2) here as well.
    const std::vector<RegionalHolding> expected {
        { hex('1', 32), 1, RegionalHoldingLocation::party(0), hex('a', 64), true },
        { hex('2', 32), 1, RegionalHoldingLocation::party(1), hex('a', 64), false },
        { hex('3', 32), 1, RegionalHoldingLocation::pc(10), hex('a', 64), true },
        { hex('4', 32), 1, RegionalHoldingLocation::pc(2), hex('a', 64), true },
    };
    EXPECT_EQ(manifest.holdings(), expected);
    // Decoding the same reply twice gives equal manifests.
    EXPECT_EQ(decoded(made), manifest);
}

TEST(RegionalManifestTest, DigestsCoverValuesNotTheBytesReceived)
{
    const nlohmann::json made = reply(request(), threeHoldings());
    // The same members pretty-printed: other whitespace and order of members than the canonical bytes.
    const std::string spaced = made.dump(2);
    EXPECT_EQ(RegionalManifest::decode(bytes(spaced), request(), credentialDigest()), decoded(made));

    nlohmann::json changed = made;
    // party:1 was false. Nothing is sealed again, so the digests no longer match the holdings.
    changed["holdings"][1]["traveler_for_region"] = true;
    EXPECT_EQ(failure([&] { decoded(changed); }), invalidManifest);
    changed = made;
    // The PC revision lies outside the holdings, so the inventory digest still matches and only
    // the manifest digest can expose this change.
    changed["pc"]["revision"] = 10;
    EXPECT_EQ(failure([&] { decoded(changed); }), invalidManifest);
    changed = made;
    // A reference into `changed`, so the transform below edits the reply in place.
    std::string& inventoryDigest = changed["inventory_digest"].get_ref<std::string&>();
    std::ranges::transform(inventoryDigest, inventoryDigest.begin(), [](char c) { return std::toupper(c); });
    // seal() would replace the upper-case inventory digest with a fresh one. Renewing only the
    // manifest digest leaves the spelling of the inventory digest as the sole reason to refuse.
    sealManifestDigest(changed);
    EXPECT_EQ(failure([&] { decoded(changed); }), invalidManifest);
}

TEST(RegionalManifestTest, RefusesHostileRepliesWithTheirError)
{
    struct Hostile {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        Case expected;
    };
    // Walks `path` from the top level and replaces what it finds there. operator[] inserts a
    // missing member, which is how "extra" and "geography" get added. Path and value are captured
    // by copy, since the change runs later.
    const auto set = [](std::vector<std::string> path, nlohmann::json value) {
        return [path, value](nlohmann::json& made) {
            nlohmann::json* target = &made;
            for (const std::string& key : path)
                target = &(*target)[key];
            *target = value;
        };
    };
    const auto erase = [](std::string key) { return [key](nlohmann::json& made) { made.erase(key); }; };
    // Replaces the holdings and recounts `occupied` to match, so a case fails for its holdings and
    // not for a wrong count. The second character tells the kinds apart: 'c' in "pc", 'a' in
    // "party".
    const auto holdings = [](std::vector<nlohmann::json> elements) {
        return [elements](nlohmann::json& made) {
            made["holdings"] = elements;
            made["pc"]["occupied"] = std::ranges::count_if(
                elements, [](const nlohmann::json& e) { return e["location"].get<std::string>()[1] == 'c'; });
        };
    };
    // A scope member of the wrong type is malformed, so the account 7 gives invalidManifest while
    // "account-2" gives scopeChanged. The nonce is judged before the PC member: with both wrong,
    // the answer is scopeChanged. The receipt rows rest on revision 3, whose base must be 2, with
    // a digest and, unless the purpose is a trade delivery, no trade. "occupied off by one" claims
    // 1 where the holdings list two PC slots.
    for (const Hostile& hostile :
        std::vector<Hostile> {
            { "unknown member", set({ "extra" }, 1), Case::invalidManifest },
            { "geography unasked", set({ "geography" }, nullptr), Case::invalidManifest },
            { "schema 2", set({ "schema" }, 2), Case::invalidManifest },
            { "state", set({ "state" }, "manifest"), Case::invalidManifest },
            { "no receipt", erase("receipt"), Case::invalidManifest },
            { "another nonce", set({ "nonce" }, hex('f', 32)), scopeChanged },
            { "another nonce before a malformed member",
                [](nlohmann::json& made) {
                    made["nonce"] = hex('f', 32);
                    made["pc"] = "none";
                },
                scopeChanged },
            { "account a number", set({ "account" }, 7), Case::invalidManifest },
            { "another account", set({ "account" }, "account-2"), scopeChanged },
            { "another character", set({ "profile" }, "player.b"), scopeChanged },
            { "another cartridge", set({ "rom" }, std::string(RegionalGeography::johtoROM)), scopeChanged },
            { "another region", set({ "region" }, "johto"), scopeChanged },
            { "another region revision", set({ "region_revision" }, 3), scopeChanged },
            { "another credential", set({ "credential_digest" }, hex('0', 64)), scopeChanged },
            { "receipt of another counter", set({ "receipt", "counter" }, 42), scopeChanged },
            { "receipt of another revision", set({ "receipt", "revision" }, 4), scopeChanged },
            { "receipt of another digest", set({ "receipt", "digest" }, hex('e', 64)), scopeChanged },
            { "receipt of another player", set({ "receipt", "player" }, "player.b"), scopeChanged },
            { "receipt without a member", [](nlohmann::json& made) { made["receipt"].erase("trade"); },
                Case::invalidManifest },
            { "receipt transaction", set({ "receipt", "transaction" }, hex('e', 31)), Case::invalidManifest },
            { "enrollment at revision 3",
                [](nlohmann::json& made) {
                    made["receipt"]["purpose"] = "enrollment";
                    made["receipt"]["base_revision"] = 0;
                    made["receipt"]["base_digest"] = nullptr;
                },
                Case::invalidManifest },
            { "trade delivery without a trade", set({ "receipt", "purpose" }, "trade-delivery"),
                Case::invalidManifest },
            { "checkpoint naming a trade", set({ "receipt", "trade" }, hex('7', 32)), Case::invalidManifest },
            { "base revision not the one before", set({ "receipt", "base_revision" }, 1),
                Case::invalidManifest },
            { "base digest null", set({ "receipt", "base_digest" }, nullptr), Case::invalidManifest },
            { "unknown purpose", set({ "receipt", "purpose" }, "gift"), Case::invalidManifest },
            { "capacity 419", set({ "pc", "capacity" }, 419), Case::invalidManifest },
            { "occupied 421", set({ "pc", "occupied" }, 421), Case::invalidManifest },
            { "occupied off by one", set({ "pc", "occupied" }, 1), Case::invalidManifest },
            { "pc revision 0", set({ "pc", "revision" }, 0), Case::invalidManifest },
            { "holding with a sixth member", set({ "holdings" }, { { { "x", 1 } } }), Case::invalidManifest },
            { "holding not an object", set({ "holdings" }, { 1 }), Case::invalidManifest },
            { "holdings not an array", set({ "holdings" }, nlohmann::json::object()), Case::invalidManifest },
            { "same instance twice", holdings({ holding("party:0", '1'), holding("party:1", '1') }),
                Case::invalidManifest },
            { "same location twice", holdings({ holding("party:0", '1'), holding("party:0", '2') }),
                Case::invalidManifest },
            { "party gap", holdings({ holding("party:0", '1'), holding("party:2", '2') }),
                Case::invalidManifest },
            { "pc out of order", holdings({ holding("pc:0:2", '1'), holding("pc:0:10", '2') }),
                Case::invalidManifest },
            { "pc before party", holdings({ holding("pc:0:0", '1'), holding("party:0", '2') }),
                Case::invalidManifest },
            { "epoch 0",
                set({ "holdings" },
                    { { { "instance", hex('1', 32) }, { "epoch", 0 }, { "location", "party:0" },
                        { "boxed_digest", hex('a', 64) }, { "traveler_for_region", true } } }),
                Case::invalidManifest },
            { "traveler a number",
                set({ "holdings" },
                    { { { "instance", hex('1', 32) }, { "epoch", 1 }, { "location", "party:0" },
                        { "boxed_digest", hex('a', 64) }, { "traveler_for_region", 1 } } }),
                Case::invalidManifest },
        }) {
        SCOPED_TRACE(hostile.what);
        // Made anew for each case, so no change carries over into the next.
        nlohmann::json made = reply(request(), threeHoldings());
        hostile.change(made);
        // Without new digests each changed reply would be refused for its digest alone, and the
        // rule named by the case would go untested.
        seal(made);
        EXPECT_EQ(failure([&] { decoded(made); }), hostile.expected);
    }
}

TEST(RegionalManifestTest, ReceiptHistoriesOfEveryPurpose)
{
    // An enrollment is accepted only as revision 1, with base 0 and no base digest. The fixture's
    // receipt already has base 0 at this revision, but it carries a digest and another purpose.
    const RegionalManifestRequest first = request(save(RegionalGeography::kantoROM, 1));
    nlohmann::json enrollment = reply(first);
    enrollment["receipt"]["purpose"] = "enrollment";
    enrollment["receipt"]["base_revision"] = 0;
    enrollment["receipt"]["base_digest"] = nullptr;
    seal(enrollment);
    EXPECT_NO_THROW(decoded(enrollment, first));

    // Revision 5 gets base revision 4 and a base digest from the fixture, which fits each of the
    // four purposes below.
    const RegionalManifestRequest fifth = request(save(RegionalGeography::kantoROM, 5));
    for (const char* purpose :
        { "online-checkpoint", "ferry-arrival", "social-delivery", "trade-delivery" }) {
        SCOPED_TRACE(purpose);
        nlohmann::json made = reply(fifth);
        made["receipt"]["purpose"] = purpose;
        // A trade delivery must name its trade, and the other purposes must leave it null. The
        // string_view compares characters, where two plain pointers would compare addresses.
        if (std::string_view(purpose) == "trade-delivery")
            made["receipt"]["trade"] = hex('7', 32);
        seal(made);
        EXPECT_NO_THROW(decoded(made, fifth));
    }
}

TEST(RegionalManifestTest, GeographyIsPresentExactlyWhenAsked)
{
    // The request names the geography policy, so the fixture answers with schema 2 and a geography
    // in which both titles are held.
    const nlohmann::json made = reply(geographyRequest());
    const RegionalManifest manifest = decoded(made, geographyRequest());
    ASSERT_TRUE(manifest.geography());
    EXPECT_TRUE(manifest.geography()->allowMtSilver());
    EXPECT_EQ(manifest.geography()->kantoReceipt(), save(RegionalGeography::kantoROM, 5, 7));

    // The schema stays 2 here, so the missing geography is what gets refused.
    nlohmann::json without = made;
    without.erase("geography");
    seal(without);
    EXPECT_EQ(failure([&] { decoded(without, geographyRequest()); }), invalidManifest);
    // The reverse case: the geography is present, but schema 1 doesn't go with a request that
    // asked for one.
    nlohmann::json schemaOne = made;
    schemaOne["schema"] = 1;
    seal(schemaOne);
    EXPECT_EQ(failure([&] { decoded(schemaOne, geographyRequest()); }), invalidManifest);
    // The ROM still belongs to Johto. Region and ROM must name the same game, and a mismatch
    // counts as another scope.
    nlohmann::json kanto = made;
    kanto["region"] = "kanto";
    seal(kanto);
    EXPECT_EQ(failure([&] { decoded(kanto, geographyRequest()); }), scopeChanged);
}

TEST(RegionalManifestTest, HoldsAFullGameButNotOneHoldingMore)
{
    // 6 party slots and 420 PC slots make 426 holdings, which also shows that a full game fits
    // within the byte limit.
    nlohmann::json full = reply(request(), fullHoldings());
    EXPECT_EQ(decoded(full).holdings().size(), 426u);
    // A full game has no free location left, so the extra holding has to repeat one. Its instance
    // is new, and `occupied` is raised along with it to keep the count in step.
    full["holdings"].push_back(holding("pc:13:29", 'f'));
    full["pc"]["occupied"] = 421;
    seal(full);
    EXPECT_EQ(failure([&] { decoded(full); }), invalidManifest);

    // A game without holdings is valid too: the count is 0 and the inventory digest covers an
    // empty array.
    const nlohmann::json empty = reply(request());
    EXPECT_TRUE(decoded(empty).holdings().empty());
}

TEST(RegionalManifestTest, RefusesAnOversizedBodyAndABadCredentialDigest)
{
    std::vector<std::uint8_t> oversized = body(reply(request()));
    // Adds spaces before the closing brace until the body is one byte over the limit. Whitespace
    // doesn't affect the digests, so size is the only thing wrong.
    oversized.insert(oversized.end() - 1, RegionalManifest::maximumBytes + 1 - oversized.size(), ' ');
    EXPECT_EQ(failure([&] { RegionalManifest::decode(oversized, request(), credentialDigest()); }),
        invalidManifest);

    nlohmann::json made = reply(request());
    // The reply and the expected digest agree, so this isn't a scope mismatch: the upper-case
    // spelling itself is refused, hence invalidManifest.
    made["credential_digest"] = hex('A', 64);
    seal(made);
    EXPECT_EQ(
        failure([&] { RegionalManifest::decode(body(made), request(), hex('A', 64)); }), invalidManifest);
}

TEST(RegionalHoldingLocationTest, ReadsOnlyTheOneSpellingOfEachLocation)
{
    // A PC index is box * 30 + slot: pc:13:29 is 13 * 30 + 29 = 419, the last slot, and pc:1:2 is
    // 32.
    EXPECT_EQ(RegionalHoldingLocation("party:5"), RegionalHoldingLocation::party(5));
    EXPECT_EQ(RegionalHoldingLocation("pc:13:29"), RegionalHoldingLocation::pc(419));
    EXPECT_EQ(RegionalHoldingLocation("pc:1:2").index(), 32);
    EXPECT_EQ(RegionalHoldingLocation::pc(59).wire(), "pc:1:29");
    // Covers numbers just past the range (party:6, box 14, slot 30), leading zeros, signs, missing
    // or extra parts, wrong case and a trailing space. With one spelling for each slot, comparing
    // texts is enough to find a location used twice.
    for (const char* refused : { "party:6", "pc:14:0", "pc:0:30", "pc:1", "party:", "party:05", "pc:01:2",
             "pc:1:2:3", "party:+1", "party:-0", "Party:1", "pc::1", "party:1 ", "" }) {
        SCOPED_TRACE(refused);
        // The variable needs its name: RegionalHoldingLocation(refused); would declare a new
        // variable called `refused` and never read the text.
        EXPECT_EQ(failure([&] { RegionalHoldingLocation location(refused); }), invalidManifest);
    }
}

} // namespace
} // namespace prylregionalpolicy
