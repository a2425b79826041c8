#include "PrylNetwork/HTTPEvent.hpp"
#include "PrylNetwork/SpeechNetworkDiagnostic.hpp"

#include <gtest/gtest.h>

using namespace prylnetwork;

TEST(HTTPHead, FindsHeadersRegardlessOfCaseAndKeepsValuesAsReceived)
{
    HTTPHead head(
        200, { { "Content-Type", "Application/JSON; charset=utf-8" }, { "X-Tellurim-Auth", "rejected" } });
    for (const char* name : { "content-type", "CONTENT-TYPE", "Content-Type", "cOnTeNt-TyPe" })
        EXPECT_EQ(head[name], "Application/JSON; charset=utf-8") << name;
    EXPECT_EQ(head["x-tellurim-auth"], "rejected");
    EXPECT_EQ(head["Content-Length"], std::nullopt);
    EXPECT_EQ(head.headers().count("content-type"), 1u);
}

TEST(HTTPHead, LaterPairWinsAmongNamesDifferingInCase)
{
    HTTPHead head(302, { { "Location", "/a" }, { "location", "/b" }, { "LOCATION", "/c" } });
    EXPECT_EQ(head.headers().size(), 1u);
    EXPECT_EQ(head["Location"], "/c");
    EXPECT_EQ(head, HTTPHead(302, { { "location", "/c" } }));
}

TEST(SpeechNetworkDiagnostic, RoundTripsThroughItsJSONForm)
{
    SpeechNetworkDiagnostic full("response", 503, HTTPFailure::network(4), 120);
    SpeechNetworkDiagnostic bare("started", std::nullopt, HTTPFailure::invalidResponse(), 0);

    EXPECT_EQ(nlohmann::json(full),
        nlohmann::json::parse(R"({"event":"response","httpStatus":503,"networkError":4,"bytes":120})"));
    EXPECT_EQ(nlohmann::json(bare), nlohmann::json::parse(R"({"event":"started","bytes":0})"));
    EXPECT_EQ(nlohmann::json(full).get<SpeechNetworkDiagnostic>(), full);
    EXPECT_EQ(nlohmann::json(bare).get<SpeechNetworkDiagnostic>(), bare);
    EXPECT_THROW(
        nlohmann::json::parse(R"({"event":"x"})").get<SpeechNetworkDiagnostic>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json::parse(R"({"event":1,"bytes":0})").get<SpeechNetworkDiagnostic>(),
        nlohmann::json::exception);
}
