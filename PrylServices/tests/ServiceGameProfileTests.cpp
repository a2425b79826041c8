/*
 * Checks how a character's game profile is decoded from JSON, validated and turned into an account
 * provisioning. Decoding and validation are separate steps: fromJson() rejects fields that are
 * missing or unreadable, while validate() judges whether the decoded fields agree with each other
 * and lie in range. The large table starts its rows from a sample document and edits it with small
 * builders, so that a row breaks the one rule it names. The other tests cover derived flags, null
 * fields, region titles and the join's token.
 */
#include "PrylServices/ServiceGameProfile.hpp"

#include "ProfileSamples.hpp"
#include "PrylNetwork/ServiceProfileError.hpp"
#include "PrylServices/ServiceAccountError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

using samples::Json;

// change edits a sample in place and may replace it outright; valid tells whether validate()
// should accept the result.
struct GameProfileCase {
    const char* name;
    std::function<void(Json&)> change;
    bool valid;
};

// The flag and the versions belong together: a seed version without the flag is refused, and so is
// the flag without versions. Rows about other Nuzlocke rules start from here so that they do not
// fail on this one.
void nuzlockeCharacter(Json& p)
{
    p["nuzlocke"] = true;
    p["seed_version"] = 1;
    p["rules_version"] = 1;
}

// State, resume mode and the missing save fields depend on each other. Putting a campaign back
// makes the profile invalid, and so does a fresh intro on an initialized character.
void initializing(Json& p)
{
    p["state"] = "initializing";
    p["resume_mode"] = "fresh_intro";
    p.erase("campaign");
    p.erase("save_counter");
    p.erase("save_revision");
}

// A pending travel needs these three entries in step. Setting only the state and resume mode back
// leaves a travel block that an initialized profile may not carry.
void travelling(Json& p)
{
    p["state"] = "travel_pending";
    p["resume_mode"] = "ferry_recovery";
    p["travel"] = { { "transfer", std::string(32, 'a') }, { "destination", "johto" },
        { "phase", "awaiting_initialization" } };
}

// Wins, losses and draws must add up to rated, as in 1 + 0 + 0 = 1, and delta must be 0 when
// nothing was rated. One row passes INT64_MAX wins, 1 loss and INT64_MIN rated: with wrapping
// arithmetic that sum would match, so the check has to notice the overflow.
Json battle(std::int64_t rating, std::int64_t wins, std::int64_t losses, std::int64_t draws,
    std::int64_t rated, std::int64_t delta)
{
    return Json { { "rating", rating }, { "wins", wins }, { "losses", losses }, { "draws", draws },
        { "rated", rated }, { "delta", delta } };
}

// A mask is 124 lower-case hex digits, thus 62 bytes or 496 bits, of which 493 may be used. The
// first 61 bytes hold flags 1 to 488, so in the last byte 1f sets flags 489 to 493, while 20 sets
// bit 5, which is flag 494 and refused. The caught mask stays zero so that the outcome depends on
// seen.
Json sharedDex(const std::string& seen)
{
    return Json { { "policy", "quor-dex-v1" }, { "seen", seen }, { "caught", std::string(124, '0') } };
}

