#include "SaveHubSocialFixture.hpp"

#include "tests/service/SocialExchangeRefusals.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace socialdelivery {

TEST_F(SaveHubSocialDeliveryTest, ACommittedExchangeIsDeliveredIntoTheSaveOnceAndCollected)
{
    const SocialJSON exchange = committed();
    ASSERT_EQ(exchange["stage"], SocialJSON("committed"));
    const pryltrade::PartyMon eevee = *fake.ledger().record(gary.id, 1);

    const SocialJSON collected = deliver(exchange);
    EXPECT_EQ(collected["stage"], SocialJSON("collected"));
    EXPECT_EQ(log->successors, 1);
    EXPECT_EQ(log->seals, 1);
    EXPECT_EQ(log->closes, 1);
    // The game was handed Red's save with Eevee in Pikachu's slot, and its own save went to the service.
    EXPECT_EQ(prylcore::base64Encoded(log->target), *exchange["target"].string());
    EXPECT_EQ(testprofile::saveProfile().validate(log->target).logicalPayload(1, 0x38, 100),
        Bytes(eevee.bytes().begin(), eevee.bytes().end()));
    const pryltrade::ServiceSaveReceipt receipt = fake.ledger().current(red.id);
    EXPECT_EQ(receipt.purpose, pryltrade::ServiceSavePurpose::socialDelivery);
    EXPECT_EQ(receipt.baseRevision, base.revision);
    EXPECT_EQ(receipt.digest, platform::sha256Hex(*prylcore::base64Decoded(storedCandidate(exchange))));
    EXPECT_EQ(fake.ledger().record(red.id, 0), eevee);
    EXPECT_FALSE(hub->socialApplying());

    // Settled: the service's record now passes through, nothing is delivered again.
    const SocialJSON again = deliver(recovered(exchange));
    EXPECT_EQ(again["stage"], SocialJSON("collected"));
    EXPECT_EQ(deliveries(), 1u);
    EXPECT_EQ(log->successors, 1);
}

// The device stops after the delivery was stored and before the game's save was acknowledged: the next
// game start re-sends the stored request, byte for byte, without booting the game again.
TEST_F(SaveHubSocialDeliveryTest, ADeliveryInterruptedAfterTheStoreResumesAtTheNextGameStartOnce)
{
    const SocialJSON exchange = committed();
    log->failClose = true;
    EXPECT_THROW(deliver(exchange), std::runtime_error);
    EXPECT_TRUE(log->invalidated);
    ASSERT_TRUE(stored(exchange));
    EXPECT_EQ(deliveries(), 0u);
    const std::string candidate = storedCandidate(exchange);

    hub = makeHub(socialPorts());
    testsupport::runTask(hub->prepareForPlayback());
    EXPECT_EQ(recovered(exchange)["stage"], SocialJSON("collected"));
    EXPECT_EQ(deliveries(), 1u);
    EXPECT_EQ(log->successors, 1);
    EXPECT_EQ(fake.ledger().current(red.id).digest, platform::sha256Hex(*prylcore::base64Decoded(candidate)));
    EXPECT_EQ(storedCandidate(exchange), candidate);
}

// A reply lost after the service recorded the delivery: the next attempt sends the stored request again,
// and the service's record settles the exchange with the save delivered once.
TEST_F(SaveHubSocialDeliveryTest, ALostDeliveryReplyIsSettledOnce)
{
    const SocialJSON exchange = committed();
    fake.ledger().dropReplies(1);
    try {
        deliver(exchange);
        ADD_FAILURE() << "A lost reply delivered.";
    } catch (const ServiceSocialExchangeError& error) {
        EXPECT_EQ(error.errorCase(), ErrorCase::network);
    }
    EXPECT_EQ(deliveries(), 1u);
    EXPECT_FALSE(hub->socialApplying());
    EXPECT_EQ(deliver(exchange)["stage"], SocialJSON("collected"));
    EXPECT_EQ(deliveries(), 1u);
    EXPECT_EQ(log->successors, 1);
}

