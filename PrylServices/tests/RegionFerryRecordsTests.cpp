/*
 * Fixes which JSON texts become ferry records and which text a record becomes again. Small
 * builders paste fragments into a quote or a destination, and decodes<Record> reduces the outcome
 * to true or false for the parameterized tables. The remaining tests compare decoded records field
 * by field, or compare written JSON byte for byte. The fragments are shared by many cases, so
 * changing one also changes the exact texts expected by the encoding cases.
 */
#include "PrylServices/WireJson.hpp"
#include "PrylServices/ferry/RegionFerryRecords.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

namespace prylservices::ferry {
namespace {

using Json = nlohmann::json;

// Must stay above plan, which copies it while the strings of this file are initialized in order.
const std::string place = R"({"region":"kanto","display":"Kanto","port":"Vermilion Harbor"})";
const std::string plan = R"({"source":)" + place + R"(,"destination":)" + place
    + R"(,"pokemon":[],"items":{"carried":[],"stay":[]},"money":0,"pc":"Boxes stay.","pokedex":"It travels."})";
const std::string head = R"({"revision":4,"digest":"abc"})";

// The members are pasted straight after the port, so a non-empty argument has to begin with a
// comma.
std::string destination(const std::string& members)
{
    return R"({"region":"johto","display":"Johto","port":"Olivine Harbor")" + members + "}";
}

// The default members are the two a quote cannot do without. A caller that passes its own replaces
// both, which is how the cases leave out at_port or source one at a time.
std::string quote(
    const std::string& destinations, const std::string& members = R"(,"at_port":true,"source":)" + head)
{
    return R"({"region":"kanto","display":"Kanto","port":"Vermilion Harbor","destinations":[)" + destinations
        + "]" + members + "}";
}

// Only WireDecodeError counts as a refusal. A typing mistake in a test's JSON throws nlohmann's
// parse error instead, which escapes and fails the test rather than passing as an expected false.
template <typename Record> bool decodes(const std::string& text)
{
    try {
        Json::parse(text).get<Record>();
        return true;
    } catch (const WireDecodeError&) {
        return false;
    }
}

// The name becomes part of the GoogleTest name, so it has to be unique within its suite and use
// only letters, digits or underscores.
struct DecodeCase {
    const char* name;
    std::string json;
    bool decodes;
};

class RegionFerryQuoteDecoding : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(RegionFerryQuoteDecoding, decodesOnlyWithEveryRequiredMemberOfItsType)
{
    EXPECT_EQ(decodes<RegionFerryQuote>(GetParam().json), GetParam().decodes) << GetParam().json;
}

// The cases follow three rules. A required member that is missing or has another JSON type refuses
// the whole quote, so 1 does not count as true and 1.5 does not count as a revision. An optional
// member may be null, which reads the same as leaving it out. Unknown members are ignored, also
// inside nested objects. A fault deep inside, such as a plan given as an array, refuses the outer
// quote too.
INSTANTIATE_TEST_SUITE_P(Cases, RegionFerryQuoteDecoding,
    ::testing::Values(DecodeCase { "noDestinations", quote(""), true },
        DecodeCase { "withoutSource", quote("", R"(,"at_port":true)"), false },
        DecodeCase { "withoutAtPort", quote("", R"(,"source":)" + head), false },
        DecodeCase { "atPortAsNumber", quote("", R"(,"at_port":1,"source":)" + head), false },
        DecodeCase { "blockedNull", quote("", R"(,"at_port":true,"blocked":null,"source":)" + head), true },
        DecodeCase {
            "destinationBare", quote(destination(R"(,"first_visit":true,"can_travel":false)")), true },
        DecodeCase { "destinationOptionalsNull",
            quote(destination(
                R"(,"first_visit":true,"can_travel":false,"head":null,"refusal":null,"plan":null)")),
            true },
        DecodeCase { "destinationWithoutFirstVisit", quote(destination(R"(,"can_travel":false)")), false },
        DecodeCase { "destinationWithoutCanTravel", quote(destination(R"(,"first_visit":true)")), false },
        DecodeCase { "destinationPlanNotObject",
            quote(destination(R"(,"first_visit":true,"can_travel":true,"plan":[])")), false },
        DecodeCase { "sourceWithExtraMembers",
            quote("", R"(,"at_port":true,"source":{"revision":1,"digest":"d","extra":[1]})"), true },
        DecodeCase { "sourceRevisionFraction",
            quote("", R"(,"at_port":true,"source":{"revision":1.5,"digest":"d"})"), false },
        DecodeCase { "sourceDigestNull",
            quote("", R"(,"at_port":true,"source":{"revision":1,"digest":null})"), false }),
    [](const auto& info) { return info.param.name; });

class RegionFerryPokemonDecoding : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(RegionFerryPokemonDecoding, decodesOnlyWithEveryRequiredMemberOfItsType)
{
    EXPECT_EQ(decodes<RegionFerryPokemon>(GetParam().json), GetParam().decodes) << GetParam().json;
}

// The first case is the valid base and each other case differs from it in one member. Notes must
// be present even when there are none: an empty array decodes, a missing one does not.
INSTANTIATE_TEST_SUITE_P(Cases, RegionFerryPokemonDecoding,
    ::testing::Values(
        DecodeCase { "emptyNotes",
            R"({"slot":0,"species":"Eevee","arrives_as":"Eevee","level":5,"egg":false,"shiny":false,"notes":[]})",
            true },
        DecodeCase { "withoutNotes",
            R"({"slot":0,"species":"Eevee","arrives_as":"Eevee","level":5,"egg":false,"shiny":false})",
            false },
        DecodeCase { "eggAsNumber",
            R"({"slot":0,"species":"Eevee","arrives_as":"Eevee","level":5,"egg":0,"shiny":false,"notes":[]})",
            false },
        DecodeCase { "noteNotText",
            R"({"slot":0,"species":"Eevee","arrives_as":"Eevee","level":5,"egg":false,"shiny":false,"notes":[3]})",
            false }),
    [](const auto& info) { return info.param.name; });

TEST(RegionFerryRecords, takesValuesAsTheServiceSendsThem)
{
    // Slot 99 and level 0 come through unchanged, so decoding checks types but not whether a value
    // makes sense in the game. The unknown nickname is dropped.
    const auto pokemon = Json::parse(
        R"({"slot":99,"species":"Eevee","arrives_as":"Eevee","level":0,"egg":true,"shiny":true,"notes":["Holds a Berry"],"nickname":"x"})")
                             .get<RegionFerryPokemon>();
    EXPECT_EQ(pokemon, (RegionFerryPokemon { 99, "Eevee", "Eevee", 0, true, true, { "Holds a Berry" } }));
    EXPECT_EQ(pokemon.id(), 99);

    // The optional members are spread out on purpose: the source has first_visit but no lands_at
    // and the destination the reverse, and likewise arrives_as and reason on the two items. A
    // mix-up between neighbouring optionals would therefore show. The negative money is kept as
    // sent.
    const auto decoded = Json::parse(
        R"({"source":{"region":"kanto","display":"Kanto","port":"P","first_visit":false,"x":1},)"
        R"("destination":{"region":"hoenn","display":"Hoenn","port":"Q","lands_at":"Dock"},"pokemon":[],)"
        R"("items":{"carried":[{"item":"Potion","quantity":2,"arrives_as":"Super Potion"}],"stay":[{"item":"Bike","quantity":1,"reason":"Key item"}]},)"
        R"("money":-5,"pc":"pc","pokedex":"dex"})")
                             .get<RegionFerryPlan>();
    const RegionFerryPlan expected { { "kanto", "Kanto", "P", false, std::nullopt },
        { "hoenn", "Hoenn", "Q", std::nullopt, "Dock" }, {},
        { { { "Potion", 2, "Super Potion", std::nullopt } }, { { "Bike", 1, std::nullopt, "Key item" } } },
        -5, "pc", "dex" };
    EXPECT_EQ(decoded, expected);
}

TEST(RegionFerryRecords, itemQuantityAsTextDoesNotDecode)
{
    EXPECT_FALSE(decodes<RegionFerryItem>(R"({"item":"Potion","quantity":"2"})"));
    // The same item with a real number decodes, so the quotes around the 2 are the only cause of
    // the refusal above.
    EXPECT_TRUE(decodes<RegionFerryItem>(R"({"item":"Potion","quantity":2})"));
}

// The plan inside the arrival holds two places without first_visit and still decodes; the arrival
// itself does not without its own.
TEST(RegionFerryRecords, arrivalNeedsFirstVisitWhereAPlacesDoesNot)
{
    const std::string receipt = R"("receipt":{"rom":"r","campaign":"c","revision":2,"digest":"d"})";
    // Left without its closing brace, so that each expectation below can add the last member or
    // simply close the object.
    const std::string arrival = R"({"state":"arrived","operation":"op","region":"johto","region_revision":3,)"
        + receipt + R"(,"plan":)" + plan;
    EXPECT_TRUE(decodes<RegionFerryArrival>(arrival + R"(,"first_visit":false})"));
    EXPECT_FALSE(decodes<RegionFerryArrival>(arrival + "}"));
}

struct EncodeCase {
    const char* name;
    std::string json;
    std::string encoded;
};

class RegionFerryEncoding : public ::testing::TestWithParam<EncodeCase> { };

// Absent optionals are left out, and a decoded record writes the same bytes each time.
TEST_P(RegionFerryEncoding, writesTheRecordsOwnKeys)
{
    // nlohmann::json keeps object keys sorted, which is why the expected texts list at_port before
    // destinations whatever the order of the input.
    const Json decoded = Json::parse(GetParam().json).get<RegionFerryQuote>();
    EXPECT_EQ(decoded.dump(), GetParam().encoded);
}

// In the first case the null head and the unknown x disappear. In the second, refusal, blocked and
// the nested plan are written because they have values, while the item's null reason is left out.
INSTANTIATE_TEST_SUITE_P(Cases, RegionFerryEncoding,
    ::testing::Values(
        EncodeCase { "bareQuote",
            quote(
                R"({"region":"johto","display":"Johto","port":"O","first_visit":true,"can_travel":false,"head":null,"x":2})"),
            R"({"at_port":true,"destinations":[{"can_travel":false,"display":"Johto","first_visit":true,"port":"O","region":"johto"}],)"
            R"("display":"Kanto","port":"Vermilion Harbor","region":"kanto","source":{"digest":"abc","revision":4}})" },
        EncodeCase { "itemsWithoutOptionals",
            quote(
                destination(R"(,"first_visit":false,"can_travel":true,"refusal":"r","plan":{"source":)"
                    + place + R"(,"destination":)" + place
                    + R"(,"pokemon":[],"items":{"carried":[{"item":"Potion","quantity":3,"reason":null}],"stay":[]},"money":7,"pc":"p","pokedex":"d"})"),
                R"(,"at_port":false,"blocked":"closed","source":)" + head),
            R"({"at_port":false,"blocked":"closed","destinations":[{"can_travel":true,"display":"Johto","first_visit":false,)"
            R"("plan":{"destination":{"display":"Kanto","port":"Vermilion Harbor","region":"kanto"},)"
            R"("items":{"carried":[{"item":"Potion","quantity":3}],"stay":[]},"money":7,"pc":"p","pokedex":"d","pokemon":[],)"
            R"("source":{"display":"Kanto","port":"Vermilion Harbor","region":"kanto"}},"port":"Olivine Harbor","refusal":"r","region":"johto"}],)"
            R"("display":"Kanto","port":"Vermilion Harbor","region":"kanto","source":{"digest":"abc","revision":4}})" }),
    [](const auto& info) { return info.param.name; });

TEST(RegionFerryRecords, itemsCompareAndHashByEveryMember)
{
    const RegionFerryItem potion { "Potion", 2, std::nullopt, std::nullopt };
    // Five entries go in and four remain, since only the repeated potion is equal to another. An
    // empty arrives_as is a value and differs from an absent one.
    const std::unordered_set<RegionFerryItem> items { potion, { "Potion", 2, "", std::nullopt },
        { "Potion", 2, std::nullopt, "why" }, { "Potion", 3, std::nullopt, std::nullopt }, potion };
    EXPECT_EQ(items.size(), 4u);
    EXPECT_TRUE(items.contains(RegionFerryItem { "Potion", 2, std::nullopt, std::nullopt }));
    EXPECT_NE(potion, (RegionFerryItem { "Potion", 2, "", std::nullopt }));
}

TEST(RegionFerryRecords, destinationNamesItsGameRegionOnlyForTheSix)
{
    RegionFerryDestination there;
    there.region = "kanto-radical";
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(there.gameRegion());
    EXPECT_EQ(there.gameRegion()->value(), ServiceGameRegion::kantoRadical);
    EXPECT_EQ(there.id(), "kanto-radical");
    // The match is exact and case-sensitive, so "Kanto" names no game region although "kanto"
    // does.
    for (const char* other : { "Kanto", "sinnoh", "" }) {
        there.region = other;
        EXPECT_FALSE(there.gameRegion()) << other;
    }
}

} // namespace
} // namespace prylservices::ferry
