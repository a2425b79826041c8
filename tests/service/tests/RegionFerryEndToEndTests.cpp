#include "ProfileClientFixture.hpp"

#include "Platform/Digest.hpp"
#include "PrylServices/ferry/ServiceRegionFerryClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace fakeservice {
namespace {

using namespace prylservices;
using namespace prylservices::ferry;
using FerryCase = RegionFerryError::Case;

const std::vector<std::uint8_t> freshSave(ServiceRegionFerryClient::freshSaveBytes, 0x5a);

class RegionFerryEndToEndTest : public ProfileClientEndToEndTest {
protected:
    void SetUp() override
    {
        profiles = signedIn("ash_k");
        red = create(*profiles, "red").id;
    }

    // A new client for each request, as the lobby makes them.
    ServiceRegionFerryClient ferry()
    {
        return ServiceRegionFerryClient(fake.serverProfile(), *profiles->session(), http);
    }

    RegionFerryQuote quote(const std::string& profile)
    {
        auto client = ferry();
        return testsupport::runTask(client.quote(profile));
    }

    RegionFerryArrival travel(
        const RegionFerryQuote& quote, const std::string& destination, const std::string& operation)
    {
        const auto there = std::find_if(quote.destinations.begin(), quote.destinations.end(),
            [&](const RegionFerryDestination& offered) { return offered.region == destination; });
        if (there == quote.destinations.end())
            throw std::runtime_error("The quote does not offer " + destination + ".");
        auto client = ferry();
        return testsupport::runTask(client.travel(red, destination, operation, quote.source, there->head,
            there->firstVisit ? std::optional(freshSave) : std::nullopt));
    }

    template <typename Result> RegionFerryError failure(QCoro::Task<Result> task)
    {
        try {
            testsupport::runTask(std::move(task));
        } catch (const RegionFerryError& error) {
            return error;
        }
        throw std::runtime_error("The ferry did what it should refuse.");
    }

    std::string currentRegion()
    {
        return expect<ServiceProfileReply::Profiles>(*profiles, ServiceProfileAction::Profiles {})
            .profiles.at(0)
            .region.rawValue();
    }

