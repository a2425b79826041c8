#include "PrylTradeStorage/told/UntoldTradeRequests.hpp"

#include "JournalTestFixtures.hpp"

#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pryltradestorage::UntoldTradeRequest;
using pryltradestorage::UntoldTradeRequests;

constexpr char firstRequest[] = "0123456789abcdef0123456789abcdef";
constexpr char secondRequest[] = "1123456789abcdef0123456789abcdef";

UntoldTradeRequest request(const std::string& requestID, std::string name = "ash_trainer", bool told = false)
{
    return { journaltests::sampleScope(), requestID, "player-1", std::move(name), true, told };
}

class UntoldTradeRequestsTest : public testsupport::TemporaryFolderTest {
protected:
    UntoldTradeRequests requests() const { return UntoldTradeRequests(folder() / "UntoldTradeRequests"); }
};

// Each request is kept whole, an unnamed requester and one told already included, until it is forgotten;
// the same request's once.
TEST_F(UntoldTradeRequestsTest, ARequestIsKeptUntilItIsForgotten)
{
    requests().keep(request(secondRequest, ""));
    requests().keep(request(firstRequest));
    requests().keep(request(firstRequest, "ash_trainer", true));
    EXPECT_EQ(requests().kept(),
        (std::vector { request(firstRequest, "ash_trainer", true), request(secondRequest, "") }));
    requests().forget(firstRequest);
    EXPECT_EQ(requests().kept(), std::vector { request(secondRequest, "") });
}

// A request id names the file: one that is not a ledger request's is neither written nor read, and a
// record missing a field, or holding one more, reads as none.
TEST_F(UntoldTradeRequestsTest, ARecordOfNoRequestIsNeitherKeptNorRead)
{
    for (const std::string id : { "../escape", "0123456789ABCDEF0123456789ABCDEF", "0123" }) {
        SCOPED_TRACE(id);
        const UntoldTradeRequest other = request(id);
        EXPECT_THROW(requests().keep(other), pryltradestorage::TradeJournalError);
        EXPECT_EQ(UntoldTradeRequest::decode(other.encoded()), std::nullopt);
    }
    const auto encoded = request(firstRequest).encoded();
    std::string text(encoded.begin(), encoded.end());
    const std::string missing = std::string("{") + text.substr(text.find(",\"peer\"") + 1);
    const std::string extra = text.substr(0, text.size() - 1) + ",\"more\":1}";
    for (const std::string& bytes : { missing, extra, std::string("[]") }) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(
            UntoldTradeRequest::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), std::nullopt);
    }
    EXPECT_EQ(UntoldTradeRequest::decode(encoded), request(firstRequest));
}

} // namespace