// The service refuses a delivery on a save it no longer holds as the exchange's base: the refusal reaches
// the caller with its reason and the stored request stays, unchanged, for the next attempt.
TEST_F(SaveHubSocialDeliveryTest, ARefusedDeliveryKeepsTheStoredRequestForTheNextAttempt)
{
    const SocialJSON exchange = committed();
    fake.ledger().checkpoint(red.id);
    try {
        deliver(exchange);
        ADD_FAILURE() << "The service took a delivery on a save it replaced.";
    } catch (const ServiceSocialExchangeError& error) {
        EXPECT_EQ(error, ServiceSocialExchangeError::refused(fakeservice::socialrefusals::saveChanged));
    }
    EXPECT_EQ(deliveries(), 0u);
    const std::string candidate = storedCandidate(exchange);
    EXPECT_THROW(deliver(exchange), ServiceSocialExchangeError);
    EXPECT_EQ(storedCandidate(exchange), candidate);
    EXPECT_EQ(log->successors, 1);
}

// A destination that cannot be made for the game (its maker throws, as the native one does for a game
// without a save layout) fails the delivery with its error and leaves nothing: no record, no delivery, and
// no delivery still running to refuse the next attempt, which delivers once.
TEST_F(SaveHubSocialDeliveryTest, ADestinationThatCannotBeMadeFailsTheDeliveryAndLeavesNothing)
{
    const SocialJSON exchange = committed();
    auto ports = socialPorts();
    ports.socialDestination = [](prylsavecoordinator::SocialDestinationRequest)
        -> std::shared_ptr<prylsavecoordinator::SocialNativeDestination> {
        throw std::invalid_argument("The game has no save layout.");
    };
    hub = makeHub(std::move(ports));
    EXPECT_THROW(deliver(exchange), std::invalid_argument);
    EXPECT_FALSE(hub->socialApplying());
    EXPECT_FALSE(stored(exchange));
    EXPECT_EQ(deliveries(), 0u);

    hub = makeHub(socialPorts());
    EXPECT_EQ(deliver(exchange)["stage"], SocialJSON("collected"));
    EXPECT_EQ(deliveries(), 1u);
    EXPECT_EQ(log->successors, 1);
}

TEST_F(SaveHubSocialDeliveryTest, SessionActionsNeedAnAdmittedSessionAndOthersGoWithout)
{
    hub->setAdmission(std::nullopt);
    for (const char* action : { "inventory", "propose", "accept" }) {
        try {
            testsupport::runTask(hub->socialRequest(
                ServiceSocialExchangeRequest::make(action, {}, fakeservice::hexID(++nonces))));
            ADD_FAILURE() << action << " was sent without a session";
        } catch (const ServiceSocialExchangeError& error) {
            EXPECT_EQ(error.errorCase(), ErrorCase::unavailable) << action;
        }
    }
    const SocialJSON work = testsupport::runTask(
        hub->socialRequest(ServiceSocialExchangeRequest::make("work", {}, fakeservice::hexID(++nonces))));
    EXPECT_TRUE(work["exchanges"].array().empty());
}

// The client carries one request at a time; the exchange menu's poll, its actions and the hub's own
// deliveries all go through the hub, which sends requests started together one after another.
TEST_F(SaveHubSocialDeliveryTest, RequestsStartedTogetherGoOutOneAfterAnother)
{
    hub->setAdmission(std::nullopt);
    std::vector<QCoro::Task<SocialJSON>> started;
    for (int request = 0; request < 3; ++request)
        started.push_back(
            hub->socialRequest(ServiceSocialExchangeRequest::make("work", {}, fakeservice::hexID(++nonces))));
    for (auto& request : started)
        EXPECT_TRUE(testsupport::runTask(std::move(request))["exchanges"].array().empty());
}

} // namespace socialdelivery
} // namespace savehubtests
