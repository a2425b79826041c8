#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveValues.hpp"
#include "ScriptedSaveGame.hpp"

#include <gtest/gtest.h>

namespace prylfeatures {
namespace {

using AckCase = FireRedAutoSaveError::Case;
using AckGame = savedrivertest::ScriptedSaveGame;
const std::string ackDigest(64, 'a');

GameAcknowledgedSave acknowledge(const AckGame& game, std::uint64_t frame = 100,
    std::uint32_t counter = AckGame::initialCounter, const std::optional<GameAcknowledgedSave>& previous = {})
{
    return GameAcknowledgedSave(game.memory.snapshot(), AckGame::generation, game.profile.sha1,
        AckGame::lineage, frame, counter, ackDigest, previous);
}

AckCase refusal(const std::function<void()>& build)
{
    try {
        build();
    } catch (const FireRedAutoSaveError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "accepted";
    return AckCase::retired;
}

TEST(GameAcknowledgedSave, AcceptsWhatMemoryShowsAndRefusesMalformedValues)
{
    AckGame game(GameProfile::emerald());
    const auto save = acknowledge(game);
    EXPECT_EQ(save.loadStatus(), 1);
    EXPECT_TRUE(save.matches(game.memory.snapshot(), AckGame::generation, game.profile.sha1, 100));
    const auto snapshot = game.memory.snapshot();
    const auto& rom = game.profile.sha1;
    EXPECT_EQ(refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, "12AB007F", 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    EXPECT_EQ(refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, "12ab007", 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    EXPECT_EQ(
        refusal([&] { GameAcknowledgedSave(snapshot, 0, rom, AckGame::lineage, 100, 41, ackDigest, {}); }),
        AckCase::wrongIdentity);
    EXPECT_EQ(refusal([&] {
        GameAcknowledgedSave(snapshot, 7, std::string(40, '0'), AckGame::lineage, 100, 41, ackDigest, {});
    }),
        AckCase::wrongIdentity);
    EXPECT_EQ(
        refusal([&] { GameAcknowledgedSave(snapshot, 7, rom, AckGame::lineage, 100, 40, ackDigest, {}); }),
        AckCase::differentSave);
}

TEST(GameAcknowledgedSave, MemoryThatDoesNotShowTheSaveIsDifferentSave)
{
    const std::vector<std::function<void(AckGame&)>> changes {
        [](AckGame& game) { game.memory.byte(game.profile.autoSave.differentSaveFile, 1); },
        [](AckGame& game) { game.memory.half(game.profile.autoSave.saveFileStatus, 2); },
        [](AckGame& game) { game.memory.byte(game.block2 + game.profile.saveBlocks.trainerId, 0x13); },
        [](AckGame& game) { game.memory.word(*game.profile.saveBlocks.block2.pointer(), game.block2 + 2); },
    };
    for (const auto& change : changes) {
        AckGame game(GameProfile::fireRed());
        const auto save = acknowledge(game);
        change(game);
        EXPECT_EQ(refusal([&] { acknowledge(game); }), AckCase::differentSave);
        EXPECT_FALSE(save.matches(game.memory.snapshot(), AckGame::generation, game.profile.sha1, 100));
    }
}

TEST(GameAcknowledgedSave, SuccessorMustFollowItsPredecessorAndTheCounterWraps)
{
    AckGame game(GameProfile::fireRed());
    game.memory.word(game.profile.idle.saveCounter, 0xFFFFFFFF);
    const auto previous = acknowledge(game, 100, 0xFFFFFFFF);
    game.memory.word(game.profile.idle.saveCounter, 0);
    EXPECT_EQ(acknowledge(game, 101, 0, previous).saveCounter(), 0u);
    EXPECT_EQ(refusal([&] { acknowledge(game, 100, 0, previous); }), AckCase::wrongIdentity);
    game.memory.word(game.profile.idle.saveCounter, 1);
    EXPECT_EQ(refusal([&] { acknowledge(game, 101, 1, previous); }), AckCase::wrongIdentity);
    game.memory.word(game.profile.idle.saveCounter, 0);
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    EXPECT_EQ(refusal([&] { acknowledge(game, 101, 0, previous); }), AckCase::wrongIdentity);
}

TEST(GameAcknowledgedSave, EmptyStatusStandsForTheSaveOnlyWhenItWasAcceptedEmpty)
{
    AckGame game(GameProfile::fireRed());
    const auto full = acknowledge(game);
    EXPECT_FALSE(
        full.permitsEmptyStatus(AckGame::generation, game.profile.sha1, AckGame::lineage, 100, 41, false));
    game.memory.half(game.profile.autoSave.saveFileStatus, 0);
    const auto empty = acknowledge(game);
    const auto& rom = game.profile.sha1;
    EXPECT_TRUE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 41, false));
    EXPECT_FALSE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 99, 41, false));
    EXPECT_FALSE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 42, false));
    EXPECT_TRUE(empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 42, true));
    EXPECT_FALSE(empty.permitsEmptyStatus(8, rom, AckGame::lineage, 100, 41, false));
    EXPECT_TRUE(
        empty.permitsEmptyStatus(AckGame::generation, rom, AckGame::lineage, 100, 41, false, ackDigest));
    EXPECT_FALSE(empty.permitsEmptyStatus(
        AckGame::generation, rom, AckGame::lineage, 100, 41, false, std::string(64, 'b')));
    EXPECT_FALSE(empty.matches(game.memory.snapshot(), AckGame::generation, rom, 99));
}

TEST(GameAutoSaveValues, ReadinessSavedAsAndIdentityEquality)
{
    GameAutoSaveSample sample { .identity = { 1, "rom", "12ab007f" }, .stableFrames = 29 };
    EXPECT_FALSE(sample.readyToSave());
    sample.stableFrames = 30;
    EXPECT_TRUE(sample.readyToSave());
    GameAutoSaveSample other = sample;
    other.saveCounter = 5;
    EXPECT_NE(sample, other);
    EXPECT_EQ(sample.savedAs(9), other.savedAs(9));
    EXPECT_EQ(sample.savedAs(9).stableFrames, 30);
    EXPECT_NE(
        (GameAutoSaveIdentity { 1, "rom", "12ab007f" }), (GameAutoSaveIdentity { 2, "rom", "12ab007f" }));
}

TEST(TradePartyImage, RefusesWrongSizeAndCountAbove6)
{
    EXPECT_NO_THROW(TradePartyImage(std::vector<std::uint8_t>(600), 6));
    EXPECT_THROW(TradePartyImage(std::vector<std::uint8_t>(599), 1), TradeDeliveryError);
    EXPECT_THROW(TradePartyImage(std::vector<std::uint8_t>(600), 7), TradeDeliveryError);
}

} // namespace
} // namespace prylfeatures
