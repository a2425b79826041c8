/*
 * Checks how `ServiceSaveCodec::encode` turns an action into a request body, and which actions it
 * refuses. One table holds malformed actions with the expected error, another holds the exact text
 * of the short bodies. Uploads and campaign replacements carry a large image, so their bodies are
 * parsed again and compared member by member. The constants and the `upload` and `withRevision`
 * helpers supply the values the rows do not vary.
 */
#include "PrylTrade/tests/SaveFixtures.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>

namespace requestbodytests {
namespace {

using namespace pryltrade;
using namespace pryltrade::savefixtures;
using Action = ServiceSaveAction;

const std::string session(32, '5');
const std::string operation(32, '6');

// Takes the receipt and purpose by value and moves them into the action, so a caller's own receipt
// is left as it was. Unless told otherwise it builds a checkpoint upload.
Action upload(
    ServiceSaveReceipt base, ServiceSaveUploadPurpose purpose = ServiceSaveUploadPurpose::onlineCheckpoint())
{
    return { Action::Upload { std::move(base), session, operation, std::move(purpose), image(3) } };
}

struct RefusedAction {
    const char* name;
    std::function<Action()> action;
    std::string player = "player-1";
    // One row differs: a base receipt that contradicts itself is reported as `invalidResponse`,
    // because the fault lies in the receipt and not in the new request.
    ServiceSaveError expected = invalidRequest;
};

class RefusedRequestBody : public testing::TestWithParam<RefusedAction> { };

TEST_P(RefusedRequestBody, IsRefusedBeforeSending)
{
    // The action is built inside the lambda, so a refusal counts whether it comes from a
    // constructor or factory, such as `tradeDelivery`, or from `encode` itself.
    EXPECT_EQ(saveError([] { ServiceSaveCodec::encode(GetParam().action(), GetParam().player); }),
        GetParam().expected);
}

// The argument becomes the receipt's own revision; it is called a base because an upload will
// build on it. The receipt's `baseRevision` is set one lower to keep the two consistent:
// `withRevision(5)` has revision 5 and base revision 4.
ServiceSaveReceipt withRevision(std::int64_t baseRevision)
{
    ServiceSaveReceipt base = checkpoint(enrollment(), image(2), operation, 2);
    base.baseRevision = baseRevision - 1;
    base.revision = baseRevision;
    return base;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedRequestBody,
    testing::Values(
        RefusedAction { "upperCaseRom", [] { return Action { Action::Download { std::string(40, 'A') } }; } },
        RefusedAction { "playerWithSpace",
            [] { return Action { Action::Download { std::string(40, 'a') } }; }, "player 1" },
        RefusedAction { "shortEnrolImage",
            [] {
                // One byte short of the 131072 that an image must have; the next row is one byte
                // too long, so both sides of the size check are covered.
                return Action { Action::Enroll {
                    std::string(40, 'a'), operation, std::vector<std::uint8_t>(131071) } };
            } },
        RefusedAction { "longEnrolImage",
            [] {
                return Action { Action::Enroll {
                    std::string(40, 'a'), operation, std::vector<std::uint8_t>(131073) } };
            } },
        RefusedAction { "upperCaseEnrolOperation",
            [] {
                return Action { Action::Enroll { std::string(40, 'a'), std::string(32, 'A'), image(1) } };
            } },
        RefusedAction { "replaceUnderBaseTransaction",
            [] {
                // A replacement needs an operation ID of its own and may not reuse the one that
                // created its base.
                return Action { Action::ReplaceCampaign {
                    enrollment(), enrollment().transactionID, image(4) } };
            } },
        RefusedAction { "replaceOnUnreadableBase",
            [] {
                ServiceSaveReceipt base = enrollment();
                // An enrollment receipt has revision 1, so 2 makes it contradict itself.
                base.revision = 2;
                return Action { Action::ReplaceCampaign { base, operation, image(4) } };
            },
            "player-1", invalidResponse },
        RefusedAction { "beginOfAnotherPlayer",
            [] {
                ServiceSaveReceipt head = enrollment();
                // The row keeps the default player-1 for the request, so the head belongs to
                // somebody else.
                head.scope.playerID = "player-2";
                return Action { Action::Begin { head } };
            } },
        RefusedAction { "endWithShortSession",
            [] {
                // 31 characters where a session ID has 32.
                return Action { Action::End { std::string(40, 'a'), std::string(31, '5') } };
            } },
        RefusedAction { "uploadOnLargestRevision",
            [] { return upload(withRevision(std::numeric_limits<std::int64_t>::max())); } },
        RefusedAction { "uploadWithUpperCaseTrade",
            [] {
                return upload(enrollment(), ServiceSaveUploadPurpose::tradeDelivery(std::string(32, 'F')));
            } },
        RefusedAction { "uploadWithShortImage",
            [] {
                // Starts from a complete upload and removes the last byte, so the image length is
                // the only thing wrong.
                Action action = upload(enrollment());
                std::get<Action::Upload>(action.value).image.pop_back();
                return action;
            } },
        RefusedAction { "receiptOfMalformedOperation",
            [] {
                return Action { Action::Receipt { scope(), "operation" } };
            } }),
    [](const testing::TestParamInfo<RefusedAction>& info) { return info.param.name; });

struct ExactBody {
    const char* name;
    std::function<Action()> action;
    // Compared byte for byte, so the order of members and the absence of white space count too.
    std::string body;
};

class ExactRequestBody : public testing::TestWithParam<ExactBody> { };

TEST_P(ExactRequestBody, IsWrittenCanonically)
{
    EXPECT_EQ(text(ServiceSaveCodec::encode(GetParam().action(), "player-1")), GetParam().body);
}

const std::string rom(40, 'a');
const std::string campaign(32, 'b');

// In these bodies the members stand in alphabetical order. The player is passed to `encode` but
// does not appear in them, whereas the intent's canonical body, which enters here only as a
// SHA-256, does contain it.
INSTANTIATE_TEST_SUITE_P(Table, ExactRequestBody,
    testing::Values(ExactBody { "campaignStatus", [] { return Action { Action::CampaignStatus { rom } }; },
                        R"({"action":"campaign_status","rom":")" + rom + R"("})" },
        ExactBody { "download", [] { return Action { Action::Download { rom } }; },
            R"({"action":"download","rom":")" + rom + R"("})" },
        ExactBody { "begin", [] { return Action { Action::Begin { enrollment() } }; },
            R"({"action":"begin","campaign":")" + campaign + R"(","digest":")" + platform::sha256Hex(image(1))
                + R"(","lineage":"0123abcd","revision":1,"rom":")" + rom + R"("})" },
        ExactBody { "end",
            [] {
                return Action { Action::End { rom, session } };
            },
            R"({"action":"end","rom":")" + rom + R"(","session":")" + session + R"("})" },
        ExactBody { "receipt",
            [] {
                return Action { Action::Receipt { scope(), operation } };
            },
            R"({"action":"receipt","campaign":")" + campaign + R"(","lineage":"0123abcd","operation":")"
                + operation + R"(","rom":")" + rom + R"("})" },
        ExactBody { "operation", [] { return Action { Action::Operation { intent() } }; },
            R"({"action":"operation","campaign":")" + campaign + R"(","intent_digest":")"
                + platform::sha256Hex(intent().canonicalBody()) + R"(","lineage":"0123abcd","operation":")"
                + std::string(32, '2') + R"(","rom":")" + rom + R"("})" },
        ExactBody { "abort",
            [] { return Action { Action::Abort { ServiceSaveAbortIntent(intent(), operation) } }; },
            R"({"action":"abort","campaign":")" + campaign + R"(","intent_digest":")"
                + platform::sha256Hex(intent().canonicalBody()) + R"(","lineage":"0123abcd","operation":")"
                + operation + R"(","rom":")" + rom + R"(","target_operation":")" + std::string(32, '2')
                + R"("})" }),
    [](const testing::TestParamInfo<ExactBody>& info) { return info.param.name; });