TEST(ServiceGameProfileTests, ValidatesConsistency)
{
    const GameProfileCase cases[] = {
        { "sample", [](Json&) {}, true },
        { "seed without nuzlocke", [](Json& p) { p["seed_version"] = 1; }, false },
        { "nuzlocke, seed 2",
            [](Json& p) {
                nuzlockeCharacter(p);
                p["seed_version"] = 2;
            },
            true },
        { "nuzlocke without versions", [](Json& p) { p["nuzlocke"] = true; }, false },
        { "recovery pending without ended",
            [](Json& p) {
                // A pending recovery presupposes a run that has ended, and run_ended is not set
                // here.
                nuzlockeCharacter(p);
                p["run_recovery_pending"] = true;
            },
            false },
        { "ended without card",
            [](Json& p) {
                // run_ended needs a run card, and the card's own ended flag must say the same. The
                // next rows break that pair from either side.
                nuzlockeCharacter(p);
                p["run_ended"] = true;
            },
            false },
        { "ended card without flag",
            [](Json& p) {
                p = samples::endedNuzlockeProfile();
                p.erase("run_ended");
            },
            false },
        { "ended card with flag", [](Json& p) { p = samples::endedNuzlockeProfile(); }, true },
        { "open card with ended flag",
            [](Json& p) {
                p = samples::endedNuzlockeProfile();
                p["run_card"]["ended"] = false;
            },
            false },
        { "nuzlocke with battle",
            [](Json& p) {
                // The same battle figures pass in the next row without Nuzlocke, so it is the
                // combination that is refused.
                nuzlockeCharacter(p);
                p["battle"] = battle(1200, 1, 0, 0, 1, 12);
            },
            false },
        { "battle", [](Json& p) { p["battle"] = battle(1200, 1, 0, 0, 1, 12); }, true },
        { "battle sum wrong", [](Json& p) { p["battle"] = battle(1200, 1, 1, 0, 1, 12); }, false },
        { "battle overflowing sum",
            [](Json& p) { p["battle"] = battle(1200, INT64_MAX, 1, 0, INT64_MIN, 0); }, false },
        { "battle delta without battles", [](Json& p) { p["battle"] = battle(1200, 0, 0, 0, 0, 3); }, false },
        { "initialized with fresh intro", [](Json& p) { p["resume_mode"] = "fresh_intro"; }, false },
        { "initializing", initializing, true },
        { "initializing with campaign",
            [](Json& p) {
                initializing(p);
                p["campaign"] = "c";
            },
            false },
        { "save revision 0", [](Json& p) { p["save_revision"] = 0; }, false },
        { "save counter 0", [](Json& p) { p["save_counter"] = 0; }, true },
        { "campaign not identifier", [](Json& p) { p["campaign"] = "a b"; }, false },
        { "travelling", travelling, true },
        { "initialized with travel",
            [](Json& p) {
                travelling(p);
                p["state"] = "initialized";
                p["resume_mode"] = "authoritative_continue";
            },
            false },
        { "upper-case transfer",
            [](Json& p) {
                // The builder's transfer has the same length and letter in lower case and passes,
                // so the case of the letters decides.
                travelling(p);
                p["travel"]["transfer"] = std::string(32, 'A');
            },
            false },
        { "travel home",
            [](Json& p) {
                // A journey has to lead away from the home region; the builder's johto is
                // accepted.
                travelling(p);
                p["travel"]["destination"] = "kanto";
            },
            false },
        { "seen 494 national_493",
            [](Json& p) {
                // The scope sets the upper limit: 494 is one too many for 493 and fits under 898
                // in the next row. Without a scope the limit is 386, so 387 fails there.
                p["stats"]["pokedex_seen"] = 494;
                p["stats"]["pokedex_scope"] = "national_493";
            },
            false },
        { "seen 494 national_898",
            [](Json& p) {
                p["stats"]["pokedex_seen"] = 494;
                p["stats"]["pokedex_scope"] = "national_898";
            },
            true },
        { "seen 387 without scope", [](Json& p) { p["stats"]["pokedex_seen"] = 387; }, false },
        { "caught -1", [](Json& p) { p["stats"]["pokedex_caught"] = -1; }, false },
        { "money 999999", [](Json& p) { p["stats"]["money"] = 999999; }, true },
        { "money 1000000", [](Json& p) { p["stats"]["money"] = 1000000; }, false },
        { "capacity 0", [](Json& p) { p["stats"]["badge_capacity"] = 0; }, false },
        { "party 7", [](Json& p) { p["stats"]["party_count"] = 7; }, false },
        { "status other", [](Json& p) { p["stats"]["status"] = "unknown"; }, false },
        { "rom upper case", [](Json& p) { p["rom"] = "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC"; }, false },
        { "region revision 0", [](Json& p) { p["region_revision"] = 0; }, false },
        { "name of two", [](Json& p) { p["username"] = "ab"; }, false },
        { "shared dex", [](Json& p) { p["shared_dex"] = sharedDex(std::string(122, '0') + "1f"); }, true },
        { "shared dex flag 494", [](Json& p) { p["shared_dex"] = sharedDex(std::string(122, '0') + "20"); },
            false },
        { "shared dex upper case", [](Json& p) { p["shared_dex"] = sharedDex(std::string(122, '0') + "1F"); },
            false },
        { "obedience on retail",
            [](Json& p) {
                // An obedience record is accepted only on a replacement cartridge, so the record
                // for the retail one fails even though it names the right character.
                p["migration_obedience"]
                    = samples::migrationObedience(samples::characterID, samples::kantoROM, 1);
            },
            false },
        { "obedience on replacement",
            [](Json& p) {
                p = samples::endedNuzlockeProfile();
                p["migration_obedience"]
                    = samples::migrationObedience(samples::characterID, samples::radicalROM, 1);
            },
            true },
        { "obedience for another revision",
            [](Json& p) {
                // Same record as in the row before except for the revision: 2 does not match the
                // profile's region revision, whereas 1 did.
                p = samples::endedNuzlockeProfile();
                p["migration_obedience"]
                    = samples::migrationObedience(samples::characterID, samples::radicalROM, 2);
            },
            false },
    };
    for (const auto& entry : cases) {
        auto document = samples::gameProfile();
        entry.change(document);
        // Decoding stands outside the EXPECT macros and must succeed for the invalid rows too; an
        // exception here would end the test. This ties the rules in the table to validate() and
        // not to fromJson().
        auto profile = ServiceGameProfile::fromJson(document);
        if (entry.valid)
            EXPECT_NO_THROW(profile.validate()) << entry.name;
        else
            EXPECT_THROW(profile.validate(), prylnetwork::ServiceProfileError) << entry.name;
    }
}

