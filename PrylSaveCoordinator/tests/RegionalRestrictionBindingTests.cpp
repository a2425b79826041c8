/*
 * Pins down what a restriction binding ties itself to. One pair of tests compares a bound session
 * and region revision with changed copies, showing which fields may differ; the last checks which
 * battery images are accepted for a save receipt.
 */
#include "TradeBaselineFixture.hpp"

#include "PrylSaveCoordinator/regional/RegionalRestrictionBinding.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator {
namespace {

using fixtures::BaselineInputs;

// A renewal may change the session identifier, the presence and the credential revision, as long
// as the head, cartridge and endpoint stay the same.
TEST(RegionalRestrictionBindingTest, MatchesTheBoundSessionRenewedForTheSameHead)
{
    const BaselineInputs inputs = fixtures::livePresence(BaselineInputs());
    const ReconciledSaveSession& bound = *inputs.session;
    const RegionalRestrictionBinding binding(bound, 4);
    EXPECT_TRUE(binding.matches(bound, 4));

    ReconciledSaveSession renewed = bound;
    renewed.sessionID = "session-2";
    renewed.presence = {};
    renewed.account.credentialRevision += 1;
    EXPECT_TRUE(binding.matches(renewed, 4));
}

TEST(RegionalRestrictionBindingTest, AnyOtherCartridgeHeadEndpointPlayerOrRegionRevisionDoesNotMatch)
{
    // Copied by value, because the temporary inputs are gone at the end of this statement.
    const ReconciledSaveSession bound = *BaselineInputs().session;
    const RegionalRestrictionBinding binding(bound, 4);
    const std::vector<std::pair<const char*, std::function<void(ReconciledSaveSession&)>>> changes {
        { "generation", [](ReconciledSaveSession& s) { s.selection.generation += 1; } },
        { "head counter", [](ReconciledSaveSession& s) { s.head.counter += 1; } },
        { "head transaction", [](ReconciledSaveSession& s) { s.head.transactionID = std::string(32, '6'); } },
        { "origin", [](ReconciledSaveSession& s) { s.account.origin = "https://other.example.net"; } },
        { "path prefix", [](ReconciledSaveSession& s) { s.account.pathPrefix = "/api/v4"; } },
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Each change starts from a fresh copy, so a mismatch comes from that one field and not
        // from an earlier row.
        ReconciledSaveSession admitted = bound;
        change(admitted);
        EXPECT_FALSE(binding.matches(admitted, 4));
    }
    // The session is unchanged here: revision 5 against the bound 4 is enough to refuse it.
    EXPECT_FALSE(binding.matches(bound, 5));

    // The head names another player than the admitted account's: not even the bound session matches.
    ReconciledSaveSession foreign = bound;
    // The binding is made from this same session, so nothing differs between the two sides; the
    // disagreement inside the session alone must refuse it.
    foreign.head.scope.playerID = "player-2";
    EXPECT_FALSE(RegionalRestrictionBinding(foreign, 4).matches(foreign, 4));
}

TEST(RegionalRestrictionBindingTest, AcceptsExactlyTheBatterySaveTheReceiptNames)
{
    const BaselineInputs inputs;
    const std::string& rom = inputs.selection.romSHA1;
    EXPECT_TRUE(RegionalRestrictionBinding::acceptsBattery(
        prylruntime::BatterySaveImage(rom, inputs.save, std::nullopt), inputs.head));
    // The clock state is not part of the comparison: the same save bytes are accepted with or
    // without it.
    EXPECT_TRUE(RegionalRestrictionBinding::acceptsBattery(
        prylruntime::BatterySaveImage(rom, inputs.save, prylruntime::CartridgeRTCState(3600, 0)),
        inputs.head));

    // Only the receipt changes in this case; the image is the one accepted above.
    pryltrade::ServiceSaveReceipt otherLineage = inputs.head;
    otherLineage.scope.lineage = "00000000";
    // No sector of it is signed: the save profile refuses it.
    const std::vector<std::uint8_t> blank(inputs.save.size());
    // The answers are computed while the list is built, so the loop below only reports them under
    // their names. The counters on both sides of the baseline show that a newer save is refused
    // just like an older one.
    const std::vector<std::pair<const char*, bool>> refused {
        { "another cartridge",
            RegionalRestrictionBinding::acceptsBattery(
                prylruntime::BatterySaveImage(std::string(40, 'a'), inputs.save, std::nullopt),
                inputs.head) },
        { "a save that fails validation",
            RegionalRestrictionBinding::acceptsBattery(
                prylruntime::BatterySaveImage(rom, blank, std::nullopt), inputs.head) },
        { "the save one counter before",
            RegionalRestrictionBinding::acceptsBattery(
                prylruntime::BatterySaveImage(
                    rom, fixtures::partySave(2, fixtures::baselineCounter - 1), std::nullopt),
                inputs.head) },
        { "the save one counter after",
            RegionalRestrictionBinding::acceptsBattery(
                prylruntime::BatterySaveImage(
                    rom, fixtures::partySave(2, fixtures::baselineCounter + 1), std::nullopt),
                inputs.head) },
        { "another lineage",
            RegionalRestrictionBinding::acceptsBattery(
                prylruntime::BatterySaveImage(rom, inputs.save, std::nullopt), otherLineage) },
    };
    for (const auto& [what, accepted] : refused) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(accepted);
    }
}

} // namespace
} // namespace prylsavecoordinator
