/*
 * Pins down the JSON values that ferry messages are made of, the names of the regions, and the
 * text checks of FerryCodec. Bytes are decoded into a FerryValue and encoded again, so decoding,
 * equality and canonical output are tested against each other. The remaining tests try names,
 * identifiers and hex strings at the edges of what is accepted.
 */
#include "FerryFixtures.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace prylferry {
namespace {

using fixtures::bytes;
using fixtures::text;

TEST(FerryValueTest, DecodesEachJsonKindAsItsOwnCase)
{
    struct Case {
        const char* json;
        FerryValue expected;
    };
    // The integer 1 and the string "1" are separate entries because they must not decode to equal
    // values. The two long numbers are the smallest and largest signed 64-bit integers, which have
    // to survive without rounding.
    for (const Case& decoded : {
             Case { "null", nullptr },
             Case { "true", true },
             Case { "false", false },
             Case { "1", 1 },
             Case { "\"1\"", "1" },
             Case { "[]", FerryValue::Array {} },
             Case { "{}", FerryValue::Object {} },
             Case { "-9223372036854775808", std::numeric_limits<std::int64_t>::min() },
             Case { "9223372036854775807", std::numeric_limits<std::int64_t>::max() },
             Case { "{\"a\":[7,{\"b\":null}]}",
                 FerryValue::Object {
                     { "a", FerryValue::Array { 7, FerryValue::Object { { "b", nullptr } } } } } },
         }) {
        SCOPED_TRACE(decoded.json);
        const FerryValue value = FerryValue::decode(bytes(decoded.json));
        EXPECT_EQ(value, decoded.expected);
        EXPECT_EQ(FerryValue::decode(FerryCodec::encode(value)), value);
    }
    // The typed readers do not convert: true is not read as 1, nor 1 as true or as text. They come
    // back empty instead of throwing.
    EXPECT_FALSE(FerryValue::decode(bytes("true")).integer());
    EXPECT_FALSE(FerryValue::decode(bytes("1")).boolean());
    EXPECT_FALSE(FerryValue::decode(bytes("1")).string());
}

TEST(FerryValueTest, RefusesNumbersThatAreNotSigned64BitIntegersAndTextThatIsNotJson)
{
    // "1.0" and "1e2" are refused although their values are whole, so the spelling counts and not
    // only the value. 9223372036854775808 is one above the largest signed 64-bit integer.
    for (const char* refused : { "1.5", "1.0", "1e2", "9223372036854775808", "[1, 2.5]", "{\"a\":0.1}", "",
             "nul", "{\"a\":1", "1 2", "[1,]" }) {
        SCOPED_TRACE(refused);
        EXPECT_THROW(FerryValue::decode(bytes(refused)), FerryJsonError);
    }
}

TEST(FerryValueTest, EncodesCanonicallyWithSortedKeysAndNoWhitespace)
{
    // The keys are given out of order at both levels, so sorting must reach nested objects, while
    // the array stays 2, 1. The slash is written without an escape.
    const FerryValue nested = FerryValue::Object { { "zeta", FerryValue::Array { 2, 1, "a/b" } },
        { "alpha", FerryValue::Object { { "b", true }, { "a", nullptr } } }, { "mid", -5 } };
    EXPECT_EQ(
        text(FerryCodec::encode(nested)), R"({"alpha":{"a":null,"b":true},"mid":-5,"zeta":[2,1,"a/b"]})");
}

TEST(FerryValueTest, ObjectsIgnoreKeyOrderButArraysKeepTheirOrder)
{
    EXPECT_EQ(FerryValue::decode(bytes(R"({"a":1,"b":2})")), FerryValue::decode(bytes(R"({"b":2,"a":1})")));
    EXPECT_NE(FerryValue::decode(bytes("[1,2]")), FerryValue::decode(bytes("[2,1]")));
    EXPECT_NE(FerryValue(1), FerryValue("1"));
    EXPECT_NE(FerryValue(nullptr), FerryValue(false));
}

TEST(FerryValueTest, MembersExistOnlyInObjects)
{
    const FerryValue object = FerryValue::Object { { "key", 3 } };
    // Stops the test on a null pointer, since the next line dereferences it.
    ASSERT_NE(object.member("key"), nullptr);
    EXPECT_EQ(object.member("key")->integer(), 3);
    EXPECT_EQ(object.member("other"), nullptr);
    // The string and the array both contain the text "key", which still does not count as a
    // member.
    for (const FerryValue& other :
        { FerryValue("key"), FerryValue(FerryValue::Array { "key" }), FerryValue() })
        EXPECT_EQ(other.member("key"), nullptr);
}

TEST(FerryRegionTest, RegionsAreNamedExactlyAndBoundToTheirCartridges)
{
    EXPECT_EQ(ferryRegion("kanto"), FerryRegion::kanto);
    EXPECT_EQ(ferryRegion("johto"), FerryRegion::johto);
    EXPECT_EQ(ferryRegion("hoenn"), FerryRegion::hoenn);
    for (const char* other : { "Kanto", "KANTO", "kanto-radical", "johto-redux", "hoenn-inclement", "" })
        EXPECT_FALSE(ferryRegion(other)) << other;
    EXPECT_EQ(rom(FerryRegion::kanto), "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc");
    EXPECT_EQ(rom(FerryRegion::johto), "7acf9d4c14b570a375402cb4dd2619f910a8a45b");
    EXPECT_EQ(rom(FerryRegion::hoenn), "f3ae088181bf583e55daf962a92bb46f4f1d07b7");
    // Going from region to name and back covers every entry of allFerryRegions, including one
    // added later.
    for (const FerryRegion region : allFerryRegions)
        EXPECT_EQ(ferryRegion(rawValue(region)), region);
}

TEST(FerryCodecTest, IdentifiersAreOneTo64PlainAsciiBytes)
{
    for (const std::string& accepted : { std::string("a"), std::string("Red_2.b-9"), std::string(64, 'x') })
        EXPECT_TRUE(FerryCodec::identifier(accepted)) << accepted;
    // The lengths 0 and 65 lie just outside the accepted range of 1 to 64. The last entry ends in
    // a two-byte UTF-8 letter, and neither byte is ASCII.
    for (const std::string& refused : { std::string(), std::string(65, 'x'), std::string("a b"),
             std::string("a/b"), std::string("a@b"), std::string("caf\xc3\xa9") })
        EXPECT_FALSE(FerryCodec::identifier(refused)) << refused;
}

TEST(FerryCodecTest, HexIsPresentExactLengthAndLowercase)
{
    const std::string digits = "0123456789abcdef0123456789abcdef";
    EXPECT_TRUE(FerryCodec::hex(&digits, 32));
    // One capital letter, 31 digits, 33 digits and a letter beyond f: each breaks a single part of
    // the rule.
    for (const std::string& refused : { std::string("0123456789Abcdef0123456789abcdef"), digits.substr(1),
             digits + "0", std::string(32, 'g') })
        EXPECT_FALSE(FerryCodec::hex(&refused, 32)) << refused;
    // A missing string is refused like a malformed one, so callers need no null check of their
    // own.
    EXPECT_FALSE(FerryCodec::hex(nullptr, 32));
}

TEST(FerryCodecTest, FreshIdentifiersAre32LowercaseHexDigitsAndDiffer)
{
    const std::string first = platform::freshIdentifier();
    const std::string second = platform::freshIdentifier();
    EXPECT_TRUE(FerryCodec::hex(&first, 32)) << first;
    EXPECT_NE(first, second);
}

} // namespace
} // namespace prylferry
