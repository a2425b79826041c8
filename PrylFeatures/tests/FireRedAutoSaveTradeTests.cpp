/*
 * Checks the save that follows a trade delivery, and which cartridges may take part in trades. The
 * driver is built here from a trade observation and an optional plan rather than from the idle
 * observation, and its steps must carry the identity of the delivery. Helpers make the
 * observation, the plan and the steps from one scripted game, so a test starts from parts that
 * agree and then changes one of them. After the save, completionTailInput gives the closing input,
 * and it must refuse a game that isn't finished without changing the driver's stage.
 */
#include "AddedProfiles.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveDriver.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/trade/GameTradeROMs.hpp"
#include "PrylTrade/tests/DeliveryFixtures.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures {
namespace {

using TradeGame = savedrivertest::ScriptedSaveGame;
using TradeCase = FireRedAutoSaveError::Case;
using TradeStage = FireRedAutoSaveDriver::Stage;

// The observation, the plan and the steps take their identity from here, so they match until a
// test alters one.
pryltrade::TradeDeliveryIdentity deliveryOf(const TradeGame& game)
{
    return { game.profile.sha1, TradeGame::lineage, {}, TradeGame::generation };
}

// The trade session's view of the idle game: its identity, party, and the guards of the block pointers,
// the map and the party count.
GameTradeObservation tradeObservation(const TradeGame& game)
{
    // One snapshot serves the party and the guards, so they describe the same moment.
    const auto memory = game.memory.snapshot();
    const auto& blocks = game.profile.saveBlocks;
    // Expects the bytes just as they are in the snapshot, so the guards hold until the game's
    // memory changes.
    const auto guard = [&](std::uint32_t address, std::int64_t count) {
        return prylcore::RAMExpectation(address, memory.readBytes(address, count));
    };
    // The order of the guards matters to the refusal cases below, which erase the first (block 1's
    // pointer) and the third (the map) by position.
    return { .identity = deliveryOf(game),
        .capture = { TradeGame::generation, game.sequence },
        .gameFrame = 77,
        .party = pryltrade::TradePartyImage(
            memory.readBytes(game.profile.party.party, 600), memory.read8(game.profile.party.count)),
        .ownerRAMRevalidated = true,
        .ramExpectations = { guard(*blocks.block1.pointer(), 4), guard(*blocks.block2.pointer(), 4),
            guard(game.block1 + 4, 2), guard(game.profile.party.count, 1) },
        .stableFrameCount = 30 };
}

// A plan taking the party from `before` to `after`: all the driver reads of a plan.
pryltrade::TradeDeliveryPlan planOf(const pryltrade::TradeDeliveryIdentity& identity,
    const pryltrade::TradePartyImage& before, const pryltrade::TradePartyImage& after)
{
    return { "trade-1", identity, before, after,
        { pryltrade::TradeDeliveryPlan::Disposition::Kind::replace, 0 },
        pryltrade::fixtures::encryptedMon({}), {} };
}

// Passes the delivery's identity with the step. A trade driver stepped without it fails with
// wrongIdentity.
FireRedAutoSaveAction tradeStep(FireRedAutoSaveDriver& driver, const TradeGame& game)
{
    return driver.next(
        game.memory.snapshot(), TradeGame::generation, game.profile.sha1, game.sequence, deliveryOf(game));
}

// Steps the delivery's save until the game has it in hand, or until `stop` holds before a step.
void driveTrade(
    FireRedAutoSaveDriver& driver, TradeGame& game,
    const std::function<bool(const TradeGame&)>& stop = [](const TradeGame&) { return false; })
{
    // The stop test comes before the step, so the driver hasn't yet seen the state that ends the
    // loop. Reaching 200 steps ends it without an error, which is why callers check the phase or
    // stage afterwards.
    for (int i = 0; i < 200 && !stop(game); ++i) {
        const auto action = tradeStep(driver, game);
        const auto* input = std::get_if<FireRedAutoSaveInput>(&action);
        if (!input)
            return;
        // Checked before the script is played, as the input is meant for the very memory it was
        // decided on. A failure leaves just this helper.
        ASSERT_TRUE(game.guardsHold(input->expectations));
        game.play(input->script);
    }
}

// Runs the attempt and returns its save error. If nothing is thrown, the test is marked as failed
// before the placeholder value is returned.
TradeCase tradeError(const std::function<void()>& attempt)
{
    try {
        attempt();
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "the attempt succeeded";
    return TradeCase::retired;
}

TEST(GameTradeROMsROMs, NamesTheCartridgesOfEachTradeRole)
{
    struct Case {
        const GameProfile* game;
        bool supported;
        bool replacement;
        bool nativeAdapter;
        bool evolution;
    };
    // The roles are separate: Emerald has an adapter but isn't supported for trades, and the games
    // marked for replacement are the ones here that don't settle evolutions although they are
    // supported.
    const std::vector<Case> cases {
        { &GameProfile::fireRed(), true, false, true, true },
        { &GameProfile::liquidCrystal(), true, false, true, true },
        { &GameProfile::emerald(), false, false, true, false },
        { &GameProfile::radicalRed(), true, true, true, false },
        { &GameProfile::redux(), true, true, true, false },
        { &GameProfile::inclementEmerald(), true, true, true, false },
    };
    for (const auto& testCase : cases) {
        const auto& sha1 = testCase.game->sha1;
        EXPECT_EQ(GameTradeROMs::supports(sha1), testCase.supported) << testCase.game->name;
        EXPECT_EQ(GameTradeROMs::replacementROMs().contains(sha1), testCase.replacement)
            << testCase.game->name;
        EXPECT_EQ(GameTradeROMs::hasNativeAdapter(sha1), testCase.nativeAdapter) << testCase.game->name;
        EXPECT_EQ(GameTradeROMs::negotiatesEvolution(sha1), testCase.evolution) << testCase.game->name;
    }
    const std::string unknown(40, '0');
    EXPECT_FALSE(GameTradeROMs::supports(unknown) || GameTradeROMs::hasNativeAdapter(unknown)
        || GameTradeROMs::negotiatesEvolution(unknown));
    // The six games above without Emerald.
    EXPECT_EQ(GameTradeROMs::supportedROMs().size(), 5u);
    EXPECT_EQ(GameTradeROMs::supportedROM(), GameProfile::fireRed().sha1);
}

TEST(GameTradeROMsROMs, TradeOnAnAddedCartridgeOnlyWhenItsProfileOffersTheTrade)
{
    const std::string offering = "7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b";
    const std::string withholding = "b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7";
    // The second cartridge offers all the other features, so its refusal can come from nothing but
    // the trade feature being off.
    profiletest::addOfferingAndWithholding(offering, withholding, GameProfile::Features::trade);

    EXPECT_TRUE(GameTradeROMs::supports(offering) && GameTradeROMs::hasNativeAdapter(offering));
    EXPECT_FALSE(GameTradeROMs::negotiatesEvolution(offering))
        << "only the listed games settle trade evolutions";
    EXPECT_FALSE(GameTradeROMs::replacementROMs().contains(offering));
    EXPECT_FALSE(GameTradeROMs::supports(withholding) || GameTradeROMs::hasNativeAdapter(withholding));
    EXPECT_EQ(GameTradeROMs::supportedROMs().size(), 5u) << "the verified list stays as it is";
}

TEST(TradeDeliverySave, SavesTheDeliveredPartyAndHandsBackTheTail)
{
    TradeGame game(GameProfile::fireRed());
    auto observation = tradeObservation(game);
    auto delivered = observation.party.bytes();
    // Flipping the bits of one byte makes the delivered party differ from the earlier one whatever
    // that byte held.
    delivered[5] ^= 0xFF;
    const auto plan
        = planOf(observation.identity, observation.party, pryltrade::TradePartyImage(delivered, 2));
    // The owner's frame may be later than the capture, unlike for the plain driver, which wants
    // the same frame.
    FireRedAutoSaveDriver driver(observation, game.sequence + 1, plan, std::nullopt);
    // The block addresses and the map come from the observation's guards, which is why an
    // observation without those guards is refused further down.
    EXPECT_EQ(driver.block1, game.block1);
    EXPECT_EQ(driver.block2, game.block2);
    EXPECT_EQ(driver.map, (std::vector<std::uint8_t> { 0, 9 }));
    EXPECT_FALSE(driver.firstSave);
    EXPECT_EQ(driver.tradeIdentity, observation.identity);
    EXPECT_EQ(driver.identity.generation, TradeGame::generation);

    // The game now holds the delivered party.
    game.memory.bytes(game.profile.party.party, delivered);
    // Brings the game to the owner's frame given above, where the driver expects its first step.
    game.sequence += 1;
    driveTrade(driver, game);
    EXPECT_EQ(driver.stage, TradeStage::awaitingEvidence);
    EXPECT_EQ(game.phase, TradeGame::Phase::closed);

    // Takes the counter the finished save should have reached, here one above the start.
    const auto tail = driver.completionTailInput(game.memory.snapshot(), TradeGame::generation,
        game.profile.sha1, game.sequence, deliveryOf(game), TradeGame::initialCounter + 1);
    EXPECT_EQ(tail.expectedFrameSequence, game.sequence);
    // Eight frames starting without a key. Asking for the tail leaves the driver awaiting
    // evidence, as the stage check below shows.
    EXPECT_EQ(tail.script.totalFrames(), 8u);
    EXPECT_TRUE(tail.script.steps().front().keys().isEmpty());
    EXPECT_TRUE(game.guardsHold(tail.expectations));
    EXPECT_EQ(driver.stage, TradeStage::awaitingEvidence);
}

TEST(TradeDeliverySave, RefusesObservationsAndPlansItCannotProve)
{
    struct Case {
        const char* what;
        std::function<void(
            GameTradeObservation&, std::optional<pryltrade::TradeDeliveryPlan>&, std::uint64_t&)>
            change;
        TradeCase error;
    };
    const std::vector<Case> cases {
        { "not stable long enough", [](auto& o, auto&, auto&) { o.stableFrameCount = 29; },
            TradeCase::requiresReservedObservation },
        { "not revalidated", [](auto& o, auto&, auto&) { o.ownerRAMRevalidated = false; },
            TradeCase::requiresReservedObservation },
        { "owner frame 0",
            [](auto& o, auto&, auto& owner) {
                // Both frames are set to 0 so that they still agree, and the zero itself is the
                // reason to refuse.
                o.capture.sequence = 0;
                owner = 0;
            },
            TradeCase::requiresReservedObservation },
        { "owner frame before the capture",
            [](auto& o, auto&, auto& owner) { owner = o.capture.sequence - 1; },
            TradeCase::requiresReservedObservation },
        { "a cartridge without a trade adapter",
            [](auto& o, auto&, auto&) {
                o.identity = pryltrade::fixtures::changed(o.identity, { .romSHA1 = std::string(40, '0') });
            },
            TradeCase::requiresReservedObservation },
        { "no guard of the block pointer",
            [](auto& o, auto&, auto&) { o.ramExpectations.erase(o.ramExpectations.begin()); },
            TradeCase::requiresReservedObservation },
        { "no guard of the map",
            [](auto& o, auto&, auto&) { o.ramExpectations.erase(o.ramExpectations.begin() + 2); },
            TradeCase::requiresReservedObservation },
        { "a plan of another delivery",
            [](auto&, auto& plan, auto&) {
                plan->identity = pryltrade::fixtures::changed(plan->identity, { .lineage = "00000000" });
            },
            TradeCase::invalidDeliveryPlan },
        { "a plan from another party",
            [](auto&, auto& plan, auto&) {
                // A valid image in size and count, so it can be built; it just isn't the party
                // that was observed.
                plan->preimage = pryltrade::TradePartyImage(std::vector<std::uint8_t>(600, 1), 1);
            },
            TradeCase::invalidDeliveryPlan },
    };
    for (const auto& testCase : cases) {
        TradeGame game(GameProfile::fireRed());
        auto observation = tradeObservation(game);
        // Starts as a plan that matches the observation, so that the case's own change is what
        // gets refused.
        std::optional<pryltrade::TradeDeliveryPlan> plan
            = planOf(observation.identity, observation.party, observation.party);
        std::uint64_t owner = game.sequence;
        testCase.change(observation, plan, owner);
        // The constructor itself must throw, so no driver ever exists for such an observation or
        // plan.
        EXPECT_EQ(tradeError([&] { FireRedAutoSaveDriver(observation, owner, plan, std::nullopt); }),
            testCase.error)
            << testCase.what;
    }
}

TEST(TradeDeliverySave, StepsOnlyForItsOwnDelivery)
{
    TradeGame game(GameProfile::fireRed());
    // Even without a plan, a driver built from a trade observation is tied to its delivery.
    FireRedAutoSaveDriver plain(tradeObservation(game), game.sequence, std::nullopt, std::nullopt);
    EXPECT_EQ(tradeError([&] {
        plain.next(game.memory.snapshot(), TradeGame::generation, game.profile.sha1, game.sequence);
    }),
        TradeCase::wrongIdentity);
    EXPECT_EQ(plain.stage, TradeStage::failed);

    // A second driver is needed because the first has already failed and would report retired.
    FireRedAutoSaveDriver other(tradeObservation(game), game.sequence, std::nullopt, std::nullopt);
    // Same cartridge, lineage and generation; the token alone makes it another delivery.
    const auto another
        = pryltrade::fixtures::changed(deliveryOf(game), { .cartridgeToken = prylcore::Uuid { 1 } });
    EXPECT_EQ(tradeError([&] {
        other.next(game.memory.snapshot(), TradeGame::generation, game.profile.sha1, game.sequence, another);
    }),
        TradeCase::wrongIdentity);
    EXPECT_EQ(other.stage, TradeStage::failed);
}

TEST(TradeDeliverySave, TheTailAcceptsOnlyAFinishedSave)
{
    struct Case {
        const char* what;
        TradeGame::Phase until;
        std::function<void(TradeGame&, FireRedAutoSaveDriver&)> change;
        std::optional<TradeCase> error;
    };
    const std::vector<Case> cases {
        { "the result still shown", TradeGame::Phase::result, [](auto&, auto&) {}, std::nullopt },
        { "the dialogue closed", TradeGame::Phase::closed, [](auto&, auto&) {}, std::nullopt },
        { "still writing", TradeGame::Phase::writing,
            [](TradeGame& g, auto&) {
                // Makes the flash and the counter look finished while the dialogue is still at
                // writing, which shows that those two values alone don't satisfy the tail.
                g.memory.half(g.profile.idle.flashRemaining, 0);
                g.memory.word(g.profile.idle.saveCounter, TradeGame::initialCounter + 1);
            },
            TradeCase::unknownDialogue },
        { "the counter one below", TradeGame::Phase::closed,
            [](TradeGame& g, auto&) { g.memory.word(g.profile.idle.saveCounter, TradeGame::initialCounter); },
            TradeCase::unsafeWorld },
        { "another party", TradeGame::Phase::closed,
            [](TradeGame& g, auto&) { g.memory.byte(g.profile.party.party, 0xEE); },
            TradeCase::changedParty },
        { "the start menu still open", TradeGame::Phase::closed,
            [](TradeGame& g, auto&) { g.memory.byte(g.windowAddress(), 0); }, TradeCase::unknownMenu },
        { "a driver not yet saving", TradeGame::Phase::closed,
            [](auto&, FireRedAutoSaveDriver& d) { d.stage = TradeStage::opening; },
            TradeCase::wrongIdentity },
        { "a start menu told by its tasks", TradeGame::Phase::closed,
            [](auto&, FireRedAutoSaveDriver& d) {
                // Describes the start menu by a list of tasks instead of FireRed's own way, which
                // the tail doesn't accept.
                d.profile.autoSave.menuOpen.value
                    = profile::AutoSaveLayout::MenuOpen::Task { { 0x08000001 } };
            },
            TradeCase::unknownMenu },
    };
    for (const auto& testCase : cases) {
        TradeGame game(GameProfile::fireRed());
        FireRedAutoSaveDriver driver(tradeObservation(game), game.sequence, std::nullopt, std::nullopt);
        driveTrade(driver, game, [&](const TradeGame& g) { return g.phase == testCase.until; });
        // Makes sure the drive really got to the wanted phase, as the helper may also stop for
        // other reasons.
        ASSERT_EQ(game.phase, testCase.until) << testCase.what;
        testCase.change(game, driver);
        // Read after the change, because one case sets the stage itself.
        const auto stageBefore = driver.stage;
        std::optional<TradeCase> error;
        try {
            driver.completionTailInput(game.memory.snapshot(), TradeGame::generation, game.profile.sha1,
                game.sequence, deliveryOf(game), TradeGame::initialCounter + 1);
        } catch (const FireRedAutoSaveError& failure) {
            error = failure.errorCase();
        }
        EXPECT_EQ(error, testCase.error) << testCase.what;
        // Holds for accepted and refused tails alike. A refusal here doesn't fail the driver,
        // whereas an error from next does.
        EXPECT_EQ(driver.stage, stageBefore) << testCase.what;
    }
}

} // namespace
} // namespace prylfeatures
