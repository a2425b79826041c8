#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(CanonicalJson, SortsKeysAtEveryDepthWithoutWhitespace)
{
    const json value = json::parse(R"({ "b": 1, "a": { "z": [3, 2, 1], "m": null }, "A": true })");
    EXPECT_EQ(platform::canonicalJson(value), R"({"A":true,"a":{"m":null,"z":[3,2,1]},"b":1})");
}

TEST(CanonicalJson, KeepsSlashesAndUnicodeAsTheyAre)
{
    const json value = { { "path", "/v2/save" }, { "name", "Pokémon ♀" } };
    EXPECT_EQ(platform::canonicalJson(value), "{\"name\":\"Pokémon ♀\",\"path\":\"/v2/save\"}");
}

TEST(CanonicalJson, EscapesOnlyWhatJsonRequires)
{
    const json value = { { "text", "quote\" backslash\\ newline\n tab\t bell\x07" } };
    EXPECT_EQ(platform::canonicalJson(value), R"({"text":"quote\" backslash\\ newline\n tab\t bell\u0007"})");
}

TEST(CanonicalJson, SameValueGivesSameDigestWhateverTheInputOrder)
{
    const json first = json::parse(R"({"x":1,"y":[true,false]})");
    const json second = json::parse("{\n  \"y\" : [ true , false ],\n  \"x\" : 1\n}");
    EXPECT_EQ(platform::sha256Hex(platform::canonicalJson(first)),
        platform::sha256Hex(platform::canonicalJson(second)));
}

TEST(CanonicalJson, RefusesInvalidUtf8)
{
    const json value = { { "bad", std::string("\xc3\x28") } };
    EXPECT_THROW(platform::canonicalJson(value), json::type_error);
}

} // namespace
