/*
 * Checks which reason GameTradeSession gives for not starting a trade preparation. Each test takes
 * an idle scripted game, changes one thing in its memory, its identity or the session's profile,
 * and asks through blockOf, which returns the reason or nothing when the game is ready. Identity
 * and missing memory are tested apart from the visible game states, and unsafeWorld is what
 * remains when no more specific reason applies.
 */
#include "TradeGameFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures::tradetest {
namespace {

using Block = GameTradePreparationBlock::Case;

// Every call also checks that canBeginPreparation gives the matching yes or no for the same input,
// so the two methods cannot drift apart. It passes the session's own ROM hash, so a test for a
// foreign cartridge has to call preparationBlockReason directly.
std::optional<Block> blockOf(const GameTradeSession& session, const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, const pryltrade::TradeDeliveryIdentity& identity)
{
    const auto block = session.preparationBlockReason(memory, generation, session.romSHA1(), identity);
    EXPECT_EQ(session.canBeginPreparation(memory, generation, session.romSHA1(), identity), !block);
    return block ? std::optional(block->errorCase()) : std::nullopt;
}

TEST(GameTradePreparationGate, NamesTheFirstVisibleReasonTheGameIsNotReady)
{
    struct Case {
        const char* what;
        std::function<void(TradeGame&)> change;
        std::optional<Block> block;
    };
    const auto& p = GameProfile::fireRed();
    // An empty block means the change must not stop the preparation: quest log state 1 is accepted
    // while state 3 is a replay. A party count of 0 has a reason of its own, but 7, more than the
    // six slots of a party, is an unsafe world.
    const std::vector<Case> cases {
        { "idle", [](TradeGame&) {}, std::nullopt },
        { "another screen", [&](TradeGame& g) { g.memory.word(p.main.callback2(), 0x08000001); },
            Block::notOverworld },
        { "battle and message",
            [&](TradeGame& g) {
                // Battle and message box are set together to pin the order: the battle is
                // reported, although the box alone would give dialogue.
                g.memory.byte(p.main.inBattleByte, 0x02);
                g.memory.byte(p.world.fieldMessageBox, 1);
            },
            Block::battle },
        { "locked controls", [&](TradeGame& g) { g.memory.byte(p.idle.lockFieldControls, 1); },
            Block::fieldControlsLocked },
        { "script", [&](TradeGame& g) { g.memory.byte(p.idle.scriptContextStatus, 1); },
            Block::scriptActive },
        { "fade", [&](TradeGame& g) { g.memory.byte(p.world.paletteFadeActive, 0x80); }, Block::paletteFade },
        { "walking", [&](TradeGame& g) { g.memory.byte(p.world.playerAvatar + 3, 1); }, Block::movement },
        { "flash", [&](TradeGame& g) { g.memory.half(p.idle.flashRemaining, 5); }, Block::flashBusy },
        { "quest log 3", [&](TradeGame& g) { g.memory.byte(p.visibility.frlg->questLogState, 3); },
            Block::questReplay },
        { "quest log 1", [&](TradeGame& g) { g.memory.byte(p.visibility.frlg->questLogState, 1); },
            std::nullopt },
        { "help", [&](TradeGame& g) { g.memory.byte(p.visibility.frlg->helpVideoState, 1); },
            Block::helpScreen },
        { "save failed", [&](TradeGame& g) { g.memory.word(p.visibility.frlg->saveFailedFlag, 1); },
            Block::saveError },
        { "message", [&](TradeGame& g) { g.memory.byte(p.world.fieldMessageBox, 1); }, Block::dialogue },
        { "menu", [&](TradeGame& g) { g.memory.byte(g.windowAddress(), 0); }, Block::menu },
        { "empty party", [&](TradeGame& g) { g.memory.byte(p.party.count, 0); }, Block::emptyParty },
        { "bad party count", [&](TradeGame& g) { g.memory.byte(p.party.count, 7); }, Block::unsafeWorld },
        { "no-save flag", [&](TradeGame& g) { g.memory.byte(g.noSaveFlagByte(), 0x01); },
            Block::unsafeWorld },
        { "other trainer", [&](TradeGame& g) { g.memory.byte(g.block2 + p.saveBlocks.trainerId, 0x13); },
            Block::unsafeWorld },
        { "negative map", [&](TradeGame& g) { g.memory.byte(g.block1 + 4, 0x80); }, Block::unsafeWorld },
        { "sprite index only", [&](TradeGame& g) { g.memory.byte(p.world.playerAvatar + 4, 9); },
            Block::unsafeWorld },
        { "block outside its window",
            [&](TradeGame& g) { g.memory.word(*p.saveBlocks.block1.pointer(), g.block1 + 2); },
            Block::unsafeWorld },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // A new game for each case keeps one change from leaking into the next.
        TradeGame game(p);
        testCase.change(game);
        const auto session = sessionFor(p);
        EXPECT_EQ(blockOf(session, game.memory.snapshot(), TradeGame::generation, identityOf(game)),
            testCase.block);
    }
}

TEST(GameTradePreparationGate, AnotherCartridgeOrAMissingRegionComesFirst)
{
    TradeGame game(GameProfile::fireRed());
    const auto session = sessionFor(game.profile);
    // The memory is idle and unchanged, so the generation that is one too high is the sole cause.
    EXPECT_EQ(blockOf(session, game.memory.snapshot(), TradeGame::generation + 1, identityOf(game)),
        Block::identityChanged);
    // The session belongs to Liquid Crystal but is given FireRed's hash, so the mismatch lies
    // between the session and the running ROM.
    const auto liquidCrystal = sessionFor(GameProfile::liquidCrystal());
    EXPECT_EQ(liquidCrystal
                  .preparationBlockReason(
                      game.memory.snapshot(), TradeGame::generation, game.profile.sha1, identityOf(game))
                  ->errorCase(),
        Block::identityChanged);
    // A layout whose main state lies in video memory, which no capture holds.
    auto uncaptured = GameProfile::fireRed();
    // The copied profile keeps its hash, so the identity still matches and the unreadable main
    // state becomes the reason.
    uncaptured.main.base = 0x06000000;
    const auto blind = sessionFor(uncaptured);
    EXPECT_EQ(blockOf(blind, game.memory.snapshot(), TradeGame::generation, identityOf(game)),
        Block::incompleteSnapshot);
}

TEST(GameTradePreparationGate, HacksWithoutTheFireRedScreensOrWindowMenuFallBackToUnsafeWorld)
{
    for (const auto* profile : tradeProfiles()) {
        SCOPED_TRACE(profile->name);
        TradeGame game(*profile);
        const auto session = sessionFor(*profile);
        EXPECT_EQ(
            blockOf(session, game.memory.snapshot(), TradeGame::generation, identityOf(game)), std::nullopt);
        // The first check showed this profile's idle game as ready, so the changed trainer byte
        // alone must cause the block below.
        if (!profile->visibility.frlg) {
            // Only the save-failed word would tell; without it the cause stays unnamed.
            game.memory.byte(game.block2 + profile->saveBlocks.trainerId, 0x00);
            EXPECT_EQ(blockOf(session, game.memory.snapshot(), TradeGame::generation, identityOf(game)),
                Block::unsafeWorld);
        }
    }
}

TEST(GameTradePreparationGate, RawValuesAreTheCaseNames)
{
    EXPECT_EQ(GameTradePreparationBlock::Case::emptyParty,
        GameTradePreparationBlockCases::fromRawValue("emptyParty"));
    EXPECT_EQ(std::string(GameTradePreparationBlock(Block::incompleteSnapshot).what()), "incompleteSnapshot");
    // The lookup is case-sensitive: a capital first letter finds no case.
    EXPECT_FALSE(GameTradePreparationBlockCases::fromRawValue("EmptyParty"));
}

} // namespace
} // namespace prylfeatures::tradetest
