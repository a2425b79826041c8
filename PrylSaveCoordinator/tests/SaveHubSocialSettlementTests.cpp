/*
 * Exercises how the hub settles a delivery when the exchange it is handed disagrees with what was
 * stored or agreed. The fixture takes Gary's offer through Red's accept; one test then loses the
 * delivery's reply so that a receipt exists to tamper with, the other stays at the committed stage
 * and tampers with the target. Each case alters a copy of the exchange and expects invalidResponse
 * from the hub. Both tests end by delivering the unaltered exchange, which shows that the refusals
 * left nothing behind to block it.
 */
#include "SaveHubSocialFixture.hpp"

#include <gtest/gtest.h>

namespace savehubtests {
namespace socialdelivery {
namespace {

using Json = nlohmann::json;

// Works on a copy, so `value` stays as the service reported it and can be reused for the next case
// and the final delivery.
SocialJSON edited(const SocialJSON& value, const std::function<void(Json&)>& edit)
{
    Json json = value.json();
    edit(json);
    return json.get<SocialJSON>();
}

class SaveHubSocialSettlementTest : public SaveHubSocialDeliveryTest {
protected:
    // The exchange once the service recorded Red's delivery, whose reply was lost on the way.
    SocialJSON delivered()
    {
        const SocialJSON exchange = committed();
        // Armed after committed(), whose own requests would otherwise use up the one dropped
        // reply.
        fake.ledger().dropReplies(1);
        EXPECT_THROW(deliver(exchange), ServiceSocialExchangeError);
        SocialJSON found = recovered(exchange);
        EXPECT_EQ(found["stage"], SocialJSON("delivered"));
        return found;
    }

    // Returns a reference into `exchange`, so edits land in place. Side "left" picks entry 0;
    // anything else, a missing side included, picks entry 1.
    static Json& ownParticipant(Json& exchange)
    {
        return exchange["review"]["participants"][exchange.value("side", "") == "left" ? 0 : 1];
    }
};

// Each check of the receipt and of the stored candidate refuses the settlement before "collect" is sent;
// the exchange as the service reported it then settles.
TEST_F(SaveHubSocialSettlementTest, AReceiptThatIsNotThisDeliveryIsRefusedBeforeTheCollect)
{
    const SocialJSON exchange = delivered();
    // Has the length of a SHA-256 in hex, so the refusal comes from the mismatch and not from a
    // malformed digest.
    const std::string otherDigest(64, 'e');
    const struct {
        const char* name;
        std::function<void(Json&)> edit;
    } cases[] = {
        { "a trade delivery's receipt",
            [](Json& json) {
                json["receipt"]["purpose"] = "trade-delivery";
                json["receipt"]["trade"] = std::string(32, 'f');
            } },
        { "an ordinary save's receipt",
            [](Json& json) { json["receipt"]["purpose"] = "online-checkpoint"; } },
        { "another player's receipt", [](Json& json) { json["receipt"]["player"] = "gary"; } },
        { "another base revision",
            [](Json& json) {
                ownParticipant(json)["revision"] = ownParticipant(json)["revision"].get<int>() + 1;
            } },
        { "another base digest", [&](Json& json) { ownParticipant(json)["sha256"] = otherDigest; } },
        { "a participant without a base digest", [](Json& json) { ownParticipant(json).erase("sha256"); } },
        { "another campaign", [](Json& json) { ownParticipant(json)["campaign"] = std::string(32, '7'); } },
        { "not the stored candidate", [&](Json& json) { json["receipt"]["digest"] = otherDigest; } },
        { "one participant", [](Json& json) { json["review"]["participants"].erase(1); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(
            socialRefusal([&] { deliver(edited(exchange, testCase.edit)); }), ErrorCase::invalidResponse);
        // A flag left set here would make the hub look busy to the next case.
        EXPECT_FALSE(hub->socialApplying());
    }
    EXPECT_EQ(recovered(exchange)["stage"], SocialJSON("delivered")) << "a refused settlement collected";
    EXPECT_EQ(deliver(exchange)["stage"], SocialJSON("collected"));
    EXPECT_EQ(deliveries(), 1u);
}

// A target that is not one whole save image is refused before any session is made, even when this
// player's entry names its digest.
TEST_F(SaveHubSocialSettlementTest, ATargetOfAnotherSizeIsRefusedBeforeAnySessionIsMade)
{
    const SocialJSON exchange = committed();
    // The digest is computed from the same bytes, so it agrees with the target and the size is
    // left as the reason to refuse: one byte either side of 131,072.
    const auto sized = [](std::size_t size) {
        const Bytes target(size, 0xff);
        return std::pair { prylcore::base64Encoded(target), platform::sha256Hex(target) };
    };
    const struct {
        const char* name;
        std::pair<std::string, std::string> target;
    } cases[] = {
        { "131,071 bytes", sized(131071) },
        { "131,073 bytes", sized(131073) },
        { "not base64", { "*", platform::sha256Hex(Bytes {}) } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(socialRefusal([&] {
            deliver(edited(exchange, [&](Json& json) {
                json["target"] = testCase.target.first;
                ownParticipant(json)["result_sha256"] = testCase.target.second;
            }));
        }),
            ErrorCase::invalidResponse);
        EXPECT_FALSE(stored(exchange));
    }
    // Checked before the last delivery, which does boot the game.
    EXPECT_EQ(log->successors, 0);
    EXPECT_EQ(deliveries(), 0u);
    EXPECT_EQ(deliver(exchange)["stage"], SocialJSON("collected"));
}

} // namespace
} // namespace socialdelivery
} // namespace savehubtests
