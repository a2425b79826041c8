/*
 * Checks the value rules of the Nuzlocke records: the bounds of a run card, the byte layout and
 * matching of a migration obedience record, the client mode for a region or cartridge, and the
 * conditions for a recovery authorization. Most tests take a valid sample, apply one change from a
 * table and compare the verdict. No client or server takes part, and the tests share no state.
 */
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"

#include "ProfileSamples.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

using samples::Json;

// Limits are tested in pairs, the last accepted value beside the first refused one: 32 and 33
// badges, 1000000 and 1000001 deaths, 10799997 and 10799998 seconds.
TEST(ServiceNuzlockeRunCardTests, KeepsItsBounds)
{
    const std::pair<std::function<void(ServiceNuzlockeRunCard&)>, bool> cases[] = {
        { [](auto& c) { c.badges = 32; }, true },
        { [](auto& c) { c.badges = 33; }, false },
        { [](auto& c) { c.deaths = 1000000; }, true },
        { [](auto& c) { c.deaths = 1000001; }, false },
        { [](auto& c) { c.playtimeSeconds = 10799997; }, true },
        { [](auto& c) { c.playtimeSeconds = 10799998; }, false },
        { [](auto& c) { c.regions.assign(4, ServiceGameRegion::kanto); }, false },
        { [](auto& c) {
             // Two regions are few enough to pass the count, so this row shows that a repeated
             // region is refused by itself.
             c.regions = { ServiceGameRegion::kanto, ServiceGameRegion::kanto };
         },
            false },
        { [](auto& c) { c.endReason = "wiped out"; }, false },
    };
    for (const auto& [change, valid] : cases) {
        // Built anew for each row, so a change cannot carry over into the next one.
        ServiceNuzlockeRunCard card { 1, 0, std::nullopt, false, std::nullopt, { ServiceGameRegion::johto } };
        change(card);
        EXPECT_EQ(card.isValid(), valid) << card.toJson().dump();
    }
}

TEST(ServiceMigrationObedienceTests, PacksTrainerAndEntriesLeastSignificantByteFirst)
{
    ServiceMigrationObedience record;
    record.trainer.id = 1;
    // The last entry has values above one byte to show the order: 258 is 0x0102 and packs as 2, 1,
    // 0, 0, while 65536 packs as 0, 0, 1, 0. An entry takes eight bytes, its first value before
    // its second.
    record.entries = { { 1, 2 }, { 3, 4 }, { 258, 65536 } };
    EXPECT_EQ(record.trainerIDBytes(), (std::vector<std::uint8_t> { 1, 0, 0, 0 }));
    record.trainer.id = 0x0a0b0c0d;
    EXPECT_EQ(record.trainerIDBytes(), (std::vector<std::uint8_t> { 0x0d, 0x0c, 0x0b, 0x0a }));
    EXPECT_EQ(record.entryBytes(),
        (std::vector<std::uint8_t> {
            1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 2, 1, 0, 0, 0, 0, 1, 0 }));
    // A record without entries packs to an empty vector, with no count or padding.
    record.entries.clear();
    EXPECT_TRUE(record.entryBytes().empty());
}

