/*
 * Plays one side of a lockstep battle through the quor_lockstep calls and checks when battle
 * frames may run. A tick adds this device's keys to its own word stream, and a frame needs a word
 * from both streams, so a missing peer word holds the battle. The calls take no handle: battle and
 * lockstep are shared state, which is why a battle is opened before the lockstep starts and closed
 * before another is opened. Time is an argument, so each test sets its own clock.
 */
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace veskcore::battle {
namespace {

namespace cartridge = linkbattlecartridge;
// Length of one battle frame, about 16.74 ms; multiplying by it turns a count of frames into the
// seconds a tick expects.
constexpr double frameSeconds = 1 / 59.7275;

std::vector<std::uint8_t> streamPacket()
{
    return cartridge::battlePacket(0x30, 0x50);
}

std::vector<std::uint16_t> outgoing(std::uint32_t maximum = 1000)
{
    // The buffer is sized for the largest answer first and then cut to the count returned. Reading
    // does not consume: the same words come back until they are acknowledged.
    std::vector<std::uint16_t> words(maximum);
    std::uint32_t first = 0;
    words.resize(quor_lockstep_outgoing(&first, words.data(), maximum));
    return words;
}

// An open battle whose lockstep this device plays as player 0 with an input delay of 3, starting at time 0.
class LockstepStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), streamPacket().data()), 0);
        ASSERT_EQ(quor_lockstep_start(0, 3, 0, 0.0), 0);
    }
    void TearDown() override { quor_battle_close(); }

    // Offers peer words whose first one has stream index `first`, and returns the length of the
    // peer stream held afterwards, which is also the next index wanted.
    std::uint32_t peer(std::uint32_t first, std::vector<std::uint16_t> words)
    {
        return quor_lockstep_peer(first, words.data(), std::uint32_t(words.size()));
    }
};

TEST_F(LockstepStreams, StartRefusesBadArgumentsAndASecondStart)
{
    EXPECT_EQ(quor_lockstep_start(0, 3, 0, 0.0), -1) << "already started";
    quor_battle_close();
    EXPECT_EQ(quor_lockstep_start(0, 3, 0, 0.0), -1) << "no battle is open";
    ASSERT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), streamPacket().data()), 0);
    // Pairs of side and delay. Each breaks one bound: delay 0 is too small, 121 is one too many,
    // and side 2 does not exist. The start with side 1 and delay 120 below shows the largest
    // values that pass.
    const std::array<std::array<std::uint32_t, 2>, 3> refused { { { 0, 0 }, { 0, 121 }, { 2, 3 } } };
    for (const auto& [side, delay] : refused) {
        SCOPED_TRACE(side * 1000 + delay);
        EXPECT_EQ(quor_lockstep_start(side, delay, 0, 0.0), -1);
    }
    EXPECT_EQ(quor_lockstep_tick(0, 8, 1.0), QUOR_BATTLE_FAILED) << "nothing started";
    EXPECT_EQ(quor_lockstep_start(1, 120, 0, 0.0), 0);
}

TEST_F(LockstepStreams, TheFirstTickFillsTheDelayAndNothingRunsWithoutThePeersWord)
{
    EXPECT_EQ(quor_lockstep_tick(0x0040, 8, 10 * frameSeconds), QUOR_BATTLE_RUNNING);
    // With a delay of 3 the first tick supplies frames 0 to 2 at once, all with the keys held now.
    // Ten frames are due by the clock, yet none runs without a peer word.
    EXPECT_EQ(outgoing(), (std::vector<std::uint16_t> { 0x0040, 0x0040, 0x0040 }));
    EXPECT_EQ(quor_battle_frame(), 0u);
    EXPECT_TRUE(quor_lockstep_waiting());

    EXPECT_EQ(peer(0, { 1, 2 }), 2u);
    // The ten frames spent waiting do not count: one and a half frames are due.
    EXPECT_EQ(quor_lockstep_tick(0x0080, 8, 11.5 * frameSeconds), QUOR_BATTLE_RUNNING);
    EXPECT_EQ(quor_battle_frame(), 1u);
    EXPECT_FALSE(quor_lockstep_waiting());
    // One frame ran, so the own stream grew by one word to 1 + 3 = 4. The new keys land at index 3
    // and leave the words already sent unchanged.
    EXPECT_EQ(outgoing(), (std::vector<std::uint16_t> { 0x0040, 0x0040, 0x0040, 0x0080 }));
}