    std::shared_ptr<ServiceProfileClient> profiles;
    std::string red;
};

TEST_F(RegionFerryEndToEndTest, sailsToAFirstVisitAndBackWithTheHeadsTheQuotesGive)
{
    const RegionFerryQuote fromKanto = quote(red);
    EXPECT_EQ(fromKanto.region, "kanto");
    std::vector<std::string> offered;
    for (const auto& destination : fromKanto.destinations) {
        offered.push_back(destination.region);
        EXPECT_TRUE(destination.firstVisit);
        EXPECT_FALSE(destination.head);
    }
    EXPECT_EQ(offered, (std::vector<std::string> { "johto", "hoenn" }));

    const std::string operation = ServiceRegionFerryClient::operationID();
    const RegionFerryArrival arrival = travel(fromKanto, "johto", operation);
    EXPECT_EQ(arrival.operation, operation);
    EXPECT_EQ(arrival.region, "johto");
    EXPECT_TRUE(arrival.firstVisit);
    EXPECT_EQ(arrival.regionRevision, 2);
    EXPECT_EQ(arrival.receipt.rom, ServiceGameRegion(ServiceGameRegion::johto).romSHA1());
    EXPECT_EQ(arrival.receipt.digest, platform::sha256Hex(freshSave));
    EXPECT_EQ(currentRegion(), "johto");

    const RegionFerryQuote fromJohto = quote(red);
    EXPECT_EQ(fromJohto.region, "johto");
    EXPECT_EQ(fromJohto.source, (RegionFerryHead { arrival.receipt.revision, arrival.receipt.digest }));
    const auto kanto = std::find_if(fromJohto.destinations.begin(), fromJohto.destinations.end(),
        [](const auto& destination) { return destination.region == "kanto"; });
    ASSERT_NE(kanto, fromJohto.destinations.end());
    EXPECT_FALSE(kanto->firstVisit);
    ASSERT_TRUE(kanto->head);
    const RegionFerryArrival back = travel(fromJohto, "kanto", ServiceRegionFerryClient::operationID());
    EXPECT_FALSE(back.firstVisit);
    EXPECT_EQ(back.regionRevision, 3);
    EXPECT_EQ(currentRegion(), "kanto");
}

TEST_F(RegionFerryEndToEndTest, aJourneyWhoseReplyWasLostIsFoundByItsOperationAndMadeOnce)
{
    const RegionFerryQuote fromKanto = quote(red);
    const std::string operation = ServiceRegionFerryClient::operationID();
    fake.regionFerry().dropReplies(1);
    auto client = ferry();
    const RegionFerryError lost
        = failure(client.travel(red, "hoenn", operation, fromKanto.source, std::nullopt, freshSave));
    EXPECT_EQ(lost, RegionFerryError(FerryCase::network));
    EXPECT_EQ(lost.message(), "The ferry office could not be reached. Check your connection and try again.");

    const RegionFerryArrival found = testsupport::runTask(client.status(red, operation));
    EXPECT_EQ(found.operation, operation);
    EXPECT_EQ(found.region, "hoenn");
    EXPECT_EQ(found.regionRevision, 2);
    EXPECT_EQ(currentRegion(), "hoenn");

    // Sending the same journey again answers it as it was made.
    const RegionFerryArrival repeated = testsupport::runTask(
        client.travel(red, "hoenn", operation, fromKanto.source, std::nullopt, freshSave));
    EXPECT_EQ(repeated, found);
    EXPECT_EQ(quote(red).region, "hoenn");
}

TEST_F(RegionFerryEndToEndTest, refusalsReachThePlayerInTheirOwnWords)
{
    const RegionFerryQuote fromKanto = quote(red);
    auto client = ferry();
    const auto refusal = [&](const std::string& destination, const RegionFerryHead& source,
                             std::optional<std::vector<std::uint8_t>> fresh) {
        return failure(client.travel(red, destination, ServiceRegionFerryClient::operationID(), source,
            std::nullopt, std::move(fresh)));
    };

    const RegionFerryError already = refusal("kanto", fromKanto.source, std::nullopt);
    EXPECT_EQ(already.errorCase(), FerryCase::refused);
    EXPECT_EQ(already.message(), "You are already in Classic Kanto.");
    EXPECT_EQ(refusal("kanto-radical", fromKanto.source, freshSave).message(),
        "The ferry does not sail from Classic Kanto to Kanto.");
    EXPECT_EQ(
        refusal("johto", { fromKanto.source.revision + 1, fromKanto.source.digest }, freshSave).message(),
        "Your save changed. Open the ferry again.");
    EXPECT_EQ(refusal("johto", fromKanto.source, std::nullopt).message(),
        "The new region could not be prepared. Try again.");
    const RegionFerryError unknown = failure(client.status(red, ServiceRegionFerryClient::operationID()));
    EXPECT_EQ(unknown, RegionFerryError::server(404, "operation_not_found"));
    EXPECT_EQ(unknown.message(), "The ferry is not available right now (operation_not_found).");
    EXPECT_EQ(currentRegion(), "kanto");
}

TEST_F(RegionFerryEndToEndTest, aNuzlockeRunIsQuotedClosedAndRefused)
{
    const std::string run = create(*profiles, "blue", ServiceGameRegion::kanto, true).id;
    const RegionFerryQuote closed = quote(run);
    EXPECT_EQ(closed.blocked, "nuzlocke_run");
    EXPECT_EQ(RegionFerryError::server(409, *closed.blocked).message(),
        "The ferry is not available right now (nuzlocke_run).");
    auto client = ferry();
    const RegionFerryError refused = failure(client.travel(
        run, "johto", ServiceRegionFerryClient::operationID(), closed.source, std::nullopt, freshSave));
    EXPECT_EQ(refused.message(), "A nuzlocke run stays in the region where it began.");
}

TEST_F(RegionFerryEndToEndTest, anEndedSignInIsRejected)
{
    auto client = ferry();
    fake.revokeSessions();
    const RegionFerryError rejected = failure(client.quote(red));
    EXPECT_EQ(rejected, RegionFerryError(FerryCase::credentialRejected));
    EXPECT_EQ(rejected.message(), "Sign in again to take the ferry.");
}

} // namespace
} // namespace fakeservice
