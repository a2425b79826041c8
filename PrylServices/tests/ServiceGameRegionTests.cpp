/*
 * Pins down how regions map to wire strings, titles and cartridge hashes, and which regions are
 * offered under which switches. The wire string identifies a region in parsing and JSON, while
 * titles are for display. One test swaps a hash that the ferry code looks up as well and puts it
 * back for the tests that follow.
 */
#include "PrylServices/ServiceGameRegion.hpp"

#include "PrylFerry/FerryRegion.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using Regions = std::vector<ServiceGameRegion>;

TEST(ServiceGameRegionTests, ParsesOnlyTheExactWireValues)
{
    for (const auto& region : ServiceGameRegion::allCases())
        EXPECT_EQ(ServiceGameRegion::fromRawValue(region.rawValue()), region);
    // Parsing neither trims nor folds case, and it does not take an underscore for a hyphen.
    for (const auto* text : { "Kanto", "kanto ", "", "johto_redux", "KANTO-RADICAL" })
        EXPECT_FALSE(ServiceGameRegion::fromRawValue(text)) << text;
}

TEST(ServiceGameRegionTests, TitlesDistinguishClassicFromReplacementRegions)
{
    EXPECT_EQ(ServiceGameRegion(ServiceGameRegion::kanto).title(), "Classic Kanto");
    EXPECT_EQ(ServiceGameRegion(ServiceGameRegion::kantoRadical).title(), "Kanto");
    EXPECT_EQ(
        ServiceGameRegion(ServiceGameRegion::hoenn).romSHA1(), "f3ae088181bf583e55daf962a92bb46f4f1d07b7");
    // rfind with position 0 can match only at the start of the title, so this requires the prefix
    // on the regions that are not test games and forbids it on the others.
    for (const auto& region : ServiceGameRegion::allCases())
        EXPECT_EQ(region.isTestGame(), region.title().rfind("Classic ", 0) != 0) << region.rawValue();
}

TEST(ServiceGameRegionTests, HackRegionsNameTheirDerivedGames)
{
    using R = ServiceGameRegion;
    const std::tuple<R::Case, const char*, const char*, const char*> hacks[] = {
        { R::kantoRadical, "964f951a0fdaf209e4ea1344883ef0d557bb3a80", "Kanto", "Radical Red 4.1" },
        { R::johtoRedux, "891496dd316484c2bc99d63abe64b35a13ba34ce", "Johto", "Crystal Advance Redux" },
        { R::hoennInclement, "207ed266cf2ebd209da0c0076eeda9c828d880f1", "Hoenn", "Inclement Emerald" },
    };
    for (const auto& [region, sha1, title, gameTitle] : hacks) {
        EXPECT_EQ(R(region).romSHA1(), sha1);
        EXPECT_EQ(R(region).title(), title);
        EXPECT_EQ(R(region).gameTitle(), gameTitle);
    }
    EXPECT_EQ(R::inclementEmeraldPokedexScope, "national_898");
}

TEST(ServiceGameRegionTests, AStandInBecomesItsRegionsCartridgeAndNoOtherRegions)
{
    using R = ServiceGameRegion;
    // Kept for the restore at the end, because standIn() changes the hash for later lookups too,
    // not just for one region object.
    const std::string kanto = R(R::kanto).romSHA1();
    std::vector<std::string> others;
    for (const auto& region : R::allCases())
        if (region != R::kanto)
            others.push_back(region.romSHA1());

    R::standIn(R::kanto, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(R(R::kanto).romSHA1(), "0123456789abcdef0123456789abcdef01234567");
    // The ferry travels to the same stand-in.
    EXPECT_EQ(prylferry::rom(prylferry::FerryRegion::kanto), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(prylferry::rom(prylferry::FerryRegion::johto), R(R::johto).romSHA1());
    std::vector<std::string> othersAfter;
    for (const auto& region : R::allCases())
        if (region != R::kanto)
            othersAfter.push_back(region.romSHA1());
    EXPECT_EQ(othersAfter, others);
    // Other tests compare against the real hashes, so the change must not outlive this one. The
    // checks above are EXPECT, so a mismatch does not skip the restore.
    R::standIn(R::kanto, kanto);
    EXPECT_EQ(R(R::kanto).romSHA1(), "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc");
    EXPECT_EQ(prylferry::rom(prylferry::FerryRegion::kanto), kanto);
}

struct ListCase {
    bool testGames;
    bool launched;
    Regions expected;
};

TEST(ServiceGameRegionTests, OffersRegionsByTheTwoSwitches)
{
    using R = ServiceGameRegion;
    // The comparisons cover order as well: the replacements begin with kantoRadical on their own,
    // but in the full list they follow the classic regions in reverse.
    const Regions replacements { R::kantoRadical, R::johtoRedux, R::hoennInclement };
    const Regions all { R::kanto, R::johto, R::hoenn, R::hoennInclement, R::johtoRedux, R::kantoRadical };
    const Regions standard { R::kanto, R::johto, R::hoenn };
    // Once launched is true the test-game switch no longer matters. Before that it chooses between
    // the full list and the three classic regions.
    const ListCase cases[] = {
        { true, true, replacements },
        { false, true, replacements },
        { true, false, all },
        { false, false, standard },
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(R::boards(entry.testGames, entry.launched), entry.expected);
        EXPECT_EQ(R::creatable(entry.testGames, entry.launched), entry.expected);
    }
    // visible() takes no launch switch and matches the two rows with launched false.
    EXPECT_EQ(R::visible(true), all);
    EXPECT_EQ(R::visible(false), standard);
}

TEST(ServiceGameRegionTests, CodesAsItsWireString)
{
    nlohmann::json encoded = ServiceGameRegion(ServiceGameRegion::johtoRedux);
    EXPECT_EQ(encoded, "johto-redux");
    EXPECT_EQ(
        wirejson::asRegion(nlohmann::json("hoenn-inclement"), "region"), ServiceGameRegion::hoennInclement);
    // A misspelled region and a value of another JSON type raise the same decode error, so callers
    // need to handle only one.
    EXPECT_THROW(wirejson::asRegion(nlohmann::json("Hoenn"), "region"), WireDecodeError);
    EXPECT_THROW(wirejson::asRegion(nlohmann::json(3), "region"), WireDecodeError);
}

} // namespace
} // namespace prylservices
