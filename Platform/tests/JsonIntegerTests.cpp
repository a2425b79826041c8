/*
 * Checks the integer readers against JSON values at and just past the edges of each integer type.
 * A table of texts is parsed once per row and read as four types, so one value shows which types
 * take it and which refuse it. The second test covers the two throwing forms, one given the
 * caller's exception and one raising the library's type error.
 */
#include "Platform/JsonInteger.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

namespace {

using nlohmann::json;
using platform::jsonInteger;

// One JSON text with the result expected from each of the four reads; an empty optional means that
// type must refuse the value.
struct IntegerCase {
    std::string text;
    std::optional<std::int32_t> int32;
    std::optional<std::uint32_t> uint32;
    std::optional<std::int64_t> int64;
    std::optional<std::uint64_t> uint64;
};

constexpr auto none = std::nullopt;
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto uint64Max = std::numeric_limits<std::uint64_t>::max();

TEST(JsonInteger, ReadsOnlyJsonIntegersWithinTheTypesRange)
{
    // The int32 minimum is spelled -2147483647 - 1 because 2147483648 does not fit an int, so its
    // negation would have a wider type. 2.0 is refused although its value is whole, since the
    // parser stores it as a floating-point number.
    const IntegerCase cases[] = {
        { "0", 0, 0u, 0, 0u },
        { "-1", -1, none, -1, none },
        { "2147483647", 2147483647, 2147483647u, 2147483647, 2147483647u },
        { "2147483648", none, 2147483648u, 2147483648, 2147483648u },
        { "-2147483648", -2147483647 - 1, none, -2147483648, none },
        { "4294967296", none, none, 4294967296, 4294967296u },
        { "9223372036854775807", none, none, int64Max, 9223372036854775807u },
        { "18446744073709551615", none, none, none, uint64Max },
        { "-9223372036854775808", none, none, int64Min, none },
        { "1e20", none, none, none, none },
        { "-1e20", none, none, none, none },
        { "1.5", none, none, none, none },
        { "2.0", none, none, none, none },
        { "true", none, none, none, none },
        { "\"3\"", none, none, none, none },
        { "null", none, none, none, none },
        { "[3]", none, none, none, none },
    };
    for (const auto& testCase : cases) {
        const json value = json::parse(testCase.text);
        EXPECT_EQ(jsonInteger<std::int32_t>(value), testCase.int32) << testCase.text;
        EXPECT_EQ(jsonInteger<std::uint32_t>(value), testCase.uint32) << testCase.text;
        EXPECT_EQ(jsonInteger<std::int64_t>(value), testCase.int64) << testCase.text;
        EXPECT_EQ(jsonInteger<std::uint64_t>(value), testCase.uint64) << testCase.text;
    }
    // json(255) is built from an int and so stored as signed, whereas the parser stores
    // non-negative integers as unsigned; the range check has to hold for both.
    EXPECT_EQ(jsonInteger<std::uint8_t>(json(255)), 255);
    EXPECT_EQ(jsonInteger<std::uint8_t>(json(256)), none);
}

TEST(JsonInteger, ThrowsTheCallersErrorOrNlohmannsTypeErrorForAnythingElse)
{
    const std::runtime_error refused("refused");
    EXPECT_EQ(jsonInteger<int>(nlohmann::ordered_json(7), refused), 7);
    EXPECT_THROW(jsonInteger<int>(json::parse("1e20"), refused), std::runtime_error);
    EXPECT_EQ(platform::getJsonInteger<std::uint8_t>(json(255)), 255);
    EXPECT_THROW(platform::getJsonInteger<std::uint8_t>(json(256)), json::type_error);
    EXPECT_THROW(
        platform::getJsonInteger<int>(nlohmann::ordered_json(1.5)), nlohmann::ordered_json::type_error);
}

} // namespace