TEST(ServiceSaveRequestBody, UploadNamesItsBaseAndCarriesTheImage)
{
    struct Case {
        ServiceSaveUploadPurpose purpose;
        // Held as JSON so that one comparison serves both rows: `nullptr` becomes null for a
        // checkpoint, and a delivery has its trade ID as a string.
        nlohmann::json trade;
        const char* purposeText;
    };
    for (const Case& c :
        { Case { ServiceSaveUploadPurpose::onlineCheckpoint(), nullptr, "online-checkpoint" },
            Case { ServiceSaveUploadPurpose::tradeDelivery(std::string(32, 'f')), std::string(32, 'f'),
                "trade-delivery" } }) {
        // The largest base revision an upload may build on.
        const ServiceSaveReceipt base = withRevision(std::numeric_limits<std::int64_t>::max() - 1);
        const auto body
            = nlohmann::json::parse(ServiceSaveCodec::encode(upload(base, c.purpose), "player-1"));
        // Eleven is the number of members checked below, image included, so an additional member
        // would be noticed here.
        EXPECT_EQ(body.size(), 11u);
        EXPECT_EQ(body["action"], "upload");
        // The revision is 9223372036854775806. A double cannot hold that number exactly, so a
        // detour through floating point would show up here.
        EXPECT_EQ(body["revision"], base.revision);
        EXPECT_EQ(body["digest"], base.digest);
        EXPECT_EQ(body["operation"], operation);
        EXPECT_EQ(body["session"], session);
        EXPECT_EQ(body["purpose"], c.purposeText);
        EXPECT_EQ(body["trade"], c.trade);
        EXPECT_EQ(body["campaign"], campaign);
        EXPECT_EQ(body["lineage"], "0123abcd");
        EXPECT_EQ(body["rom"], rom);
        const QByteArray decoded
            = QByteArray::fromBase64(QByteArray::fromStdString(body["image"].get<std::string>()));
        // Qt's bytes are plain `char`, which may be signed; converting them to `uint8_t` restores
        // values above 127, so the comparison holds for every byte.
        EXPECT_EQ(std::vector<std::uint8_t>(decoded.begin(), decoded.end()), image(3));
    }
}

TEST(ServiceSaveRequestBody, ReplaceNamesTheBaseRevisionNotTheNewImage)
{
    const auto body = nlohmann::json::parse(ServiceSaveCodec::encode(
        Action { Action::ReplaceCampaign { enrollment(), operation, image(4) } }, "player-1"));
    EXPECT_EQ(body["action"], "replace_campaign");
    EXPECT_EQ(body["revision"], 1);
    // The digest is that of the enrollment's image, although the body carries `image(4)`. It tells
    // which state is to be replaced.
    EXPECT_EQ(body["digest"], enrollment().digest);
    EXPECT_EQ(body["operation"], operation);
    // Only four members are looked at by name, so the count guards against others being added or
    // lost.
    EXPECT_EQ(body.size(), 8u);
}

} // namespace
} // namespace requestbodytests
