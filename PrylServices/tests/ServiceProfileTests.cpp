#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices {
namespace {

const std::string pinA(64, 'a');

ServiceProfile validProfile()
{
    return ServiceProfile { 1, "Tellurim", "https://play.example.org", "player.one",
        ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt };
}

struct ProfileCase {
    const char* name;
    std::function<void(ServiceProfile&)> change;
    bool valid;
};

std::string repeated(const std::string& unit, int times)
{
    std::string text;
    for (int index = 0; index < times; ++index)
        text += unit;
    return text;
}

TEST(ServiceProfileTests, ValidatesEveryRule)
{
    using Trust = ServiceProfile::Trust;
    const ProfileCase cases[] = {
        { "unchanged", [](ServiceProfile&) {}, true },
        { "schema 2", [](ServiceProfile& p) { p.schemaVersion = 2; }, false },
        { "60 emoji", [](ServiceProfile& p) { p.serverName = repeated("\U0001F600", 60); }, true },
        { "61 characters", [](ServiceProfile& p) { p.serverName = std::string(61, 'x'); }, false },
        { "three spaces", [](ServiceProfile& p) { p.serverName = "   "; }, false },
        { "tab in name", [](ServiceProfile& p) { p.serverName = "a\tb"; }, false },
        { "zero-width space", [](ServiceProfile& p) { p.serverName = "a\u200Bb"; }, false },
        { "player with dot", [](ServiceProfile& p) { p.playerID = "a.b"; }, true },
        { "voice with dot", [](ServiceProfile& p) { p.voice = "af.heart"; }, false },
        { "player of 64", [](ServiceProfile& p) { p.playerID = std::string(64, 'p'); }, true },
        { "player of 65", [](ServiceProfile& p) { p.playerID = std::string(65, 'p'); }, false },
        { "player non-ASCII", [](ServiceProfile& p) { p.playerID = "pl\u00e4yer"; }, false },
        { "origin with slash", [](ServiceProfile& p) { p.origin = "https://play.example.org/"; }, true },
        { "origin with port", [](ServiceProfile& p) { p.origin = "https://play.example.org:8443"; }, true },
        { "origin with path", [](ServiceProfile& p) { p.origin = "https://play.example.org/quor"; }, false },
        { "origin http", [](ServiceProfile& p) { p.origin = "http://play.example.org"; }, false },
        { "origin query", [](ServiceProfile& p) { p.origin = "https://play.example.org?a=1"; }, false },
        { "origin user", [](ServiceProfile& p) { p.origin = "https://me@play.example.org"; }, false },
        { "origin fragment", [](ServiceProfile& p) { p.origin = "https://play.example.org#top"; }, false },
        { "origin 2049 bytes", [](ServiceProfile& p) { p.origin = "https://" + std::string(2041, 'a'); },
            false },
        { "pinned without pins", [](ServiceProfile& p) { p.trust = Trust::pinnedSPKI; }, false },
        { "system with a pin", [](ServiceProfile& p) { p.spkiSHA256 = { pinA }; }, false },
        { "pinned with a pin",
            [](ServiceProfile& p) {
                p.trust = Trust::pinnedSPKI;
                p.spkiSHA256 = { pinA };
            },
            true },
        { "five pins",
            [](ServiceProfile& p) {
                p.trust = Trust::pinnedSPKI;
                p.spkiSHA256.assign(5, pinA);
            },
            false },
        { "pin of 63",
            [](ServiceProfile& p) {
                p.trust = Trust::pinnedSPKI;
                p.spkiSHA256 = { std::string(63, 'a') };
            },
            false },
        { "pin of 65",
            [](ServiceProfile& p) {
                p.trust = Trust::pinnedSPKI;
                p.spkiSHA256 = { std::string(65, 'a') };
            },
            false },
        { "pin with g",
            [](ServiceProfile& p) {
                p.trust = Trust::pinnedSPKI;
                p.spkiSHA256 = { std::string(64, 'g') };
            },
            false },
        { "prefix quor", [](ServiceProfile& p) { p.pathPrefix = "/quor"; }, true },
        { "empty prefix", [](ServiceProfile& p) { p.pathPrefix = ""; }, true },
        { "lone slash", [](ServiceProfile& p) { p.pathPrefix = "/"; }, false },
        { "no leading slash", [](ServiceProfile& p) { p.pathPrefix = "quor"; }, false },
        { "trailing slash", [](ServiceProfile& p) { p.pathPrefix = "/quor/"; }, false },
        { "empty segment", [](ServiceProfile& p) { p.pathPrefix = "/a//b"; }, false },
        { "space in prefix", [](ServiceProfile& p) { p.pathPrefix = "/a b"; }, false },
        { "prefix of 257", [](ServiceProfile& p) { p.pathPrefix = "/" + std::string(256, 'a'); }, false },
    };
    for (const auto& entry : cases) {
        auto profile = validProfile();
        entry.change(profile);
        if (entry.valid) {
            EXPECT_NO_THROW(profile.validate()) << entry.name;
        } else {
            EXPECT_EQ(
                [&] {
                    try {
                        profile.validate();
                    } catch (const ServiceAccountError& error) {
                        return error.errorCase();
                    }
                    return ServiceAccountError::busy;
                }(),
                ServiceAccountError::invalidProfile)
                << entry.name;
        }
    }
}

TEST(ServiceProfileTests, EndpointLivesUnderTheOriginAndPrefix)
{
    auto profile = validProfile();
    EXPECT_EQ(profile.endpoint().url().path().toStdString(), "/v1/audio/speech");
    EXPECT_EQ(profile.endpoint().credentialID(), "quor-device");
    profile.pathPrefix = "/quor";
    EXPECT_EQ(profile.endpoint().url().path().toStdString(), "/quor/v1/audio/speech");
    profile.pathPrefix = "";
    EXPECT_EQ(profile.endpoint().url().path().toStdString(), "/v1/audio/speech");
}

TEST(ServiceProfileTests, PinsSpellingOneDigestCollapse)
{
    auto profile = validProfile();
    profile.trust = ServiceProfile::Trust::pinnedSPKI;
    profile.spkiSHA256 = { std::string(64, 'a'), std::string(64, 'A'),
        std::string(32, 'a') + std::string(32, 'A'), std::string(32, 'A') + std::string(32, 'a') };
    auto policy = profile.endpoint().tls();
    ASSERT_EQ(policy.kind(), prylnetwork::SpeechTLSPolicy::Case::pinnedSPKI);
    ASSERT_EQ(policy.pins().size(), 1u);
    EXPECT_EQ(*policy.pins().begin(), std::vector<std::uint8_t>(32, 0xAA));
}

TEST(ServiceProfileTests, TokenIsPrintableASCIIOfBoundedLength)
{
    const std::pair<std::string, bool> cases[] = {
        { std::string(15, 't'), false },
        { std::string(16, 't'), true },
        { std::string(4096, 't'), true },
        { std::string(4097, 't'), false },
        { "abcdefgh ijklmnop", false },
        { "abcdefgh\tijklmnop", false },
        { "abcdefgh\u00e9ijklmnop", false },
        { "!~abcdefghijklmnop", true },
    };
    for (const auto& [token, valid] : cases) {
        if (valid)
            EXPECT_NO_THROW(ServiceProvisioning::validateToken(token)) << token;
        else
            EXPECT_THROW(ServiceProvisioning::validateToken(token), ServiceAccountError) << token;
    }
}

std::vector<std::uint8_t> bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

ServiceAccountError::Case decodeFailure(const std::string& document)
{
    try {
        ServiceProvisioning::decode(bytes(document));
    } catch (const ServiceAccountError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "decoded: " << document;
    return ServiceAccountError::busy;
}

TEST(ServiceProfileTests, DecodesAProvisioningDocumentByEveryRule)
{
    nlohmann::json document { { "profile", validProfile().toJson() }, { "token", std::string(20, 'k') } };
    auto decoded = ServiceProvisioning::decode(bytes(document.dump()));
    EXPECT_EQ(decoded.profile, validProfile());
    EXPECT_EQ(decoded.token, std::string(20, 'k'));

    auto withNullPrefix = document;
    withNullPrefix["profile"]["pathPrefix"] = nullptr;
    withNullPrefix["profile"]["unknown"] = 5;
    EXPECT_EQ(ServiceProvisioning::decode(bytes(withNullPrefix.dump())).profile.pathPrefix, std::nullopt);

    auto shortToken = document;
    shortToken["token"] = "0123456789";
    EXPECT_EQ(decodeFailure(shortToken.dump()), ServiceAccountError::invalidCredential);
    auto badTrust = document;
    badTrust["profile"]["trust"] = "anyTrust";
    EXPECT_EQ(decodeFailure(badTrust.dump()), ServiceAccountError::invalidProfile);
    auto missingVoice = document;
    missingVoice["profile"].erase("voice");
    EXPECT_EQ(decodeFailure(missingVoice.dump()), ServiceAccountError::invalidProfile);
    EXPECT_EQ(decodeFailure("{not json"), ServiceAccountError::invalidProfile);

    auto padded = document.dump();
    padded.insert(padded.size() - 1, std::string(16385 - padded.size(), ' '));
    ASSERT_EQ(padded.size(), 16385u);
    EXPECT_EQ(decodeFailure(padded), ServiceAccountError::invalidProfile);
}

TEST(ServiceProfileTests, ProvisioningNeverPrintsItsToken)
{
    auto provisioning = ServiceProvisioning::make(validProfile(), "secret-token-0123456789");
    EXPECT_EQ(provisioning.description(), "ServiceProvisioning(<redacted>)");
    EXPECT_EQ(provisioning.debugDescription(), "ServiceProvisioning(<redacted>)");
}

} // namespace
} // namespace prylservices
