/*
 * Pins down the restricted JSON that the ledger reader accepts and the one form the writer
 * produces. Small generators build documents that sit exactly on a size limit or one past it, and
 * a table states for each document whether it is read. Every refusal in the table must be the
 * trade error invalidResponse. Separate tests look at decoded values, the byte limit and the
 * written form.
 */
#include "PrylTrade/ledger/ServiceLedgerTradeError.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using pryltrade::ServiceLedgerTradeError;
using pryltrade::ServiceLedgerTradeJSON;

// Copies the text byte for byte, so cases can hold bytes that are not valid UTF-8, such as 0xFF.
std::vector<std::uint8_t> ledgerBytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

// The default limit is far above any document in the table, so those cases test structure and not
// length.
nlohmann::json readLedger(const std::string& text, std::int64_t limit = 180224)
{
    return ServiceLedgerTradeJSON::object(ledgerBytes(text), limit);
}

// `count` members "k0", "k1", … each holding 0.
std::string objectOfMembers(std::size_t count)
{
    // Two members give {"k0":0,"k1":0}. Numbered keys keep them distinct, as a duplicate key would
    // be refused for its own reason.
    std::string text = "{";
    for (std::size_t i = 0; i < count; ++i)
        text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    return text + "}";
}

std::string arrayOfElements(std::size_t count)
{
    // Three elements give {"a":[1,1,1]}.
    std::string text = "{\"a\":[";
    for (std::size_t i = 0; i < count; ++i)
        text += i ? ",1" : "1";
    return text + "]}";
}

// `count` objects in all: the top one holding an array of empty objects in groups of 16.
std::string documentOfObjects(std::size_t count)
{
    std::string text = "{";
    // Starts at one because the top object counts too. For 96 the loop adds 95 empty objects: five
    // groups of 16 and one of 15. Groups of 16 stay within the array limit and six groups within
    // the member limit, so only the total number of objects is tested.
    std::size_t made = 1;
    for (std::size_t group = 0; made < count; ++group) {
        text += (group ? ",\"g" : "\"g") + std::to_string(group) + "\":[";
        for (std::size_t i = 0; i < 16 && made < count; ++i, ++made)
            text += i ? ",{}" : "{}";
        text += "]";
    }
    return text + "}";
}

std::string nestedObjects(std::size_t count, const std::string& innermost)
{
    std::string text;
    // Starts at one because the innermost object is appended separately: three objects with
    // nothing inside give {"n":{"n":{}}}. The count must be at least 1, since count - 1 would wrap
    // around at 0.
    for (std::size_t i = 1; i < count; ++i)
        text += "{\"n\":";
    text += "{" + innermost + "}";
    return text + std::string(count - 1, '}');
}

struct LedgerDocumentCase {
    const char* name;
    std::string text;
    bool accepted;
};

class LedgerDocumentReading : public testing::TestWithParam<LedgerDocumentCase> { };

