/*
 * Checks the save intent that carries one Nuzlocke save from its creation to the server's receipt.
 * An intent either follows a base receipt, as upload() does, or has none and enrols, as first()
 * does. The tests go through its life in order: construction refuses a save that does not continue
 * its base, persistenceData and restore round-trip it, action turns it into a request, and
 * validate compares the receipt with it. The helpers build fresh values from the same constants,
 * so base, intent and receipt agree unless a test alters one.
 */
#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"

#include "PrylTrade/ledger/ServiceSaveCodec.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylservices::nuzlockeintenttests {
namespace {

using namespace pryltrade;

const std::string rom(40, 'a');
const std::string operation(32, '2');

// An image of the full required size filled with one byte; different seeds give different digests,
// 1 for the base and 2 for the new save.
std::vector<std::uint8_t> image(std::uint8_t seed)
{
    return std::vector<std::uint8_t>(ServiceSaveCodec::imageBytes, seed);
}

// The receipt the upload builds on: revision 3, with 2 as the revision before it. The counter is a
// parameter for the wrap-around case.
ServiceSaveReceipt base(std::uint32_t counter = 6)
{
    return { { "account-1", "player-1", rom, std::string(32, 'b'), "0123abcd" }, 3,
        ServiceSaveCodec::digest(image(1)), counter, std::string(32, '1'),
        ServiceSavePurpose::onlineCheckpoint, std::nullopt, 2, std::string(64, 'c') };
}

// Counter 7 directly follows the base's 6, and the operation differs from the base's transaction.
ServiceNuzlockeSaveIntent upload()
{
    return ServiceNuzlockeSaveIntent("account-1", "player-1", rom, operation, 7, image(2), base());
}

// Without a base the counter starts at 1.
ServiceNuzlockeSaveIntent first()
{
    return ServiceNuzlockeSaveIntent("account-1", "player-1", rom, operation, 1, image(2), std::nullopt);
}

// Gives the case of a thrown ServiceSaveError, or nothing if the call succeeds. Any other
// exception passes through and fails the test.
std::optional<ServiceSaveError::Case> failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ServiceSaveError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(ServiceNuzlockeSaveIntent, RefusesAnUploadThatDoesNotFollowItsBase)
{
    // One fault per row: a blank in the account, an upper-case ROM hash, a five-byte image, a
    // player other than the base's, counter 8 after 6, and an operation that repeats the base's
    // transaction.
    const std::function<void()> refused[] = {
        [] { ServiceNuzlockeSaveIntent("account 1", "player-1", rom, operation, 7, image(2), base()); },
        [] {
            ServiceNuzlockeSaveIntent(
                "account-1", "player-1", std::string(40, 'A'), operation, 7, image(2), base());
        },
        [] {
            ServiceNuzlockeSaveIntent(
                "account-1", "player-1", rom, operation, 7, std::vector<std::uint8_t>(5), base());
        },
        [] { ServiceNuzlockeSaveIntent("account-1", "player-2", rom, operation, 7, image(2), base()); },
        [] { ServiceNuzlockeSaveIntent("account-1", "player-1", rom, operation, 8, image(2), base()); },
        [] {
            ServiceNuzlockeSaveIntent(
                "account-1", "player-1", rom, std::string(32, '1'), 7, image(2), base());
        },
    };
    for (std::size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(failure(refused[i]), ServiceSaveError::Case::invalidRequest) << "case " << i;
    // The counter wraps with the game's.
    EXPECT_NO_THROW(
        ServiceNuzlockeSaveIntent("account-1", "player-1", rom, operation, 0, image(2), base(0xffffffff)));
}

TEST(ServiceNuzlockeSaveIntent, RestoresOnlyItsOwnBytes)
{
    for (const auto& intent : { upload(), first() }) {
        const auto stored = intent.persistenceData();
        EXPECT_EQ(ServiceNuzlockeSaveIntent::restore(stored), intent);
        std::string text(stored.begin(), stored.end());
        // Holds for both intents, so the base key is written even when there is no base.
        EXPECT_EQ(text.find(R"({"account":"account-1","base":)"), 0u);
        // The key with its colon is seven characters. The text built here opens with base and has
        // no account before it, and restore refuses it.
        std::string reordered = R"({"base":)" + text.substr(text.find(R"("base":)") + 7);
        EXPECT_ANY_THROW(ServiceNuzlockeSaveIntent::restore(
            std::vector<std::uint8_t>(reordered.begin(), reordered.end())));
        std::string other = text;
        // Both strings are ten characters long, so the schema number is the one thing that
        // changes.
        other.replace(other.find(R"("schema":1)"), 10, R"("schema":2)");
        EXPECT_EQ(failure([&] {
            ServiceNuzlockeSaveIntent::restore(std::vector<std::uint8_t>(other.begin(), other.end()));
        }),
            ServiceSaveError::Case::invalidRequest);
    }
}

// The optional argument must be given for an upload and left out for an enrolment; the wrong
// choice throws instead of being ignored.
TEST(ServiceNuzlockeSaveIntent, UploadsAfterItsBaseOrEnrols)
{
    EXPECT_TRUE(
        std::holds_alternative<ServiceSaveAction::Upload>(upload().action(std::string(32, '5')).value));
    EXPECT_TRUE(std::holds_alternative<ServiceSaveAction::Enroll>(first().action(std::nullopt).value));
    EXPECT_EQ(failure([] { upload().action(std::nullopt); }), ServiceSaveError::Case::invalidRequest);
    EXPECT_EQ(failure([] { first().action(std::string(32, '5')); }), ServiceSaveError::Case::invalidRequest);
}

TEST(ServiceNuzlockeSaveIntent, AcceptsOnlyItsOwnReceipt)
{
    // What the server should answer to upload(): revision 4 after 3, the digest of the new image,
    // the intent's counter and operation, and the base's revision and digest as predecessor.
    const ServiceSaveReceipt accepted { base().scope, 4, ServiceSaveCodec::digest(image(2)), 7, operation,
        ServiceSavePurpose::onlineCheckpoint, std::nullopt, 3, base().digest };
    EXPECT_NO_THROW(upload().validate(accepted));
    // An enrolment begins the chain, so its revision is 1 and its predecessor is revision 0
    // without a digest.
    ServiceSaveReceipt enrolled { base().scope, 1, ServiceSaveCodec::digest(image(2)), 1, operation,
        ServiceSavePurpose::enrollment, std::nullopt, 0, std::nullopt };
    EXPECT_NO_THROW(first().validate(enrolled));
    const std::function<void(ServiceSaveReceipt&)> changes[] = {
        [](auto& r) { r.revision = 2; },
        [](auto& r) { r.purpose = ServiceSavePurpose::onlineCheckpoint; },
        [](auto& r) { r.counter = 2; },
        [](auto& r) { r.transactionID = std::string(32, '3'); },
    };
    // A mismatch is reported as invalidResponse, unlike the invalidRequest of the constructor,
    // since here the receipt is at fault and not the intent.
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        ServiceSaveReceipt changed = enrolled;
        changes[i](changed);
        EXPECT_EQ(failure([&] { first().validate(changed); }), ServiceSaveError::Case::invalidResponse)
            << "case " << i;
    }
    ServiceSaveReceipt skipped = accepted;
    // Revision 5 would mean that another save came between, as the base has 3.
    skipped.revision = 5;
    EXPECT_EQ(failure([&] { upload().validate(skipped); }), ServiceSaveError::Case::invalidResponse);
}

} // namespace
} // namespace prylservices::nuzlockeintenttests
