#include "PrylPresenceNetwork/PresenceConfiguration.hpp"
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using prylnetwork::SpeechTLSPolicy;
using prylpresence::PresenceConfiguration;
using prylpresence::PresenceError;

SpeechTLSPolicy onePinPolicy()
{
    return SpeechTLSPolicy::pinnedSPKI({ std::vector<std::uint8_t>(32, 7) });
}

std::string validToken()
{
    return std::string(16, 't');
}

std::optional<PresenceConfiguration> configurationFor(const QString& origin, const std::string& prefix = "",
    const std::string& token = validToken(), const std::string& playerID = "player-1",
    SpeechTLSPolicy tls = onePinPolicy())
{
    try {
        return PresenceConfiguration(QUrl(origin), tls, playerID, token, 9, prefix);
    } catch (const PresenceError& error) {
        EXPECT_EQ(error.errorCase(), PresenceError::invalidConfiguration);
        return std::nullopt;
    }
}

TEST(PresenceConfiguration, BuildsTheWssURLFromTheOriginAndPrefix)
{
    struct Case {
        QString origin;
        std::string prefix;
        QString url;
    };
    for (const auto& item : std::vector<Case> {
             { "https://presence.example", "", "wss://presence.example/v2/presence" },
             { "https://presence.example/", "", "wss://presence.example/v2/presence" },
             { "https://presence.example:8443", "", "wss://presence.example:8443/v2/presence" },
             { "https://presence.example", "/game", "wss://presence.example/game/v2/presence" },
             { "https://127.0.0.1:4433/", "/a-b/c_d", "wss://127.0.0.1:4433/a-b/c_d/v2/presence" },
         }) {
        auto configuration = configurationFor(item.origin, item.prefix);
        ASSERT_TRUE(configuration) << item.origin.toStdString();
        EXPECT_EQ(configuration->url().toString(), item.url);
        EXPECT_EQ(configuration->playerID(), "player-1");
        EXPECT_EQ(configuration->credentialRevision(), 9u);
        EXPECT_EQ(configuration->authorization(), "Bearer " + validToken());
    }
}

TEST(PresenceConfiguration, RefusesOriginsAndPrefixesOutsideTheRules)
{
    struct Case {
        QString origin;
        std::string prefix;
    };
    for (const auto& item : std::vector<Case> {
             { "https://presence.example/api", "" },
             { "https://presence.example/?a=1", "" },
             { "https://presence.example/#top", "" },
             { "https://user:pass@presence.example/", "" },
             { "https://user@presence.example/", "" },
             { "http://presence.example/", "" },
             { "wss://presence.example/", "" },
             { "presence.example", "" },
             { "https://presence.example", "game" },
             { "https://presence.example", "/game/" },
             { "https://presence.example", "//x" },
             { "https://presence.example", "/" },
             { "https://presence.example", "/ga.me" },
         }) {
        EXPECT_FALSE(configurationFor(item.origin, item.prefix))
            << item.origin.toStdString() << " prefix " << item.prefix;
    }
}

TEST(PresenceConfiguration, ChecksTheTokenBytes)
{
    struct Case {
        std::string token;
        bool accepted;
    };
    for (const auto& item : std::vector<Case> {
             { std::string(15, 'a'), false },
             { std::string(16, 'a'), true },
             { std::string(4096, '~'), true },
             { std::string(4097, 'a'), false },
             { "abcdefgh ijklmnop", false },
             { "abcdefghijklmnop\xc3\xa9", false },
             { "abcdefghijklmnop\x7f", false },
         }) {
        EXPECT_EQ(configurationFor("https://presence.example", "", item.token).has_value(), item.accepted)
            << item.token.size();
    }
}

TEST(PresenceConfiguration, ChecksThePlayerIDAndPolicy)
{
    EXPECT_TRUE(configurationFor("https://p.example", "", validToken(), "a.b-c_1"));
    EXPECT_FALSE(configurationFor("https://p.example", "", validToken(), ""));
    EXPECT_FALSE(configurationFor("https://p.example", "", validToken(), std::string(65, 'a')));
    EXPECT_FALSE(configurationFor("https://p.example", "", validToken(), "a b"));
    EXPECT_TRUE(
        configurationFor("https://p.example", "", validToken(), "p1", SpeechTLSPolicy::systemTrust()));
    EXPECT_FALSE(configurationFor(
        "https://p.example", "", validToken(), "p1", SpeechTLSPolicy::explicitlyAllowedCleartext()));
    EXPECT_FALSE(
        configurationFor("https://p.example", "", validToken(), "p1", SpeechTLSPolicy::pinnedSPKI({})));
    EXPECT_FALSE(configurationFor("https://p.example", "", validToken(), "p1",
        SpeechTLSPolicy::pinnedSPKI({ std::vector<std::uint8_t>(31, 1) })));
}

TEST(PresenceConfiguration, DescriptionHidesEverything)
{
    auto configuration = configurationFor("https://secret-host.example", "/game");
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->description(), "PresenceConfiguration(<redacted>)");
    EXPECT_EQ(configuration->debugDescription(), "PresenceConfiguration(<redacted>)");
}

TEST(PresenceText, ValidIDTakesOnlyShortASCIIIdentifiers)
{
    EXPECT_TRUE(prylpresence::validID("a.b-c_1"));
    EXPECT_TRUE(prylpresence::validID(std::string(64, 'Z')));
    EXPECT_FALSE(prylpresence::validID(std::string(65, 'Z')));
    EXPECT_FALSE(prylpresence::validID(""));
    EXPECT_FALSE(prylpresence::validID("a b"));
    EXPECT_FALSE(prylpresence::validID("a/b"));
    EXPECT_FALSE(prylpresence::validID("\xc3\xa9"));
}

TEST(PresenceText, ValidTextCountsCharactersAndRefusesControls)
{
    std::string twelveFlags;
    for (int flag = 0; flag < 12; ++flag)
        twelveFlags += "\xf0\x9f\x87\xaf\xf0\x9f\x87\xb5"; // regional indicators J, P
    EXPECT_TRUE(prylpresence::validText(twelveFlags, 12));
    EXPECT_FALSE(prylpresence::validText(twelveFlags + "a", 12));
    EXPECT_TRUE(prylpresence::validText("", 0));
    EXPECT_FALSE(prylpresence::validText("a\tb", 12));
    EXPECT_FALSE(prylpresence::validText("a\nb", 12));
    EXPECT_FALSE(prylpresence::validText("a\xe2\x80\x8d"
                                         "b",
        12)); // zero-width joiner
    EXPECT_FALSE(prylpresence::validText("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", 12)); // joined emoji
    EXPECT_FALSE(prylpresence::validText("\xff", 12));
}

} // namespace
