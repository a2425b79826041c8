/*
 * Pins the strict JSON grammar that RegionalJSON accepts and the limits it sets on size, depth,
 * string length, numbers and array length. Accepted documents go through canonicalOf(), which
 * decodes them and writes them back with RegionalDigest::canonical, so one comparison covers both
 * reader and writer. Refused ones go through failure() and must all give invalidManifest. Most
 * limits are tested in pairs, with the last accepted value in one test and the first refused value
 * in another.
 */
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalJSON.hpp"

#include <gtest/gtest.h>

namespace prylregionalpolicy {
namespace {

using fixtures::bytes;
using fixtures::failure;
using fixtures::text;

std::string canonicalOf(std::string_view document)
{
    return text(RegionalDigest::canonical(RegionalJSON(bytes(document)).decode()));
}

// Wraps `innermost` in `depth` objects: nested(2, "1") is {"k":{"k":1}}.
std::string nested(int depth, std::string_view innermost)
{
    std::string document(innermost);
    for (int level = 0; level < depth; ++level)
        document = "{\"k\":" + document + "}";
    return document;
}

// An object holding an array of `count` zeros: arrayOf(3) is {"a":[0,0,0]}.
std::string arrayOf(std::size_t count)
{
    std::string elements;
    for (std::size_t index = 0; index < count; ++index)
        elements += index == 0 ? "0" : ",0";
    return "{\"a\":[" + elements + "]}";
}

TEST(RegionalJSONTest, ReadsWhatTheCanonicalWriterWritesBackByteForByte)
{
    struct Case {
        std::string document;
        std::string canonical;
    };
    // The canonical form sorts members by name, drops whitespace and leaves "/" unescaped. The
    // other rows sit on a limit: the number 2^63 - 1, names and texts of 128 characters, a value
    // inside four containers, and 426 elements.
    for (const Case& read : {
             Case { "{}", "{}" },
             Case { " \t\r\n{ \"b\" :\t1 ,\n\"a\"\r: [ true , null, \"x/y\" ] }\n ",
                 R"({"a":[true,null,"x/y"],"b":1})" },
             Case { R"({"zero":0,"max":9223372036854775807,"t":true,"f":false,"n":null})",
                 R"({"f":false,"max":9223372036854775807,"n":null,"t":true,"zero":0})" },
             Case { R"({"e":[],"o":{},"s":""})", R"({"e":[],"o":{},"s":""})" },
             Case { R"({"a":[true,false,null]})", R"({"a":[true,false,null]})" },
             Case { "{\"" + std::string(128, 'k') + "\":\"" + std::string(128, '~') + "\"}",
                 "{\"" + std::string(128, 'k') + "\":\"" + std::string(128, '~') + "\"}" },
             Case { nested(4, "{}"), nested(4, "{}") },
             Case { "{\"k\":{\"k\":{\"k\":{\"k\":[]}}}}", "{\"k\":{\"k\":{\"k\":{\"k\":[]}}}}" },
             Case { arrayOf(426), arrayOf(426) },
         }) {
        SCOPED_TRACE(read.document.substr(0, 80));
        EXPECT_EQ(canonicalOf(read.document), read.canonical);
    }
}

TEST(RegionalJSONTest, ReordersAndWhitespaceLeaveTheCanonicalBytesUnchanged)
{
    // Members are reordered at both levels, but the array keeps its order, because element order
    // is part of the value.
    EXPECT_EQ(canonicalOf(R"({"b":{"d":1,"c":[2,{"f":"/","e":true}]},"a":null})"),
        canonicalOf(
            " { \"a\" : null , \"b\" : { \"c\" : [ 2 , { \"e\" : true , \"f\" : \"/\" } ] , \"d\" : 1 } } "));
}

TEST(RegionalJSONTest, ReadsADocumentOfExactlyTheLimit)
{
    std::string document = "{\"a\":\"\"}";
    // Pads with spaces before the closing brace. The document has 8 bytes, so 131,064 spaces bring
    // it to 131,072 without changing its value.
    document.insert(document.size() - 1, RegionalJSON::maximumBytes - document.size(), ' ');
    ASSERT_EQ(document.size(), 131'072u);
    EXPECT_EQ(canonicalOf(document), R"({"a":""})");
    document.insert(1, 1, ' ');
    // No decode() call is needed here: the constructor itself refuses a document one byte over the
    // limit.
    EXPECT_EQ(failure([&] { RegionalJSON(bytes(document)); }), invalidManifest);
}

TEST(RegionalJSONTest, RefusesEveryFormOutsideTheStrictGrammar)
{
    // The raw strings deliver a real backslash to the reader, so "\n" there is an escape, and
    // escapes are refused along with control characters and non-ASCII bytes. Depth counts scalars
    // too: nested(4, "{}") is accepted, while nested(5, "1") puts a number inside five objects and
    // is refused.
    for (const std::string& document : std::vector<std::string> {
             "",
             "{} x",
             "{}{}",
             "[]",
             "\"a\"",
             "1",
             "true",
             "null",
             "\f{}",
             "\xEF\xBB\xBF{}",
             R"({"a":1,"a":1})",
             R"({"a":1,})",
             R"({"a":[1,]})",
             R"({"a":[1 2]})",
             R"({"a" 1})",
             R"({"a":1 "b":2})",
             R"({a:1})",
             R"({"a":"\n"})",
             R"({"a":"\"})",
             "{\"a\":\"\t\"}",
             "{\"a\":\"\x01\"}",
             "{\"a\":\"\x7F\"}",
             "{\"a\":\"\xC3\xA9\"}",
             "{\"\xC3\xA9\":1}",
             "{\"" + std::string(129, 'k') + "\":1}",
             "{\"a\":\"" + std::string(129, 'v') + "\"}",
             R"({"a":"open})",
             R"({"a":00})",
             R"({"a":01})",
             R"({"a":-1})",
             R"({"a":+1})",
             R"({"a":1.0})",
             R"({"a":1e3})",
             R"({"a":9223372036854775808})",
             R"({"a":99999999999999999999})",
             R"({"a":True})",
             R"({"a":tru})",
             R"({"a":nul})",
             R"({"a":truex})",
             R"({"a":[falsey]})",
             R"({"a":})",
             R"({"a":[)",
             R"({"a":1)",
             nested(5, "1"),
             nested(4, "{\"k\":{}}"),
             nested(4, "[[]]"),
             arrayOf(427),
         }) {
        SCOPED_TRACE(document.substr(0, 80));
        EXPECT_EQ(failure([&] { RegionalJSON(bytes(document)).decode(); }), invalidManifest);
    }
}

TEST(RegionalJSONTest, AccessorsPickOnlyPresentMembersOfTheirKind)
{
    const nlohmann::json document
        = RegionalJSON(bytes(R"({"b":true,"n":7,"t":"x","z":null,"o":{"p":1,"q":2}})")).decode();
    EXPECT_EQ(RegionalJSON::number(document, "n"), 7);
    EXPECT_TRUE(RegionalJSON::boolean(document, "b"));
    EXPECT_EQ(RegionalJSON::text(document, "t"), "x");
    // The names given must match the object's members exactly, in any order.
    EXPECT_EQ(RegionalJSON::object(document, "o", { "q", "p" }).size(), 2u);

    // The object() calls cover a member left unnamed, a name without a member, and { "p", "r" },
    // where the count is right but one name is wrong.
    const std::vector<std::function<void()>> refused {
        [&] { RegionalJSON::number(document, "b"); },
        [&] { RegionalJSON::boolean(document, "n"); },
        [&] { RegionalJSON::text(document, "z"); },
        [&] { RegionalJSON::text(document, "missing"); },
        [&] { RegionalJSON::object(document, "o", { "p" }); },
        [&] {
            RegionalJSON::object(document, "o", { "p", "q", "r" });
        },
        [&] {
            RegionalJSON::object(document, "o", { "p", "r" });
        },
        [&] { RegionalJSON::object(document, "t", {}); },
    };
    for (std::size_t index = 0; index < refused.size(); ++index) {
        // The refused calls have no text of their own, so the index identifies a failing one.
        SCOPED_TRACE(index);
        EXPECT_EQ(failure(refused[index]), invalidManifest);
    }
}

} // namespace
} // namespace prylregionalpolicy