TEST(ServiceGameProfileTests, DerivedFlagsAndBounds)
{
    auto document = samples::gameProfile();
    nuzlockeCharacter(document);
    // Seed version 2 passes validate(), as the table shows, yet its rules are not supported. Code
    // that applies the rules must therefore ask supportsNuzlockeRules() and not just nuzlocke().
    document["seed_version"] = 2;
    auto profile = ServiceGameProfile::fromJson(document);
    EXPECT_TRUE(profile.nuzlocke());
    EXPECT_FALSE(profile.supportsNuzlockeRules());
    EXPECT_EQ(ServiceGameProfile::pokedexBound(std::nullopt), 386);
    // Scope names are matched exactly. The capital N makes the name unknown, which gives the same
    // limit as no scope.
    EXPECT_EQ(ServiceGameProfile::pokedexBound("National_493"), 386);
    EXPECT_EQ(ServiceGameProfile::pokedexBound("national_493"), 493);
    EXPECT_EQ(ServiceGameProfile::pokedexBound("national_898"), 898);
    // 122 digits are 61 bytes and 126 are 63, one too few and one too many; both give no result
    // instead of being padded or cut.
    EXPECT_FALSE(ServiceGameProfile::SharedDex::bytes(std::string(122, '0')));
    EXPECT_FALSE(ServiceGameProfile::SharedDex::bytes(std::string(126, '0')));
}

TEST(ServiceGameProfileTests, DecodingTreatsNullAsAbsentAndRoundTrips)
{
    auto document = samples::endedNuzlockeProfile();
    document["battle"] = nullptr;
    document["world_activity"] = samples::worldActivity();
    document["unknown"] = "ignored";
    auto profile = ServiceGameProfile::fromJson(document);
    EXPECT_FALSE(profile.battle);
    // The unknown key is ignored on decoding, so equality after the round trip concerns the known
    // fields. An absent field is left out of the output and not written as null.
    EXPECT_EQ(ServiceGameProfile::fromJson(profile.toJson()), profile);
    EXPECT_FALSE(profile.toJson().contains("battle"));

    auto badState = samples::gameProfile();
    // State names are case-sensitive, and an unknown one already fails in decoding, before
    // validate() could run.
    badState["state"] = "Initialized";
    EXPECT_THROW(ServiceGameProfile::fromJson(badState), WireDecodeError);
    auto missingStats = samples::gameProfile();
    missingStats.erase("stats");
    EXPECT_THROW(ServiceGameProfile::fromJson(missingStats), WireDecodeError);
}

TEST(ServiceGameProfileTests, MovedCharacterNamesItsRegion)
{
    EXPECT_EQ(regionTitle(ServiceProfileMove { "p", "red", "johto-redux" }), "Johto");
    // A wire value that names no known region is shown as it stands, so a moved character still
    // gets a label.
    EXPECT_EQ(regionTitle(ServiceProfileMove { "p", "red", "sinnoh" }), "sinnoh");
}

TEST(ServiceGameProfileTests, JoinBecomesAProvisioningForTheCharacter)
{
    auto server = ServiceProfile::make("Tellurim", "https://play.example.org", "account-1",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", "/quor");
    ServiceProfileJoin join { ServiceGameProfile::fromJson(samples::gameProfile()), "authority", 2000000000,
        "character-token-0123456789" };
    // The player comes from the join's profile, the path prefix from the server and the token from
    // the join.
    auto provisioning = join.provisioning(server);
    EXPECT_EQ(provisioning.profile.playerID, samples::characterID);
    EXPECT_EQ(provisioning.profile.pathPrefix, "/quor");
    EXPECT_EQ(provisioning.token, "character-token-0123456789");
    // The fixed text keeps the token out of anything that prints the description.
    EXPECT_EQ(join.description(), "ServiceProfileJoin(<redacted>)");

    // The token is checked when the provisioning is built, not when the join is filled in, so a
    // join that worked before now throws.
    join.token = "short";
    EXPECT_THROW(join.provisioning(server), ServiceAccountError);
}

} // namespace
} // namespace prylservices
