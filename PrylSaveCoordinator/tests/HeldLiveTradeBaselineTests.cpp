/*
 * Checks when the baseline of a live trade still counts as active and when it still counts as
 * held. A Held builds a matching set of lease, receipt, presence and proof on a controlled idle
 * game. The tests then alter the lease, or build a second baseline from a changed proof, and ask
 * requireActive and requireHeld through passes. The last test wraps such a baseline, and
 * separately a restoration, in a TradeNativePreparation and compares the selection and presence
 * that come out.
 */
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/recovery/HeldLiveTradeBaseline.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryError.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryRecords.hpp"
#include "PrylSaveCoordinator/tests/ControlledGameFixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace prylsavecoordinator::heldbaselinetests {
namespace {

using controlledtests::ControlledGame;

const TradeRecoveryError retired(TradeRecoveryError::Case::retired);

// A baseline proven on the idle game: the receipt and the proof agree with the lease as it was taken.
struct Held {
    // The order of the members matters: the initializers below read the ones above them, so the
    // game comes first and the baseline last.
    ControlledGame game;
    std::shared_ptr<ControlledTradeLease> lease = game.lease();
    // Takes its counter from the lease, and a digest of its own that the proof below repeats, so
    // receipt, proof and lease agree at the start.
    pryltrade::ServiceSaveReceipt receipt = [this] {
        auto made = game.debt().baseline;
        made.counter = lease->saveCounter;
        made.digest = std::string(64, 'd');
        return made;
    }();
    prylservices::ServicePresenceContext presence { game.game.profile.sha1, 3, 4, {} };
    HeldLiveTradeBaseline baseline { lease, SaveReconciliationAccount { 9, "ash_k", "https://a", "/" },
        presence, receipt,
        prylfeatures::FireRedLiveSaveValidation { prylfeatures::tradetest::identityOf(game.game),
            lease->boundary.frameSequence, receipt.digest, lease->saveCounter,
            pryltrade::TradePartyImage(std::vector<std::uint8_t>(600), 2), std::string(64, 'e') } };
};

// Tells whether a check returned or threw. A TradeRecoveryError of a case other than retired still
// gives false but also fails the test; an exception of another type passes through.
bool passes(const std::function<void()>& check)
{
    try {
        check();
        return true;
    } catch (const TradeRecoveryError& error) {
        EXPECT_EQ(error, retired);
        return false;
    }
}

TEST(HeldLiveTradeBaselineTest, EachCheckFailsOnlyForWhatItGuards)
{
    struct Case {
        const char* name;
        std::function<void(Held&)> change;
        bool active;
        bool held;
    };
    // Cancelling the reservation ends both states. The other changes move the lease's counter or
    // boundary away from what the baseline was built with, which ends the held state and leaves
    // the active one.
    const Case cases[] = {
        { "untouched", [](Held&) {}, true, true },
        { "reservation cancelled", [](Held& h) { h.lease->reservation->cancel(); }, false, false },
        { "save counter advanced", [](Held& h) { h.lease->completed(h.lease->saveCounter + 1); }, true,
            false },
        { "boundary at a later frame", [](Held& h) { h.lease->boundary.frameSequence += 1; }, true, false },
        { "boundary of another generation", [](Held& h) { h.lease->boundary.generation += 1; }, true, false },
        { "boundary of another ROM", [](Held& h) { h.lease->boundary.romID = std::string(40, 'f'); }, true,
            false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since a change alters the lease in place and would carry over
        // to the next row.
        Held held;
        c.change(held);
        EXPECT_EQ(passes([&] { held.baseline.requireActive(); }), c.active);
        EXPECT_EQ(passes([&] { held.baseline.requireHeld(); }), c.held);
    }
}

TEST(HeldLiveTradeBaselineTest, AProofOfAnotherSaveOrIdentityIsNotHeld)
{
    Held held;
    auto proof = held.baseline.validation();
    // The receipt's digest is 64 times 'd', so this one disagrees with it while the rest of the
    // proof still fits.
    proof.baselineDigest = std::string(64, 'a');
    const HeldLiveTradeBaseline otherDigest(
        held.lease, held.baseline.account(), held.presence, held.receipt, proof);
    EXPECT_TRUE(passes([&] { otherDigest.requireActive(); }));
    EXPECT_FALSE(passes([&] { otherDigest.requireHeld(); }));

    // Starts again from the unaltered proof, so the identity is the sole difference. Unlike a
    // foreign digest, a foreign identity already fails requireActive.
    proof = held.baseline.validation();
    proof.identity = pryltrade::fixtures::changed(
        proof.identity, { .nativeGeneration = proof.identity.nativeGeneration() + 1 });
    const HeldLiveTradeBaseline otherIdentity(
        held.lease, held.baseline.account(), held.presence, held.receipt, proof);
    EXPECT_FALSE(passes([&] { otherIdentity.requireActive(); }));
}

TEST(HeldLiveTradeBaselineTest, OwnsOnlyItsVeryLease)
{
    Held held;
    EXPECT_TRUE(held.baseline.owns(*held.lease));
    // The second lease comes from the same game, so sharing the game is not enough to be owned.
    EXPECT_FALSE(held.baseline.owns(*held.game.lease()));
}

TEST(HeldLiveTradeBaselineTest, ALivePreparationStandsOnTheSelectionOfItsLease)
{
    auto held = std::make_shared<Held>();
    const auto& identity = held->lease->identity;
    const SaveReconciliationSelection fromLease { SaveReconciliationSelection::tokenOf(
                                                      identity.cartridgeToken()),
        identity.romSHA1(), identity.nativeGeneration() };
    // Points at the member but shares ownership of the whole Held, so the game and the lease live
    // as long as the preparation that uses the baseline.
    const std::shared_ptr<const HeldLiveTradeBaseline> baseline(held, &held->baseline);
    const TradeNativePreparation live { baseline };
    EXPECT_EQ(live.selection(), fromLease);
    EXPECT_EQ(live.presence(), held->presence);
    EXPECT_EQ(live.live(), &held->baseline);

    const std::string rom = prylruntime::GameSaveProfile::fireRed10().romSHA1();
    const TradeRecoveryRestoration restoration {
        { prylruntime::AuthoritativeSaveContext("acct-1", "red", std::string(32, 'c'), 4, rom, "fire-red-1.0",
              std::string(64, 'e'), "0a0b0c0d", 9),
            prylruntime::AuthoritativeRecoveryGate::noUnresolvedTrade(), 12, std::string(64, 'b') },
        { QUuid::createUuid(), rom, 12 }, { rom, 12, 2, {} }
    };
    // With no live baseline behind it, the preparation takes selection and presence from the
    // restoration, and live() is null.
    const TradeNativePreparation restored { restoration };
    EXPECT_EQ(restored.selection(), restoration.selection);
    EXPECT_EQ(restored.presence(), restoration.presence);
    EXPECT_EQ(restored.live(), nullptr);
}

} // namespace
} // namespace prylsavecoordinator::heldbaselinetests