// Parsing accepts the malformed documents below without throwing; matches is what turns them down.
TEST(ServiceMigrationObedienceTests, MatchesOnlyAWellFormedRecordOfTheCharacter)
{
    const std::string id = samples::characterID;
    const std::pair<std::function<void(Json&)>, bool> cases[] = {
        { [](Json&) {}, true },
        { [](Json& r) { r["v"] = 2; }, false },
        { [](Json& r) { r["revision"] = 0; }, false },
        { [](Json& r) { r["rom"] = samples::kantoROM; }, false },
        { [](Json& r) { r["scope_digest"] = std::string(64, '0'); }, false },
        { [](Json& r) { r["provenance_digest"] = std::string(64, 'F'); }, false },
        { [](Json& r) { r["trainer"]["name"] = "ffffffffffffffff"; }, true },
        { [](Json& r) { r["trainer"]["name"] = "0011223344556677"; }, false },
        { [](Json& r) { r["trainer"]["name"] = "ffffffffffffff"; }, false },
        { [](Json& r) { r["trainer"]["gender"] = 2; }, false },
        { [](Json& r) {
             // The same pair twice: entries must not repeat.
             r["entries"] = { { { "pid", 1 }, { "ot", 2 } }, { { "pid", 1 }, { "ot", 2 } } };
         },
            false },
        { [](Json& r) {
             r["entries"] = Json::array();
             // The pids 0 to 755 are all different, so this row and the next differ in their count
             // alone: 756 entries fit, 757 do not.
             for (int pid = 0; pid < 756; ++pid)
                 r["entries"].push_back({ { "pid", pid }, { "ot", 1 } });
         },
            true },
        { [](Json& r) {
             r["entries"] = Json::array();
             for (int pid = 0; pid < 757; ++pid)
                 r["entries"].push_back({ { "pid", pid }, { "ot", 1 } });
         },
            false },
    };
    for (const auto& [change, matches] : cases) {
        auto document = samples::migrationObedience(id, samples::radicalROM, 3);
        change(document);
        auto record = ServiceMigrationObedience::fromJson(document);
        // The cartridge is passed from the record itself, so the row with the other ROM fails
        // although argument and record agree.
        EXPECT_EQ(record.matches(id, record.rom, 3), matches) << document.dump();
    }
    auto record
        = ServiceMigrationObedience::fromJson(samples::migrationObedience(id, samples::radicalROM, 3));
    EXPECT_FALSE(record.matches(id, samples::radicalROM, 2));
    EXPECT_FALSE(record.matches("other", samples::radicalROM, 3));
    // Record and argument agree on revision 0 here, yet the match fails, because a revision starts
    // at 1.
    auto zeroRevision
        = ServiceMigrationObedience::fromJson(samples::migrationObedience(id, samples::radicalROM, 0));
    EXPECT_FALSE(zeroRevision.matches(id, samples::radicalROM, 0));
}

// The redux region and the radical cartridge lead to the replacement client, plain johto and the
// kanto cartridge to the area pools, so both lookups must stay in step.
TEST(ServiceNuzlockeModesTests, ChoosesByRegionAndCartridge)
{
    EXPECT_EQ(ServiceNuzlockeModes::clientForRegion("johto-redux"), "nuzlocke-replacement-v1");
    EXPECT_EQ(ServiceNuzlockeModes::clientForRegion("johto"), "nuzlocke-area-pools-v1");
    EXPECT_EQ(ServiceNuzlockeModes::clientForROM(samples::radicalROM), "nuzlocke-replacement-v1");
    EXPECT_EQ(ServiceNuzlockeModes::clientForROM(samples::kantoROM), "nuzlocke-area-pools-v1");
}

TEST(ServiceNuzlockeRecoveryAuthorizationTests, RequiresAnEndedRunOfThisApp)
{
    // Parses the profile and builds the authorization in one call, so an expected throw may come
    // from either step.
    auto make = [](const Json& profile, std::int64_t expiresAt) {
        return ServiceNuzlockeRecoveryAuthorization(ServiceGameProfile::fromJson(profile), "authority",
            "login", "recovery-token-0123456789", expiresAt);
    };
    EXPECT_NO_THROW(make(samples::endedNuzlockeProfile(), 10));
    EXPECT_ANY_THROW(make(samples::endedNuzlockeProfile(), 0));
    auto running = samples::endedNuzlockeProfile();
    // The end of a run is recorded in two places, and both are changed so that the profile
    // describes a running game consistently.
    running.erase("run_ended");
    running["run_card"]["ended"] = false;
    EXPECT_ANY_THROW(make(running, 10));
    auto authorization = make(samples::endedNuzlockeProfile(), 10);
    // The text carries none of the fields, so printing an authorization does not reveal its token.
    EXPECT_EQ(authorization.description(), "ServiceNuzlockeRecoveryAuthorization(<redacted>)");
}

} // namespace
} // namespace prylservices