TEST_P(LedgerDocumentReading, AcceptsOnlyTheBoundedSubset)
{
    // An accepted document only has to be read without an exception; its values are checked in a
    // separate test.
    if (GetParam().accepted) {
        EXPECT_NO_THROW(readLedger(GetParam().text)) << GetParam().text;
        return;
    }
    try {
        readLedger(GetParam().text);
        ADD_FAILURE() << "accepted " << GetParam().text;
    } catch (const ServiceLedgerTradeError& error) {
        EXPECT_EQ(error, ServiceLedgerTradeError(ServiceLedgerTradeError::Case::invalidResponse));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerDocumentReading,
    testing::Values(LedgerDocumentCase { "emptyObject", "{}", true },
        LedgerDocumentCase { "emptyObjectInWhitespace", " \t\r\n{ }\n", true },
        LedgerDocumentCase { "emptyInput", "", false }, LedgerDocumentCase { "trailingByte", "{}x", false },
        LedgerDocumentCase { "arrayAtTop", "[]", false }, LedgerDocumentCase { "textAtTop", "\"a\"", false },
        LedgerDocumentCase { "integerAtTop", "1", false }, LedgerDocumentCase { "formFeed", "{\f}", false },
        LedgerDocumentCase { "nonBreakingSpace", "{\xc2\xa0}", false },
        LedgerDocumentCase { "byteOrderMark", "\xef\xbb\xbf{}", false },
        LedgerDocumentCase { "escapedDuplicateKey", R"({"\u0061":1,"a":2})", false },
        LedgerDocumentCase { "zero", R"({"a":0})", true },
        LedgerDocumentCase { "doubleZero", R"({"a":00})", false },
        LedgerDocumentCase { "leadingZero", R"({"a":01})", false },
        LedgerDocumentCase { "negative", R"({"a":-1})", false },
        LedgerDocumentCase { "fraction", R"({"a":1.5})", false },
        LedgerDocumentCase { "exponent", R"({"a":1e3})", false },
        LedgerDocumentCase { "true", R"({"a":true})", false },
        LedgerDocumentCase { "false", R"({"a":false})", false },
        LedgerDocumentCase { "largestInteger", R"({"a":9223372036854775807})", true },
        LedgerDocumentCase { "beyondLargest", R"({"a":9223372036854775808})", false },
        LedgerDocumentCase { "twentyDigits", R"({"a":10000000000000000000})", false },
        LedgerDocumentCase { "null", R"({"a":null})", true },
        LedgerDocumentCase { "nul", R"({"a":nul})", false },
        LedgerDocumentCase { "shortNull", R"({"a":nu)", false },
        LedgerDocumentCase { "sixteenElements", arrayOfElements(16), true },
        LedgerDocumentCase { "seventeenElements", arrayOfElements(17), false },
        LedgerDocumentCase { "trailingComma", R"({"a":[1,]})", false },
        LedgerDocumentCase { "leadingComma", R"({"a":[,1]})", false },
        LedgerDocumentCase { "trailingMemberComma", R"({"a":1,})", false },
        LedgerDocumentCase { "twentyFourMembers", objectOfMembers(24), true },
        LedgerDocumentCase { "twentyFiveMembers", objectOfMembers(25), false },
        LedgerDocumentCase { "duplicateKey", R"({"a":1,"a":1})", false },
        LedgerDocumentCase { "ninetySixObjects", documentOfObjects(96), true },
        LedgerDocumentCase { "ninetySevenObjects", documentOfObjects(97), false },
        LedgerDocumentCase { "nineNestedEmpty", nestedObjects(9, ""), true },
        LedgerDocumentCase { "nineNestedWithMember", nestedObjects(9, "\"x\":1"), false },
        LedgerDocumentCase { "rawTab", "{\"a\":\"x\ty\"}", false },
        LedgerDocumentCase { "unclosedText", R"({"a":"xy)", false },
        LedgerDocumentCase { "badUtf8", "{\"a\":\"\xff\"}", false },
        LedgerDocumentCase { "keyNotText", R"({1:1})", false }),
    [](const testing::TestParamInfo<LedgerDocumentCase>& info) { return info.param.name; });

TEST(ServiceLedgerTradeJSON, DecodesEscapesAndKeepsValues)
{
    const nlohmann::json read
        = readLedger(R"({"a":"\u00e9\/","b":"x\"y","c":[null,0,{}],"d":9223372036854775807})");
    EXPECT_EQ(read.at("a"), "\xc3\xa9/");
    EXPECT_EQ(read.at("b").get<std::string>().size(), 3u);
    EXPECT_EQ(read.at("c"), nlohmann::json::parse("[null,0,{}]"));
    EXPECT_EQ(read.at("d").get<std::int64_t>(), std::numeric_limits<std::int64_t>::max());
}

TEST(ServiceLedgerTradeJSON, ReadsUpToTheLimitAndNotOneByteMore)
{
    const std::string text = R"({"a":"x"})";
    // Nine bytes, so a limit of 9 reads the document and a limit of 8 refuses it.
    const auto size = static_cast<std::int64_t>(text.size());
    EXPECT_NO_THROW(readLedger(text, size));
    EXPECT_THROW(readLedger(text, size - 1), ServiceLedgerTradeError);
}

TEST(ServiceLedgerTradeCodec, WritesTheCanonicalForm)
{
    // Members are listed out of order on purpose. The written text sorts them at both levels, with
    // "peer" ahead of "peer_slot" because a prefix sorts first, adds no spaces, leaves the slash
    // unescaped and keeps the null member.
    const nlohmann::json tree { { "b", 1 }, { "a", "x/y" },
        { "c", { { "peer_slot", 2 }, { "peer", nullptr } } } };
    const auto written = pryltrade::ServiceLedgerTradeCodec::json(tree);
    EXPECT_EQ(
        std::string(written.begin(), written.end()), R"({"a":"x/y","b":1,"c":{"peer":null,"peer_slot":2}})");
}

} // namespace
