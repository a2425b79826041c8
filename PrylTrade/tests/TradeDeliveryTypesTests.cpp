/*
 * Pins down which delivery values can be constructed and which error case a refusal reports. The
 * tests wrap a constructor call in a closure and pass it to one helper, which turns a thrown error
 * into an optional case to compare. Some inputs break two rules at once, so the reported case also
 * fixes the order of the checks.
 */
#include "PrylTrade/TradeDeliveryError.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"
#include "PrylTrade/tests/EvolutionFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pryltrade {
namespace {

using namespace fixtures;
using DeliveryCase = TradeDeliveryError::Case;

// An empty result means the build finished; an exception of another type is not caught here and
// fails the test.
std::optional<DeliveryCase> deliveryErrorOf(const std::function<void()>& build)
{
    try {
        build();
    } catch (const TradeDeliveryError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST(TradeDeliveryIdentityValue, RefusesMalformedFields)
{
    // Each refused row changes one field of the first row, which ties the refusal to that field.
    // Upper-case hex is refused in both strings.
    const struct {
        std::string sha1;
        std::string lineage;
        std::uint64_t generation;
        bool valid;
    } cases[] {
        { fireRedSHA1, "0a1b2c3d", 1, true },
        { "41CB23D8DCCC8EBD7C649CD8FBB58EEACE6E2FDC", "0a1b2c3d", 1, false },
        { fireRedSHA1.substr(1), "0a1b2c3d", 1, false },
        { fireRedSHA1 + "0", "0a1b2c3d", 1, false },
        { fireRedSHA1, "0A1B2C3D", 1, false },
        { fireRedSHA1, "0a1b2c3", 1, false },
        { fireRedSHA1, "0a1b2c3g", 1, false },
        { fireRedSHA1, "0a1b2c3d", 0, false },
    };
    for (const auto& identity : cases) {
        const auto error = deliveryErrorOf(
            [&] { TradeDeliveryIdentity(identity.sha1, identity.lineage, {}, identity.generation); });
        EXPECT_EQ(error, identity.valid ? std::nullopt : std::optional(DeliveryCase::invalidIdentity))
            << identity.sha1 << " " << identity.lineage;
    }
}

TEST(TradePartyImageValue, ChecksSizeBeforeCount)
{
    EXPECT_EQ(deliveryErrorOf([] { TradePartyImage(std::vector<std::uint8_t>(599), 1); }),
        DeliveryCase::invalidPartySize);
    // Both arguments are out of range here, so the size error proves that size is tested before
    // count.
    EXPECT_EQ(deliveryErrorOf([] { TradePartyImage(std::vector<std::uint8_t>(601), 9); }),
        DeliveryCase::invalidPartySize);
    EXPECT_EQ(deliveryErrorOf([] { TradePartyImage(std::vector<std::uint8_t>(600), 7); }),
        DeliveryCase::invalidPartyCount);
    EXPECT_EQ(deliveryErrorOf([] { TradePartyImage(std::vector<std::uint8_t>(600), 6); }), std::nullopt);
}

TEST(TradeDeliveryRequestValue, ChecksTheTradeIDThenTheEvolution)
{
    const auto incoming = encryptedMon({ .species = 64 });
    const auto evolution = TradeEvolutionCalculator::calculate(incoming, mechanicsFor(65), 0, {});
    const TradeEvolutionSavePatch patch(1, 0, { 1 }, { 2 }, std::nullopt);
    const auto request = [&](std::string tradeID, const PartyMon& mon,
                             std::optional<TradeEvolutionCalculation> evolved,
                             std::vector<TradeEvolutionSavePatch> patches) {
        // The closure runs after this lambda has returned, so it copies its arguments, including
        // the record behind the mon reference.
        return [=] {
            TradeDeliveryRequest(tradeID, fireRedIdentity(), mon,
                { TradeNickname::SpeciesNameBytes { pikachuName() } }, std::nullopt, {}, evolved, patches);
        };
    };
    const auto other = encryptedMon({ .species = 64, .level = 6 });
    // Printable ASCII without the space is accepted: "~!" holds its two ends, 0x7E and 0x21.
    const std::pair<const char*, std::optional<DeliveryCase>> ids[] { { "t-1", std::nullopt },
        { "", DeliveryCase::invalidTradeID }, { "a b", DeliveryCase::invalidTradeID },
        { "caf\xC3\xA9", DeliveryCase::invalidTradeID }, { "tab\t", DeliveryCase::invalidTradeID },
        { "~!", std::nullopt } };
    for (const auto& [id, error] : ids)
        EXPECT_EQ(deliveryErrorOf(request(id, incoming, std::nullopt, {})), error) << id;
    EXPECT_EQ(deliveryErrorOf(request(std::string(128, 'x'), incoming, std::nullopt, {})), std::nullopt);
    EXPECT_EQ(deliveryErrorOf(request(std::string(129, 'x'), incoming, std::nullopt, {})),
        DeliveryCase::invalidTradeID);
    // The evolution was calculated from another record, which is also an error, but the empty ID
    // is reported first. With a good ID the mismatch surfaces as unsafeIncoming.
    EXPECT_EQ(deliveryErrorOf(request("", other, evolution, {})), DeliveryCase::invalidTradeID);
    EXPECT_EQ(deliveryErrorOf(request("t", other, evolution, {})), DeliveryCase::unsafeIncoming);
    // Save patches are accepted only alongside an evolution.
    EXPECT_EQ(deliveryErrorOf(request("t", incoming, std::nullopt, { patch })), DeliveryCase::unsafeIncoming);
    EXPECT_EQ(deliveryErrorOf(request("t", incoming, evolution, {})), std::nullopt);
    EXPECT_EQ(deliveryErrorOf(request("t", incoming, evolution, { patch })), std::nullopt);
}

} // namespace
} // namespace pryltrade
