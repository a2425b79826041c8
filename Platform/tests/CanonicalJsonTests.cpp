/*
 * Checks the one text form each JSON value is written in, which makes digests of equal values
 * equal, and the two shortcuts around it. The project's parser and its shorter path for canonical
 * text are compared with the library's parser and with the writer. The check of a text against a
 * value is compared with writing the value out. A shared list of valid and broken texts feeds all
 * three comparisons.
 */
#include "Platform/CanonicalJson.hpp"
#include "Platform/Digest.hpp"
#include "Platform/JsonReading.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

TEST(CanonicalJson, SortsKeysAtEveryDepthWithoutWhitespace)
{
    // Keys sort by byte value, so "A" comes before "a"; the array keeps its order because order is
    // part of its value.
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
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    const json value = { { "bad", std::string("\xc3\x28") } };
    EXPECT_THROW(platform::canonicalJson(value), json::type_error);
}

// Texts of every kind, canonical and not, valid JSON and not.
const std::vector<std::string> jsonTexts {
    "{}",
    "[]",
    "0",
    "-0",
    "7",
    "-7",
    "18446744073709551615",
    "18446744073709551616",
    "-9223372036854775808",
    "-9223372036854775809",
    "1.5",
    "1e2",
    "1E2",
    "-0.0",
    "01",
    "-",
    "--1",
    "true",
    "false",
    "null",
    "tru",
    "nul",
    "\"\"",
    "\"abc\"",
    "\"a\\\"b\"",
    "\"a\\u0041\"",
    "\"a/b\"",
    "\"Pok\xc3\xa9mon\"",
    "\"\x7f\"",
    "\"bad\xc3\x28\"",
    "\"tab\there\"",
    "\"unterminated",
    "{\"a\":1,\"b\":[1,2,{\"c\":null}],\"d\":\"x\"}",
    "{\"b\":1,\"a\":2}",
    "{\"a\":1,\"a\":2}",
    "{\"A\":1,\"a\":2}",
    " {}",
    "{} ",
    "{\"a\" :1}",
    "{\"a\": 1}",
    "[1,]",
    "[1 ,2]",
    "{\"a\":1,}",
    "[",
    "{\"a\"",
    "{\"a\":}",
    "{1:2}",
    "",
    "[1,2,3]x",
    "[true,false,null]",
    "{\"n\":-5,\"u\":5,\"z\":0}",
    std::string(100, '[') + std::string(100, ']'),
    std::string(40, '[') + "1" + std::string(40, ']'),
};

// The same tree: every value of the same type, not only equal as numbers.
bool sameTree(const json& first, const json& second)
{
    // The library's == treats numbers of different types as equal, such as a signed 5 and an
    // unsigned 5, so the types are compared first.
    if (first.type() != second.type())
        return false;
    if (first.is_object()) {
        if (first.size() != second.size())
            return false;
        // Objects iterate in key order, so equal objects line up pair by pair; the size check
        // above keeps the second iterator from running past its end.
        for (auto one = first.begin(), other = second.begin(); one != first.end(); ++one, ++other) {
            if (one.key() != other.key() || !sameTree(one.value(), other.value()))
                return false;
        }
        return true;
    }
    if (first.is_array()) {
        if (first.size() != second.size())
            return false;
        for (std::size_t index = 0; index < first.size(); ++index) {
            if (!sameTree(first[index], second[index]))
                return false;
        }
        return true;
    }
    // Two discarded values, the results of failed parses, do not compare equal in the library, yet
    // here they mean that both parsers refused the text.
    return first == second || (first.is_discarded() && second.is_discarded());
}

TEST(CanonicalJson, ParsesEveryTextAsTheLibrarysParserDoes)
{
    // With its last argument false the library returns a discarded value for broken text instead
    // of throwing, so refusals are compared too.
    for (const std::string& text : jsonTexts)
        EXPECT_TRUE(sameTree(platform::parseJson(text), json::parse(text, nullptr, false))) << text;
}

// What the shorter path reads it reads from the value's own canonical text, so that a reader of such text
// need not write the value again to compare.
TEST(CanonicalJson, ReadsByTheShorterPathOnlyTheCanonicalTextOfWhatItReads)
{
    for (const std::string& text : jsonTexts) {
        // An empty result only means that the shorter path declined the text, which is allowed for
        // any text here; what it does accept must be written back byte for byte.
        if (const std::optional<json> plain = platform::plainCanonicalJson(text))
            EXPECT_EQ(platform::canonicalJson(*plain), text);
    }
}

// Values of every kind, those with no canonical text among them.
std::vector<json> comparedValues()
{
    std::vector<json> values;
    for (const std::string& text : jsonTexts) {
        json value = json::parse(text, nullptr, false);
        if (!value.is_discarded())
            values.push_back(std::move(value));
    }
    values.push_back({ { "fraction", 1.5 }, { "text", "plain" } });
    values.push_back({ { "escaped", "line\nbreak" }, { "quote", "\"" } });
    // Both numbers are written as 5 although their types differ, so the comparison must go by the
    // text and not by the type.
    values.push_back({ { "signed", std::int64_t { 5 } }, { "unsigned", std::uint64_t { 5 } } });
    values.push_back(json::binary(std::vector<std::uint8_t> { 1, 2, 3 }));
    // The invalid UTF-8 makes writing throw, so no text at all may count as this value's canonical
    // form.
    values.push_back({ { "bad", std::string("\xc3\x28") }, { "first", 1 } });
    return values;
}

// Against each value, its canonical text and that text with each byte changed, cut short or lengthened:
// the comparison says what comparing with the written text says.
TEST(CanonicalJson, TellsItsTextFromEveryOtherAsTheWrittenTextDoes)
{
    for (const json& value : comparedValues()) {
        std::string canonical;
        try {
            canonical = platform::canonicalJson(value);
        } catch (const json::exception&) {
            // The value cannot be written, so a plausible text takes its place; every comparison
            // with it and its variants must then be false.
            canonical = R"({"bad":"\u00c3(","first":1})";
        }
        std::vector<std::string> texts { canonical, canonical + " ",
            canonical.substr(0, canonical.size() / 2), "" };
        for (std::size_t at = 0; at < canonical.size(); ++at) {
            std::string changed = canonical;
            // A byte that is already 'x' becomes 'y', so each variant differs from the canonical
            // text in exactly one place.
            changed[at] = changed[at] == 'x' ? 'y' : 'x';
            texts.push_back(std::move(changed));
        }
        for (const std::string& text : texts) {
            // Stays false when writing throws: a value without canonical text matches nothing.
            bool written = false;
            try {
                written = platform::canonicalJson(value) == text;
            } catch (const json::exception&) {
            }
            // The message replaces invalid UTF-8, because a strict dump would throw while the
            // failure is being described.
            EXPECT_EQ(platform::isCanonicalJsonOf(text, value), written)
                << value.dump(-1, ' ', false, json::error_handler_t::replace) << " against " << text;
        }
    }
}

} // namespace