TEST_F(LockstepStreams, WaitingForThePeerStopsTheBattleClock)
{
    quor_lockstep_tick(0, 8, 0.0);
    EXPECT_EQ(quor_lockstep_tick(0, 8, 1.0), QUOR_BATTLE_RUNNING);
    EXPECT_TRUE(quor_lockstep_waiting());
    // Four words are more than the two frames due, so the clock and not the peer's stream sets the
    // result: 0.05 s * 59.7275 is 2.99, rounded down to 2.
    peer(0, std::vector<std::uint16_t>(4, 0));
    // The second spent waiting does not count: at 1.05 s two frames are due, not 62.
    EXPECT_EQ(quor_lockstep_tick(0, 8, 1.05), QUOR_BATTLE_RUNNING);
    EXPECT_EQ(quor_battle_frame(), 2u);
    EXPECT_FALSE(quor_lockstep_waiting());
}

TEST_F(LockstepStreams, APeerAheadPullsThisDeviceAlongUpToTheStepLimit)
{
    // The peer's lead is its word count less the delay: 40 - 3 = 37. The clock stays at 0.0
    // throughout, so catching up is the sole reason for a step here.
    peer(0, std::vector<std::uint16_t>(40, 0));
    EXPECT_EQ(quor_lockstep_tick(0, 8, 0.0), QUOR_BATTLE_RUNNING);
    EXPECT_EQ(quor_battle_frame(), 8u) << "no frame is due yet, but the peer is 37 frames ahead";
    quor_lockstep_tick(0, 8, 0.0);
    EXPECT_EQ(quor_battle_frame(), 16u);
    quor_lockstep_tick(0, 0, 0.0);
    EXPECT_EQ(quor_battle_frame(), 16u) << "a step limit of 0 steps nothing";
}

TEST_F(LockstepStreams, PeerWordsMergeOnlyWithoutGapsAndContradictions)
{
    EXPECT_EQ(peer(0, { 1, 2, 3 }), 3u);
    // The cases share one stream and run in order, so each starts from the length the previous one
    // left. A packet is taken whole or not at all: in the contradiction, index 1 agrees, index 2
    // holds 3 and not 9, and the 4 behind it is dropped too.
    const struct {
        const char* name;
        std::uint32_t first;
        std::vector<std::uint16_t> words;
        std::uint32_t length;
    } merges[] = {
        { "a gap", 4, { 5 }, 3 },
        { "a contradiction", 1, { 2, 9, 4 }, 3 },
        { "held words and new ones", 1, { 2, 3, 4, 5 }, 5 },
        { "nothing", 5, {}, 5 },
        { "past the stream's end", 5, std::vector<std::uint16_t>(QUOR_BATTLE_FRAME_LIMIT, 0), 5 },
    };
    for (const auto& merge : merges) {
        SCOPED_TRACE(merge.name);
        EXPECT_EQ(peer(merge.first, merge.words), merge.length);
        EXPECT_EQ(quor_lockstep_want(), merge.length);
    }
}

