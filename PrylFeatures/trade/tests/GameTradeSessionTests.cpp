/*
 * Checks how GameTradeSession turns a run of memory captures into an observation that is ready for
 * a delivery. Captures go through observe, which counts consecutive idle frames up to 30 and
 * refuses sequences it has already passed; revalidateReserved then reads the memory once more and
 * compares it with the latest observation. The tests also cover the party records and the
 * obedience cap that an observation carries.
 */
#include "TradeGameFixture.hpp"

#include <gtest/gtest.h>

namespace prylfeatures::tradetest {
namespace {

// Sequence and emulator frame are separate arguments so that a test can let the frame number wrap
// while the sequence goes on.
prylcore::NativeMemoryCapture captureOf(
    const TradeGame& game, std::uint64_t sequence, std::uint32_t emulatorFrame)
{
    return { TradeGame::generation, sequence, emulatorFrame, game.memory.snapshot(), true };
}

TEST(GameTradeSessionParty, ReadsTheIdleGamesPartyRecordForRecordOnEveryTradeCartridge)
{
    for (const auto* profile : tradeProfiles()) {
        SCOPED_TRACE(profile->name);
        TradeGame game(*profile);
        pryltrade::fixtures::MonFields first;
        pryltrade::fixtures::MonFields second;
        // Species and personality differ from the first record, so swapped slots would fail the
        // comparison.
        second.species = 133;
        second.personality = 0x0BADF00D;
        const std::vector records { recordFor(*profile, first), recordFor(*profile, second) };
        for (std::size_t slot = 0; slot < records.size(); ++slot)
            game.memory.bytes(profile->party.party + static_cast<std::uint32_t>(slot * 100),
                std::vector<std::uint8_t>(records[slot].bytes().begin(), records[slot].bytes().end()));
        auto session = sessionFor(*profile);

        const auto observation = observeUntilReady(session, game);
        ASSERT_TRUE(observation);
        EXPECT_TRUE(observation->readyForDelivery());
        EXPECT_EQ(observation->party.countByte(), 2);
        for (std::size_t slot = 0; slot < records.size(); ++slot) {
            const auto& bytes = observation->party.bytes();
            // The ROM hash tells PartyMon how this cartridge stores its records, so the same
            // 100-byte slices work for encrypted and plain parties.
            const pryltrade::PartyMon read { std::span(bytes).subspan(slot * 100, 100), profile->sha1 };
            EXPECT_EQ(read, records[slot]);
            EXPECT_EQ(read.species(), records[slot].species());
        }
        EXPECT_TRUE(game.guardsHold(observation->ramExpectations));
        EXPECT_EQ(observation->speciesCount, session.speciesLimit());
        EXPECT_EQ(observation->receivingObedienceCap, 10);
    }
}

TEST(GameTradeSessionParty, CountsConsecutiveIdleFramesAndStartsAgainAfterAGap)
{
    TradeGame game(GameProfile::fireRed());
    auto session = sessionFor(game.profile);
    const auto identity = identityOf(game);
    std::uint32_t gameFrame = 0x1234;
    // (sequence step, emulator frame after it, stable count expected)
    struct Step {
        std::uint64_t sequence;
        std::uint32_t emulatorFrame;
        int stable;
    };
    // The emulator frame wraps from 0xFFFFFFFF to 0 and still counts as the next one, giving 3.
    // The step from sequence 12 to 14 leaves a gap, so the count starts again at 1.
    std::vector<Step> steps { { 10, 0xFFFFFFFE, 1 }, { 11, 0xFFFFFFFF, 2 }, { 12, 0, 3 }, { 14, 2, 1 },
        { 15, 3, 2 } };
    for (const auto& step : steps) {
        game.memory.word(game.profile.main.vblankCounter2(), ++gameFrame);
        const auto observation
            = session.observe(captureOf(game, step.sequence, step.emulatorFrame), identity, true);
        ASSERT_TRUE(observation) << step.sequence;
        EXPECT_EQ(observation->stableFrameCount, step.stable) << step.sequence;
    }
    // This goes on from the count of 2 at sequence 15: sequence 16 gives 3, sequence 43 gives 30,
    // and later ones stay at 30. The emulator frame continues too, with 16 - 12 = 4 after the 3
    // above.
    for (std::uint64_t sequence = 16; sequence < 60; ++sequence) {
        game.memory.word(game.profile.main.vblankCounter2(), ++gameFrame);
        const auto observation = session.observe(
            captureOf(game, sequence, static_cast<std::uint32_t>(sequence - 12)), identity, true);
        ASSERT_TRUE(observation);
        EXPECT_EQ(observation->stableFrameCount, std::min<int>(static_cast<int>(sequence - 13), 30));
    }
}

TEST(GameTradeSessionParty, RefusesStaleFramesEvenAfterAReset)
{
    TradeGame game(GameProfile::fireRed());
    auto session = sessionFor(game.profile);
    const auto identity = identityOf(game);
    ASSERT_TRUE(session.observe(captureOf(game, 20, 20), identity, true));
    // A repeated sequence is refused and also drops the observation that was held.
    EXPECT_FALSE(session.observe(captureOf(game, 20, 20), identity, true));
    EXPECT_FALSE(session.latest());
    // The reset does not forget the newest sequence, so 19 and 0 are still too old after 20.
    session.reset();
    EXPECT_FALSE(session.observe(captureOf(game, 19, 19), identity, true));
    EXPECT_FALSE(session.observe(captureOf(game, 0, 0), identity, true));
    // A frame that is not running still raises the newest sequence seen.
    EXPECT_FALSE(session.observe(captureOf(game, 21, 21), identity, false));
    EXPECT_FALSE(session.observe(captureOf(game, 21, 21), identity, true));
    EXPECT_TRUE(session.observe(captureOf(game, 22, 22), identity, true));
}

TEST(GameTradeSessionParty, ReservedReadingAcceptsOnlyAMovedFrameCounter)
{
    struct Case {
        const char* what;
        std::function<void(TradeGame&)> change;
        bool accepted;
    };
    // Byte 450 lies in the fifth party record, beyond the two Pokémon the scripted game starts
    // with, so a change in an unused slot must be noticed as well.
    const std::vector<Case> cases {
        { "nothing", [](TradeGame&) {}, true },
        { "the game's frame counter",
            [](TradeGame& game) { game.memory.word(game.profile.main.vblankCounter2(), 0xABCDEF); }, true },
        { "the save counter", [](TradeGame& game) { game.memory.word(game.profile.idle.saveCounter, 99); },
            false },
        { "a party byte", [](TradeGame& game) { game.memory.byte(game.profile.party.party + 450, 0x5A); },
            false },
        { "the badges",
            [](TradeGame& game) {
                // Flag 2080 is bit 0 of byte 260 in the flags, since 2080 / 8 leaves no remainder.
                game.memory.byte(game.block1 + game.profile.saveBlocks.flags + 2080 / 8, 0x01);
            },
            false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TradeGame game(GameProfile::fireRed());
        auto session = sessionFor(game.profile);
        ASSERT_TRUE(observeUntilReady(session, game));
        testCase.change(game);
        const auto reserved = session.revalidateReserved(
            game.memory.snapshot(), TradeGame::generation, game.profile.sha1, identityOf(game));
        EXPECT_EQ(reserved.has_value(), testCase.accepted);
        if (reserved) {
            EXPECT_TRUE(reserved->ownerRAMRevalidated);
            // The second reading neither adds to the count nor replaces the capture; both come
            // from the last observed frame.
            EXPECT_EQ(reserved->stableFrameCount, 30);
            EXPECT_EQ(reserved->capture, session.latest()->capture);
        } else {
            // A refused reading takes the earlier observation with it, so the session has to
            // observe the game afresh.
            EXPECT_FALSE(session.latest());
        }
    }
}

TEST(GameTradeSessionParty, ObedienceCapFollowsTheBadgesByLadderOrByCount)
{
    struct Case {
        const GameProfile* profile;
        std::uint8_t badges;
        int cap;
    };
    // FireRed and Inclement Emerald read the ladder; Liquid Crystal counts badges.
    const std::vector<Case> cases { { &GameProfile::fireRed(), 0b0000'0011, 30 },
        { &GameProfile::fireRed(), 0b0000'0101, 10 }, { &GameProfile::liquidCrystal(), 0b0000'0101, 30 },
        { &GameProfile::liquidCrystal(), 0xFF, 100 }, { &GameProfile::inclementEmerald(), 0b0010'0000, 70 } };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.profile->name + " " + std::to_string(testCase.badges));
        TradeGame game(*testCase.profile);
        const auto flag01 = testCase.profile->obedience.flag01();
        const auto at
            = game.block1 + testCase.profile->saveBlocks.flags + static_cast<std::uint32_t>(flag01 / 8);
        // The eight badge flags need not start on a byte boundary, so the shifted bits are spread
        // over two bytes. With a first flag whose remainder is 7, badges 0b11 become 0x180,
        // written as 0x80 and then 0x01.
        const auto bits = static_cast<std::uint32_t>(testCase.badges) << (flag01 % 8);
        game.memory.byte(at, static_cast<std::uint8_t>(bits));
        game.memory.byte(at + 1, static_cast<std::uint8_t>(bits >> 8));
        auto session = sessionFor(*testCase.profile);
        // One frame is enough here, as the cap is filled in before the session is ready.
        const auto observation = session.observe(captureOf(game, 5, 5), identityOf(game), true);
        ASSERT_TRUE(observation);
        EXPECT_EQ(observation->receivingObedienceCap, testCase.cap);
    }
}

} // namespace
} // namespace prylfeatures::tradetest
