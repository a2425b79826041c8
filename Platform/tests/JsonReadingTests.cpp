/*
 * Checks that each way of reading JSON text applies the same nesting limit. Two helpers build text
 * of an exact depth, and the parameterized test passes each text to the depth check, to the parser
 * with and without a callback, and to the throwing parser. Accepted text must also give the same
 * value as the library's own parse.
 */
#include "Platform/JsonReading.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

std::string nestedArrays(std::size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

// The innermost {} is itself a level, so the loop starts at 1: three levels give {"a":{"a":{}}}.
// Levels must be at least 1, because levels - 1 would wrap around at 0.
std::string nestedObjects(std::size_t levels)
{
    std::string text;
    for (std::size_t level = 1; level < levels; ++level)
        text += R"({"a":)";
    text += "{}";
    return text + std::string(levels - 1, '}');
}

struct NestingCase {
    const char* name;
    std::string text;
    bool accepted;
};

class JsonNesting : public testing::TestWithParam<NestingCase> { };

// Every way of reading refuses a value past the limit as the parser refuses text that is not JSON, and
// brackets inside texts do not count; a writer is told beforehand which text would be refused.
TEST_P(JsonNesting, IsReadUpToTheLimitAndRefusedPastIt)
{
    const NestingCase& nesting = GetParam();
    EXPECT_EQ(platform::nestsTooDeep(nesting.text), !nesting.accepted);
    EXPECT_EQ(platform::parseJson(nesting.text).is_discarded(), !nesting.accepted);
    // The callback keeps every value, so a discarded result can come only from the parser refusing
    // the text.
    const auto keepEverything = [](int, json::parse_event_t, json&) { return true; };
    EXPECT_EQ(platform::parseJson(nesting.text, keepEverything).is_discarded(), !nesting.accepted);
    if (nesting.accepted) {
        EXPECT_EQ(platform::parseJsonOrThrow(nesting.text), json::parse(nesting.text));
    } else {
        try {
            platform::parseJsonOrThrow(nesting.text);
            ADD_FAILURE() << "read past the limit";
        } catch (const json::parse_error& error) {
            EXPECT_EQ(error.id, 101);
            EXPECT_NE(std::string(error.what()).find("nesting deeper than 128 levels"), std::string::npos)
                << error.what();
        }
    }
}

// A JSON string full of brackets; placed before real nesting, it shows that counting resumes once
// the string closes.
const std::string deepText = "\"" + std::string(200'000, '[') + "\"";

// In the escaped-quote case the string stays open after \", so treating that quote as its end
// would count 200,000 brackets as nesting. The NUL case passes length 3 because a plain literal
// would end at the NUL; only [] before it is read, so the deep arrays after it do not matter.
INSTANTIATE_TEST_SUITE_P(Table, JsonNesting,
    testing::Values(NestingCase { "arraysAtTheLimit", nestedArrays(platform::deepestJson), true },
        NestingCase { "arraysPastTheLimit", nestedArrays(platform::deepestJson + 1), false },
        NestingCase { "objectsAtTheLimit", nestedObjects(platform::deepestJson), true },
        NestingCase { "objectsPastTheLimit", nestedObjects(platform::deepestJson + 1), false },
        NestingCase { "arraysTwoHundredThousandDeep", nestedArrays(200'000), false },
        NestingCase {
            "bracketsInATextAfterAnEscapedQuote", R"(["\")" + std::string(200'000, '[') + "\"]", true },
        NestingCase { "deepAfterATextOfBrackets", "[" + deepText + "," + nestedArrays(200'000) + "]", false },
        NestingCase {
            "deepAfterTheNulByteThatEndsTheText", std::string("[]\0", 3) + nestedArrays(200'000), true }),
    [](const testing::TestParamInfo<NestingCase>& info) { return std::string(info.param.name); });

} // namespace