TEST_F(LockstepStreams, OwnWordsAreResentUntilAcknowledgedAndRestoredWordsCountAsSent)
{
    quor_lockstep_tick(7, 8, 0.0);
    quor_lockstep_acked(5);
    EXPECT_EQ(outgoing().size(), 3u) << "beyond the stream: ignored";
    quor_lockstep_acked(2);
    std::uint32_t first = 0;
    // Without a buffer the call still reports the count and the first index: of three words two
    // are acknowledged, so one remains, at index 2.
    EXPECT_EQ(quor_lockstep_outgoing(&first, nullptr, 10), 1u);
    EXPECT_EQ(first, 2u);
    quor_lockstep_acked(1);
    EXPECT_EQ(outgoing().size(), 1u) << "never backwards";
    EXPECT_EQ(quor_lockstep_outgoing(&first, nullptr, 0), 0u);

    const std::vector<std::uint16_t> contradicting { 7, 8 };
    EXPECT_EQ(quor_lockstep_restore_own(1, contradicting.data(), 2), -1);
    // Indices 1 and 2 repeat the held 7s, and the two 9s extend the stream to length 5. The list
    // before it failed because its 8 fell on index 2.
    const std::vector<std::uint16_t> extending { 7, 7, 9, 9 };
    EXPECT_EQ(quor_lockstep_restore_own(1, extending.data(), 4), 0);
    EXPECT_TRUE(outgoing().empty()) << "restored words count as acknowledged";
}

// The state after 60 frames in which player 0 holds A and player 1 nothing, stepped directly.
std::uint64_t directHashWithPlayer0Pressing()
{
    EXPECT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), streamPacket().data()), 0);
    for (int frame = 0; frame < 60; ++frame)
        quor_battle_step(cartridge::keyA, 0);
    const std::uint64_t hash = quor_battle_hash();
    quor_battle_close();
    return hash;
}

TEST_F(LockstepStreams, OwnWordsDriveThisDevicesPlayerAndPeerWordsTheOther)
{
    // The helper opens a battle of its own, so the fixture's has to be closed first.
    quor_battle_close();
    const std::uint64_t expected = directHashWithPlayer0Pressing();
    for (std::uint32_t side : { 0u, 1u }) {
        SCOPED_TRACE(side);
        ASSERT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), streamPacket().data()), 0);
        ASSERT_EQ(quor_lockstep_start(side, 1, 0, 0.0), 0);
        const std::uint16_t own = side == 0 ? cartridge::keyA : 0;
        const std::vector<std::uint16_t> peerWords(60, side == 0 ? 0 : cartridge::keyA);
        quor_lockstep_peer(0, peerWords.data(), std::uint32_t(peerWords.size()));
        // At 10.0 s far more than 60 frames are due, so eight ticks of up to 8 steps are enough.
        // The 60 peer words keep the battle from running past frame 60, and the bound of 20 ends
        // the loop if it stalls.
        for (int tick = 0; tick < 20 && quor_battle_frame() < 60; ++tick)
            quor_lockstep_tick(own, 8, 10.0);
        EXPECT_EQ(quor_battle_frame(), 60u);
        EXPECT_EQ(quor_battle_hash(), expected);
        quor_battle_close();
    }
}

TEST_F(LockstepStreams, ReportsTheLatestCheckpointOnce)
{
    quor_battle_close();
    ASSERT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), streamPacket().data()), 0);
    ASSERT_EQ(quor_lockstep_start(1, 1, 2, 0.0), 0);
    peer(0, std::vector<std::uint16_t>(10, 0));
    std::uint32_t frame = 0;
    std::uint64_t hash = 0;
    EXPECT_FALSE(quor_lockstep_report(&frame, &hash));
    // About 59 frames are due, but the step limit stops at frame 5. With a checkpoint every 2
    // frames, that passes frames 2 and 4 in a single tick.
    quor_lockstep_tick(0, 5, 1.0);
    ASSERT_TRUE(quor_lockstep_report(&frame, &hash));
    EXPECT_EQ(frame, 4u) << "frames 2 and 4 were reported; the later one is kept";
    EXPECT_EQ(quor_battle_frame(), 5u);
    EXPECT_NE(hash, 0u);
    EXPECT_FALSE(quor_lockstep_report(&frame, &hash));
}

} // namespace
} // namespace veskcore::battle
