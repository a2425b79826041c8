/*
 * Runs rows of response headers through requests::jsonReplyHead and requests::refusalReason and
 * compares the whole result with the row's expectation. Each table feeds one parameterized suite.
 * A row's name becomes the end of its test's name, so names must be unique within a table and hold
 * just letters, digits or underscores.
 */
#include "PrylServices/ServiceRequestClient.hpp"

#include <gtest/gtest.h>

#include <string>

namespace prylservices::replyheadtests {
namespace {

using requests::HeadFault;
using Result = std::variant<std::optional<std::size_t>, HeadFault>;

struct HeadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    // Holds either the declared length, empty when the reply gives none, or the fault. Equality
    // needs the same alternative as well as the same value.
    Result expected;
};

class ReplyHead : public testing::TestWithParam<HeadCase> { };

TEST_P(ReplyHead, IsJudgedByTheOneRuleOfEveryClient)
{
    // The limit of 4096 is fixed here, and the length rows depend on it: 4096 passes and 4097 is
    // too large.
    EXPECT_EQ(
        requests::jsonReplyHead(prylnetwork::HTTPHead(200, GetParam().headers), 4096), GetParam().expected);
}

const std::string json = "application/json";
const Result noLength = std::optional<std::size_t>();
Result length(std::size_t value)
{
    return std::optional<std::size_t>(value);
}

// The media type is compared without case, surrounding white space or parameters, and empty pieces
// are skipped, so ";application/json" passes while ";;" names no type. Content-Encoding ignores
// case too but is not trimmed. Thirty zeros and a 7 still mean 7. The largest signed 64-bit value
// is readable and merely over the limit; one more cannot be read and is malformed, as is 0.
INSTANTIATE_TEST_SUITE_P(Heads, ReplyHead,
    testing::Values(HeadCase { "plain", { { "Content-Type", json } }, noLength },
        HeadCase {
            "parameterAndCase", { { "Content-Type", " Application/JSON ; charset=utf-8" } }, noLength },
        HeadCase { "emptyPieceFirst", { { "Content-Type", ";application/json" } }, noLength },
        HeadCase { "whiteSpaceAround", { { "Content-Type", "\t\vapplication/json\f\r\n" } }, noLength },
        HeadCase { "noContentType", {}, HeadFault::invalidResponse },
        HeadCase { "onlyParameters", { { "Content-Type", ";;" } }, HeadFault::invalidResponse },
        HeadCase { "otherType", { { "Content-Type", "text/json" } }, HeadFault::invalidResponse },
        HeadCase { "identity", { { "Content-Type", json }, { "Content-Encoding", "IDENTITY" } }, noLength },
        HeadCase { "gzip", { { "Content-Type", json }, { "Content-Encoding", "gzip" } },
            HeadFault::invalidResponse },
        HeadCase { "identityWithBlank", { { "Content-Type", json }, { "Content-Encoding", " identity" } },
            HeadFault::invalidResponse },
        HeadCase { "length", { { "Content-Type", json }, { "Content-Length", "4096" } }, length(4096) },
        HeadCase { "leadingZeros",
            { { "Content-Type", json }, { "Content-Length", std::string(30, '0') + "7" } }, length(7) },
        HeadCase { "overLimit", { { "Content-Type", json }, { "Content-Length", "4097" } },
            HeadFault::responseTooLarge },
        HeadCase { "largestSigned", { { "Content-Type", json }, { "Content-Length", "9223372036854775807" } },
            HeadFault::responseTooLarge },
        HeadCase { "pastSigned", { { "Content-Type", json }, { "Content-Length", "9223372036854775808" } },
            HeadFault::malformedLength },
        HeadCase {
            "zero", { { "Content-Type", json }, { "Content-Length", "0" } }, HeadFault::malformedLength },
        HeadCase {
            "signed", { { "Content-Type", json }, { "Content-Length", "+5" } }, HeadFault::malformedLength },
        HeadCase {
            "blank", { { "Content-Type", json }, { "Content-Length", "5 " } }, HeadFault::malformedLength },
        HeadCase {
            "empty", { { "Content-Type", json }, { "Content-Length", "" } }, HeadFault::malformedLength }),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    // No value sends no header at all, unlike "", which sends an empty one; neither yields a
    // reason.
    std::optional<std::string> value;
    bool trimmed;
    std::optional<std::string> reason;
};

class RefusalHeader : public testing::TestWithParam<RefusalCase> { };

TEST_P(RefusalHeader, GivesAPrintableReason)
{
    std::vector<std::pair<std::string, std::string>> headers;
    if (GetParam().value)
        headers.emplace_back("X-Refusal", *GetParam().value);
    EXPECT_EQ(
        requests::refusalReason(prylnetwork::HTTPHead(409, headers), { "X-Refusal", GetParam().trimmed }),
        GetParam().reason);
}

// Trimming comes before the check for printable characters: " \v busy \f" becomes "busy", whereas
// an untrimmed "busy\t" is refused. A reason of 201 characters is dropped, not shortened. The hex
// escapes end at the "s" because it is no hex digit; a letter from a to f there would become part
// of the escape.
INSTANTIATE_TEST_SUITE_P(Reasons, RefusalHeader,
    testing::Values(RefusalCase { "absent", std::nullopt, true, std::nullopt },
        RefusalCase { "kept", " busy ", false, " busy " },
        RefusalCase { "tabKept", "busy\t", false, std::nullopt },
        RefusalCase { "trimmed", " \v busy \f", true, "busy" },
        RefusalCase { "onlyBlanks", "  ", true, std::nullopt },
        RefusalCase { "empty", "", false, std::nullopt },
        RefusalCase { "longest", std::string(200, 'r'), false, std::string(200, 'r') },
        RefusalCase { "tooLong", std::string(201, 'r'), false, std::nullopt },
        RefusalCase { "control", "bu\x01sy", false, std::nullopt },
        RefusalCase { "notASCII", "b\xc3\xbcsy", false, std::nullopt }),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace prylservices::replyheadtests
