/*
 * Checks when a trade baseline can be made from a save and the records that describe it, and when
 * it must be refused. One way in takes the save with its head, account, selection, storage digest
 * and an optional session; the other takes a session and a completed controlled save. The refusal
 * tables start from values that agree, break that agreement and expect the case `invalidBaseline`.
 */
#include "PrylSaveCoordinator/request/TradeRequestBaseline.hpp"

#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/SaveError.hpp"
#include "PrylSaveCoordinator/request/TradeRequestError.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator {
namespace {

using pryltrade::ServiceSavePurpose;

using fixtures::monster;
using Inputs = fixtures::BaselineInputs;

const prylruntime::GameSaveProfile& fireRed = fixtures::fireRed();

TEST(TradeRequestBaselineTest, RefusesEveryInputThatDoesNotBelongToTheOthers)
{
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
    };
    // Where the session holds the same value, several cases change both copies, so that the
    // comparison with the session still passes and another rule has to refuse. Generation 0, for
    // example, is set in the selection and in the session's selection. The last three cases change
    // the session alone.
    const Case cases[] = {
        { "an unsupported cartridge",
            [](Inputs& in) { in.head.scope.romSHA1 = in.selection.romSHA1 = std::string(40, '0'); } },
        { "another cartridge selected", [](Inputs& in) { in.selection.romSHA1 = std::string(40, 'f'); } },
        { "generation 0",
            [](Inputs& in) { in.selection.generation = in.session->selection.generation = 0; } },
        { "another player",
            [](Inputs& in) { in.account.playerID = in.session->account.playerID = "player-2"; } },
        { "a storage digest of 63", [](Inputs& in) { in.storageDigest.pop_back(); } },
        { "a storage digest of 65", [](Inputs& in) { in.storageDigest += 'e'; } },
        { "an upper-case storage digest", [](Inputs& in) { in.storageDigest[0] = 'E'; } },
        { "another image digest",
            [](Inputs& in) { in.head.digest = in.session->head.digest = std::string(64, '1'); } },
        { "a counter one lower", [](Inputs& in) { --in.head.counter, --in.session->head.counter; } },
        { "another lineage",
            [](Inputs& in) { in.head.scope.lineage = in.session->head.scope.lineage = "00000000"; } },
        { "a session on another revision", [](Inputs& in) { ++in.session->head.revision; } },
        { "a session of another account", [](Inputs& in) { ++in.session->account.credentialRevision; } },
        { "a session of another cartridge",
            [](Inputs& in) { in.session->selection.token = SaveReconciliationSelection::tokenOf({ 9 }); } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Inputs inputs;
        // Proves that the untouched inputs are good, so the refusal below can only come from the
        // change.
        ASSERT_NO_THROW(inputs.make());
        testCase.change(inputs);
        try {
            inputs.make();
            // `ADD_FAILURE` records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "The baseline was made.";
        } catch (const TradeRequestError& error) {
            EXPECT_EQ(error.errorCase(), TradeRequestError::Case::invalidBaseline);
        }
    }
}

TEST(TradeRequestBaselineTest, AStorageDigestIsCheckedBeforeTheSave)
{
    Inputs inputs;
    // Two inputs are wrong at once, and the type of the exception tells which was looked at first.
    // With a well-formed digest of 64 characters the same zeroed save then gives the runtime's
    // `SaveError`.
    inputs.storageDigest = "short";
    inputs.save.assign(inputs.save.size(), 0);
    EXPECT_THROW(inputs.make(), TradeRequestError);
    inputs.storageDigest = std::string(64, 'e');
    EXPECT_THROW(inputs.make(), prylruntime::SaveError);
}

TEST(TradeRequestBaselineTest, WithoutASessionTheSessionIsNotCompared)
{
    Inputs inputs;
    inputs.session.reset();
    auto baseline = inputs.make();
    EXPECT_FALSE(baseline.session());
    EXPECT_FALSE(baseline.controlled());
    EXPECT_EQ(baseline.party().countByte(), 2);
}

TEST(TradeRequestBaselineTest, GivesTheRecordsInsideThePartyCountOnly)
{
    // The inputs are a temporary that is gone after this statement, so the baseline must not refer
    // back to them.
    auto baseline = Inputs().make();
    EXPECT_EQ(baseline.mon(0), monster(1));
    EXPECT_EQ(baseline.mon(1), monster(2));
    // Slot 2 is the first past the party count of 2, -1 lies below the range and 6 further above
    // it.
    for (std::int64_t slot : { std::int64_t { 2 }, std::int64_t { -1 }, std::int64_t { 6 } }) {
        SCOPED_TRACE(slot);
        EXPECT_THROW(baseline.mon(slot), TradeRequestError);
    }
}

TEST(TradeRequestBaselineTest, TheJournalScopeTakesOnlyOriginAndPathPrefixFromTheAccount)
{
    Inputs inputs;
    auto scope = inputs.make().scope();
    EXPECT_EQ(scope.accountID, "account-1");
    EXPECT_EQ(scope.playerID, "player-1");
    EXPECT_EQ(scope.pathPrefix, "/api/v3");
    EXPECT_EQ(scope.lineage, inputs.head.scope.lineage);
    auto baseline = inputs.make().journalBaseline(monster(1));
    EXPECT_EQ(baseline.serverSave.rawImageDigest, inputs.head.digest);

    // Changed in both places because a session with a different account would be refused with
    // `TradeRequestError`. The unusable origin must instead come back as the journal's own error.
    inputs.account.origin = inputs.session->account.origin = "not an origin";
    EXPECT_THROW(inputs.make().scope(), pryltradestorage::TradeJournalError);
}

// A committed controlled save of the inputs' game, and the session it was made under.
struct Controlled {
    // Declared first because `completion` is built from it.
    Inputs inputs;
    ControlledSaveCompletion completion = inputs.completion();
};

TEST(TradeRequestBaselineTest, AControlledSaveMakesAControlledBaselineWithTheStoredDigest)
{
    Controlled controlled;
    auto baseline = TradeRequestBaseline::make(*controlled.inputs.session, controlled.completion);
    EXPECT_TRUE(baseline.controlled());
    // No storage digest is passed on this path; it is taken from the image that the controlled
    // save stored.
    EXPECT_EQ(baseline.storageDigest(), controlled.completion.battery.stored.image.digest());
    EXPECT_EQ(baseline.session(), controlled.inputs.session);
}

TEST(TradeRequestBaselineTest, RefusesAControlledSaveThatDoesNotProveTheSession)
{
    using Change = std::function<void(ReconciledSaveSession&, ControlledSaveCompletion&)>;
    struct Case {
        const char* name;
        Change change;
    };
    // Same cartridge and same save bytes with another clock state, so a comparison of the save
    // bytes alone would not notice the difference.
    const auto otherImage = prylruntime::BatterySaveImage(
        fireRed.romSHA1(), Controlled().inputs.save, prylruntime::CartridgeRTCState(60, 0));
    const Case cases[] = {
        { "a trade delivery head",
            [](auto& session, auto&) { session.head.purpose = ServiceSavePurpose::tradeDelivery; } },
        { "a delivery plan's receipt",
            [](auto&, auto& completion) { completion.ramReceipt = prylruntime::RAMTransactionReceipt {}; } },
        { "another cartridge token",
            [](auto&, auto& completion) {
                // Rebuilt from its own parts with only the cartridge token replaced, so the other
                // fields of the identity still agree.
                completion.identity = pryltrade::TradeDeliveryIdentity(completion.identity.romSHA1(),
                    completion.identity.lineage(), prylcore::Uuid { 5 },
                    completion.identity.nativeGeneration());
            } },
        { "a proof of another generation",
            [](auto&, auto& completion) { ++completion.proof.sessionGeneration; } },
        { "a battery one frame before the proof",
            [](auto&, auto& completion) { --completion.battery.completed.frameSequence; } },
        { "a stored image with another clock",
            [&](auto&, auto& completion) { completion.battery.stored.image = otherImage; } },
        { "another party",
            [](auto&, auto& completion) {
                completion.party = pryltrade::TradePartyImage(completion.party.bytes(), 1);
            } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Controlled controlled;
        auto session = *controlled.inputs.session;
        testCase.change(session, controlled.completion);
        try {
            TradeRequestBaseline::make(session, controlled.completion);
            ADD_FAILURE() << "The baseline was made.";
        } catch (const TradeRequestError& error) {
            EXPECT_EQ(error.errorCase(), TradeRequestError::Case::invalidBaseline);
        }
    }
}

TEST(TradeRequestBaselineTest, ABatteryOnTheProofsFrameIsAccepted)
{
    Controlled controlled;
    // The lower bound includes the proof's own frame. Together with the refusal table, a battery
    // completed at frame n passes for a proof at n, and one completed at n - 1 fails.
    controlled.completion.battery.completed.frameSequence = controlled.completion.proof.frameSequence;
    EXPECT_TRUE(TradeRequestBaseline::make(*controlled.inputs.session, controlled.completion).controlled());
}

} // namespace
} // namespace prylsavecoordinator
