/*
 * Checks when a baseline proven on a held game still counts as held. HeldLiveBaselineParts builds
 * a lease, a receipt and a validation that agree on identity, save counter, digest and frame, and
 * baseline() joins them. heldStill then calls requireHeld, which throws once the parts disagree.
 * The table breaks one agreement per row and expects the baseline to be retired.
 */
#include "ControlledGameFixture.hpp"

#include "PrylSaveCoordinator/recovery/HeldLiveTradeBaseline.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator::controlledtests {
namespace {

// A held game proven against a receipt of its save counter, on the frame its lease stands.
struct HeldLiveBaselineParts {
    // The members are initialised in this order, each from those above it: the lease from the
    // game, the receipt and the validation from the lease.
    ControlledGame held;
    std::shared_ptr<ControlledTradeLease> lease = held.lease();
    pryltrade::ServiceSaveReceipt receipt = [this] {
        pryltrade::ServiceSaveReceipt made;
        made.scope.romSHA1 = lease->identity.romSHA1();
        made.scope.lineage = lease->identity.lineage();
        // The same digest as validation.baselineDigest below; the two must match for the baseline
        // to hold.
        made.digest = std::string(64, 'd');
        made.counter = lease->saveCounter;
        return made;
    }();
    prylfeatures::FireRedLiveSaveValidation validation { lease->identity, lease->boundary.frameSequence,
        std::string(64, 'd'), lease->saveCounter,
        pryltrade::TradePartyImage(std::vector<std::uint8_t>(600), 0), std::string(64, 'e') };

    std::shared_ptr<HeldLiveTradeBaseline> baseline() const
    {
        const auto& rom = lease->identity.romSHA1();
        return std::make_shared<HeldLiveTradeBaseline>(lease,
            SaveReconciliationAccount { 3, "player-1", "", "" },
            prylservices::ServicePresenceContext {
                rom, TradeGame::generation, 2, prylservices::PresenceContext { 9, rom, "player-1", 3 } },
            receipt, validation);
    }
};

// Retired is the one case accepted as no longer held. Another case is reported as a test failure,
// and another exception type passes through.
bool heldStill(const HeldLiveTradeBaseline& baseline)
{
    try {
        baseline.requireHeld();
        return true;
    } catch (const TradeRecoveryError& error) {
        EXPECT_EQ(error.errorCase(), TradeRecoveryError::Case::retired);
        return false;
    }
}

TEST(ControlledHeldBaseline, DerivesItsSelectionFromTheLeaseAndOwnsOnlyThatLease)
{
    const HeldLiveBaselineParts parts;
    const auto baseline = parts.baseline();
    const auto& identity = parts.lease->identity;
    EXPECT_EQ(baseline->selection(),
        (SaveReconciliationSelection { SaveReconciliationSelection::tokenOf(identity.cartridgeToken()),
            identity.romSHA1(), identity.nativeGeneration() }));
    EXPECT_TRUE(baseline->owns(*parts.lease));
    EXPECT_FALSE(baseline->owns(*parts.held.lease())) << "an equal lease is another lease";
    EXPECT_TRUE(heldStill(*baseline));
}

TEST(ControlledHeldBaseline, IsNoLongerHeldOnceAnythingItWasProvenOnMoved)
{
    // Each row moves one side of a pair that must agree. Adding 1 to the lease's frame, for
    // instance, leaves the validation one frame behind; adding 1 to the receipt's counter puts it
    // ahead of both the lease and the validation.
    const struct {
        const char* name;
        std::function<void(HeldLiveBaselineParts&)> change;
    } cases[] = {
        { "the reservation ended", [](HeldLiveBaselineParts& parts) { parts.lease->reservation->cancel(); } },
        { "the game saved again",
            [](HeldLiveBaselineParts& parts) { parts.lease->completed(parts.receipt.counter + 1); } },
        { "a receipt of another counter", [](HeldLiveBaselineParts& parts) { parts.receipt.counter += 1; } },
        { "a validation of another counter",
            [](HeldLiveBaselineParts& parts) { parts.validation.saveCounter += 1; } },
        { "a validation of another save",
            [](HeldLiveBaselineParts& parts) { parts.validation.baselineDigest = std::string(64, 'f'); } },
        { "a validation of another lineage",
            [](HeldLiveBaselineParts& parts) {
                parts.validation.identity
                    = pryltrade::fixtures::changed(parts.validation.identity, { .lineage = "00000000" });
            } },
        { "the game ran a frame",
            [](HeldLiveBaselineParts& parts) { parts.lease->boundary.frameSequence += 1; } },
        { "a boundary of another load",
            [](HeldLiveBaselineParts& parts) { parts.lease->boundary.generation += 1; } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Fresh parts for each row, changed before the baseline is built. Building it does not
        // refuse the mismatch; requireHeld does.
        HeldLiveBaselineParts parts;
        test.change(parts);
        EXPECT_FALSE(heldStill(*parts.baseline()));
    }
}

} // namespace
} // namespace prylsavecoordinator::controlledtests
