#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylNetwork/SpeechNetworkError.hpp"
#include "PrylNetwork/SpeechServiceConfiguration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

using namespace prylnetwork;

namespace {

std::vector<std::uint8_t> pinOf(std::size_t length, std::uint8_t fill = 7)
{
    return std::vector<std::uint8_t>(length, fill);
}

const SpeechTLSPolicy systemTrust = SpeechTLSPolicy::systemTrust();
const SpeechTLSPolicy pinned = SpeechTLSPolicy::pinnedSPKI({ pinOf(32) });
const SpeechTLSPolicy cleartext = SpeechTLSPolicy::explicitlyAllowedCleartext();
const SpeechNetworkError invalidConfiguration(SpeechNetworkError::Case::invalidConfiguration);

struct EndpointCase {
    const char* url;
    SpeechTLSPolicy tls;
    SpeechRouteKind kind;
    const char* credentialID;
    bool accepted;
};

void PrintTo(const EndpointCase& value, std::ostream* out)
{
    *out << value.url << " accepted=" << value.accepted;
}

class EndpointValidation : public ::testing::TestWithParam<EndpointCase> { };

TEST_P(EndpointValidation, AdmitsExactlyTheWellFormedEndpoints)
{
    const auto& param = GetParam();
    auto make = [&] { return SpeechEndpoint(QUrl(param.url), param.credentialID, param.tls, param.kind); };
    if (param.accepted) {
        SpeechEndpoint endpoint = make();
        EXPECT_EQ(endpoint.url(), QUrl(param.url));
        EXPECT_EQ(endpoint.credentialID(), param.credentialID);
        EXPECT_EQ(endpoint.tls(), param.tls);
        EXPECT_EQ(endpoint.kind(), param.kind);
    } else {
        try {
            make();
            ADD_FAILURE() << "accepted";
        } catch (const SpeechNetworkError& error) {
            EXPECT_EQ(error, invalidConfiguration);
        }
    }
}

const auto direct = SpeechRouteKind::direct;
const auto relayKind = SpeechRouteKind::relay;

INSTANTIATE_TEST_SUITE_P(Rules, EndpointValidation,
    ::testing::Values(EndpointCase { "https://example.org/v1", systemTrust, direct, "id", true },
        EndpointCase { "https://example.org/v1", pinned, relayKind, "id", true },
        EndpointCase { "http://example.org/", systemTrust, direct, "id", false },
        EndpointCase { "http://example.org/", pinned, direct, "id", false },
        EndpointCase { "https://example.org/", cleartext, direct, "id", false },
        EndpointCase { "http://example.org/", cleartext, relayKind, "id", false },
        EndpointCase { "http://example.org/", cleartext, direct, "id", true },
        EndpointCase { "ftp://example.org/", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org:0/", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org:65536/", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org:65535/", systemTrust, direct, "id", true },
        EndpointCase { "https://example.org:1/", systemTrust, direct, "id", true },
        EndpointCase { "https://user@example.org/", systemTrust, direct, "id", false },
        EndpointCase { "https://user:secret@example.org/", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org/#part", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org/?query=1", systemTrust, direct, "id", true },
        EndpointCase { "https:///path", systemTrust, direct, "id", false },
        EndpointCase { "", systemTrust, direct, "id", false },
        EndpointCase { "https://example.org/", systemTrust, direct, "", false },
        EndpointCase { "https://example.org/", SpeechTLSPolicy::pinnedSPKI({}), direct, "id", false },
        EndpointCase {
            "https://example.org/", SpeechTLSPolicy::pinnedSPKI({ pinOf(31) }), direct, "id", false },
        EndpointCase {
            "https://example.org/", SpeechTLSPolicy::pinnedSPKI({ pinOf(33) }), direct, "id", false },
        EndpointCase { "https://example.org/", SpeechTLSPolicy::pinnedSPKI({ pinOf(32), pinOf(31, 1) }),
            direct, "id", false }));

struct RelayCase {
    const char* base;
    std::string prefix;
    std::optional<std::string> path; // none: refused
};

void PrintTo(const RelayCase& value, std::ostream* out)
{
    *out << value.base << " + '" << value.prefix << "'";
}

class RelayConstruction : public ::testing::TestWithParam<RelayCase> { };

TEST_P(RelayConstruction, AppendsTheCheckedPrefixAndTheSpeechPath)
{
    const auto& param = GetParam();
    auto make
        = [&] { return SpeechEndpoint::relay(QUrl(param.base), "quor-device", systemTrust, param.prefix); };
    if (param.path) {
        SpeechEndpoint endpoint = make();
        EXPECT_EQ(endpoint.url().path().toStdString(), *param.path);
        EXPECT_EQ(endpoint.url().host(), QStringLiteral("example.org"));
        EXPECT_EQ(endpoint.kind(), SpeechRouteKind::relay);
    } else {
        EXPECT_THROW(make(), SpeechNetworkError);
    }
}

INSTANTIATE_TEST_SUITE_P(Prefixes, RelayConstruction,
    ::testing::Values(RelayCase { "https://example.org", "", "/v1/audio/speech" },
        RelayCase { "https://example.org/", "/eu", "/eu/v1/audio/speech" },
        RelayCase { "https://example.org", "/tenant-a/eu", "/tenant-a/eu/v1/audio/speech" },
        RelayCase { "https://example.org", "/Tenant_9/a-b/C", "/Tenant_9/a-b/C/v1/audio/speech" },
        RelayCase { "https://example.org", "/" + std::string(255, 'a'),
            "/" + std::string(255, 'a') + "/v1/audio/speech" },
        RelayCase { "https://example.org", "/" + std::string(256, 'a'), std::nullopt },
        RelayCase { "https://example.org", "eu", std::nullopt },
        RelayCase { "https://example.org", "/", std::nullopt },
        RelayCase { "https://example.org", "/eu/", std::nullopt },
        RelayCase { "https://example.org", "/a//b", std::nullopt },
        RelayCase { "https://example.org", "/a b", std::nullopt },
        RelayCase { "https://example.org", "/caf\xC3\xA9", std::nullopt },
        RelayCase { "https://example.org", "/a.b", std::nullopt },
        RelayCase { "https://example.org/base", "", std::nullopt },
        RelayCase { "https://example.org/?q=1", "", std::nullopt },
        RelayCase { "http://example.org", "", std::nullopt }));

TEST(SpeechEndpoint, RelayIsNeverClearText)
{
    EXPECT_THROW(
        SpeechEndpoint::relay(QUrl("http://example.org"), "quor-device", cleartext, ""), SpeechNetworkError);
}

TEST(SpeechEndpoint, StatusURLOnlyForRelaysEndingInTheSpeechPath)
{
    auto relay
        = SpeechEndpoint::relay(QUrl("https://example.org:8443"), "quor-device", pinned, "/tenant-a/eu");
    EXPECT_EQ(relay.statusURL(), QUrl("https://example.org:8443/tenant-a/eu/voice/status"));
    EXPECT_EQ(SpeechEndpoint::relay(QUrl("https://example.org/"), "quor-device", pinned, "").statusURL(),
        QUrl("https://example.org/voice/status"));
    SpeechEndpoint withQuery(
        QUrl("https://example.org/x/v1/audio/speech?voice=a"), "id", systemTrust, relayKind);
    EXPECT_EQ(withQuery.statusURL(), QUrl("https://example.org/x/voice/status"));
    SpeechEndpoint otherPath(QUrl("https://example.org/v1/audio/speeches"), "id", systemTrust, relayKind);
    EXPECT_EQ(otherPath.statusURL(), std::nullopt);
    SpeechEndpoint directEndpoint(QUrl("https://example.org/v1/audio/speech"), "id", systemTrust, direct);
    EXPECT_EQ(directEndpoint.statusURL(), std::nullopt);
}

TEST(SpeechServiceConfiguration, NeedsOneEndpointOfTheRightKind)
{
    auto relay = SpeechEndpoint::relay(QUrl("https://example.org"), "quor-device", systemTrust, "");
    SpeechEndpoint directEndpoint(QUrl("http://192.168.1.2:8000/v1"), "local", cleartext, direct);

    SpeechServiceConfiguration both(relay, directEndpoint);
    EXPECT_EQ(both.relay(), relay);
    EXPECT_EQ(both.direct(), directEndpoint);
    EXPECT_EQ(SpeechServiceConfiguration(relay, std::nullopt).direct(), std::nullopt);
    EXPECT_THROW(SpeechServiceConfiguration(std::nullopt, std::nullopt), SpeechNetworkError);
    EXPECT_THROW(SpeechServiceConfiguration(directEndpoint, std::nullopt), SpeechNetworkError);
    EXPECT_THROW(SpeechServiceConfiguration(std::nullopt, relay), SpeechNetworkError);
}

TEST(SpeechTLSPolicy, EqualityAndHashFollowTheCaseAndThePins)
{
    auto other = SpeechTLSPolicy::pinnedSPKI({ pinOf(32, 9) });
    EXPECT_EQ(pinned, SpeechTLSPolicy::pinnedSPKI({ pinOf(32) }));
    EXPECT_NE(pinned, other);
    EXPECT_NE(systemTrust, cleartext);
    std::unordered_set<SpeechTLSPolicy> policies { systemTrust, pinned, other, cleartext,
        SpeechTLSPolicy::systemTrust() };
    EXPECT_EQ(policies.size(), 4u);
}

} // namespace
