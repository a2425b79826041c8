#include "PrylNetwork/ProfileWire.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using prylnetwork::ProfileWire;

namespace {

struct WireCase {
    const char* check;
    const char* text;
    bool valid;
};

void PrintTo(const WireCase& value, std::ostream* out)
{
    *out << value.check << "('" << value.text << "')";
}

class WireTextCheck : public ::testing::TestWithParam<WireCase> { };

TEST_P(WireTextCheck, AnswersAsTheRulesSay)
{
    const auto& param = GetParam();
    std::string check = param.check;
    bool result = check == "identifier" ? ProfileWire::identifier(param.text)
        : check == "name"               ? ProfileWire::name(param.text)
                                        : ProfileWire::email(param.text);
    EXPECT_EQ(result, param.valid);
}

INSTANTIATE_TEST_SUITE_P(Identifier, WireTextCheck,
    ::testing::Values(WireCase { "identifier", "", false }, WireCase { "identifier", "-", true },
        WireCase { "identifier", "Ab.9_x-Z", true }, WireCase { "identifier", "a b", false },
        WireCase { "identifier", "a+b", false }, WireCase { "identifier", "caf\xC3\xA9", false }));

INSTANTIATE_TEST_SUITE_P(Name, WireTextCheck,
    ::testing::Values(WireCase { "name", "ab", false }, WireCase { "name", "abc", true },
        WireCase { "name", ".abc", false }, WireCase { "name", "-abc", false },
        WireCase { "name", "_abc", true }, WireCase { "name", "abc-", true },
        WireCase { "name", "a.b", true }, WireCase { "name", "ab c", false },
        WireCase { "name", "\xC3\xA9\xC3\xA9", false }));

INSTANTIATE_TEST_SUITE_P(Email, WireTextCheck,
    ::testing::Values(WireCase { "email", "trainer@example.org", true },
        WireCase { "email", "trainer.example.org", false }, WireCase { "email", "a@b@example.org", false },
        WireCase { "email", "@example.org", false }, WireCase { "email", "trainer@example", false },
        WireCase { "email", "trainer@example.", true }, WireCase { "email", "trainer @example.org", false },
        WireCase { "email", "tr\xC3\xA9@example.org", false },
        WireCase { "email", "a\t@example.org", false }));

TEST(ProfileWire, LengthLimitsCountBytes)
{
    EXPECT_TRUE(ProfileWire::identifier(std::string(64, 'a')));
    EXPECT_FALSE(ProfileWire::identifier(std::string(65, 'a')));
    EXPECT_FALSE(ProfileWire::identifier(std::string("a\0b", 3)));
    EXPECT_TRUE(ProfileWire::name(std::string(24, 'n')));
    EXPECT_FALSE(ProfileWire::name(std::string(25, 'n')));
    const std::string domain = "@example.org";
    EXPECT_TRUE(ProfileWire::email(std::string(254 - domain.size(), 'a') + domain));
    EXPECT_FALSE(ProfileWire::email(std::string(255 - domain.size(), 'a') + domain));
}

} // namespace
