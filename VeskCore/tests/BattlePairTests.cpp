/*
 * Plays battles through the quor_battle C calls and checks results, frame counts, state hashes and
 * refusals. The calls take no handle, so the open battle is shared by the whole process and has to
 * be closed before another can open. A battle starts from an image file and a packet, then
 * advances with each step, which takes both players' keys. The fixture closes what a test leaves
 * open, while tests that play several battles close each one themselves.
 */
#include "VeskCore/battle/QuorBattle.h"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace veskcore::battle {
namespace {

namespace cartridge = linkbattlecartridge;
using Packet = std::vector<std::uint8_t>;
using cartridge::battlePacket;

class BattlePair : public ::testing::Test {
protected:
    // This also runs after a failed ASSERT, so a battle left open cannot make the next test's open
    // fail. Closing with nothing open is allowed.
    void TearDown() override { quor_battle_close(); }

    bool open(const Packet& packet)
    {
        // Only a pointer goes to the call, without a length, so the packet must have its full
        // size.
        return quor_battle_open(cartridge::battleImageFile().c_str(), packet.data()) == 0;
    }

    // Steps until both players have pressed A at the given frames and the battle is decided.
    std::int32_t playUntilDecided(std::uint32_t player0Press, std::uint32_t player1Press)
    {
        // Starting as running makes the loop take at least one step. If 400 frames decide nothing,
        // running is returned and the caller's comparison fails instead of the test hanging.
        std::int32_t result = QUOR_BATTLE_RUNNING;
        // A is held from the press frame on, not tapped: with presses at 60 and 90, frames 60 to
        // 89 have only player 0's key down.
        for (std::uint32_t frame = 0; result == QUOR_BATTLE_RUNNING && frame < 400; ++frame)
            result = quor_battle_step(
                frame >= player0Press ? cartridge::keyA : 0, frame >= player1Press ? cartridge::keyA : 0);
        return result;
    }
};

TEST_F(BattlePair, TheGamesExchangeTheirValuesOverTheLinkAndTheHigherWins)
{
    const struct {
        std::uint8_t player0;
        std::uint8_t player1;
        std::int32_t result;
    } battles[] = {
        { 0x30, 0x50, QUOR_BATTLE_PLAYER1_WON },
        { 0x50, 0x30, QUOR_BATTLE_PLAYER0_WON },
        { 0x44, 0x44, QUOR_BATTLE_DRAW },
    };
    for (const auto& battle : battles) {
        // Both values fit in one number for the trace: 0x30 and 0x50 give 48 * 256 + 80 = 12368.
        SCOPED_TRACE(int(battle.player0) * 256 + battle.player1);
        ASSERT_TRUE(open(battlePacket(battle.player0, battle.player1)));
        EXPECT_EQ(playUntilDecided(60, 90), battle.result);
        // Taken before the extra step, so the comparison below shows whether that step ran another
        // frame.
        const std::uint32_t decidedAt = quor_battle_frame();
        EXPECT_EQ(quor_battle_step(0, 0), battle.result) << "a decided battle stays decided";
        EXPECT_EQ(quor_battle_frame(), decidedAt);
        // Without this the next row's open would be refused, as a battle would still be open.
        quor_battle_close();
    }
}

TEST_F(BattlePair, AGameThatWritesItsSaveDuringTheBattleFailsIt)
{
    auto packet = battlePacket(0x30, 0x50);
    packet[39] = 0xEE; // player 0's game writes its flash as its battle ends
    ASSERT_TRUE(open(packet));
    // The same two values without the changed byte give player 1 the win in the test above, so the
    // failure comes from the save write.
    EXPECT_EQ(playUntilDecided(10, 10), QUOR_BATTLE_FAILED);
    const std::uint32_t failedAt = quor_battle_frame();
    EXPECT_EQ(quor_battle_step(0, 0), QUOR_BATTLE_FAILED);
    EXPECT_EQ(quor_battle_frame(), failedAt) << "a failed battle never runs again";
    EXPECT_NE(quor_battle_video(0), nullptr) << "it stays readable until closed";
}

// The state hash after every frame of one battle with these key streams.
std::vector<std::uint64_t> hashesOf(std::uint32_t player0Press)
{
    std::vector<std::uint64_t> hashes;
    // EXPECT is used because ASSERT cannot return from a function that has a result. The temporary
    // packet lives until the end of this statement, long enough for the call.
    EXPECT_EQ(quor_battle_open(cartridge::battleImageFile().c_str(), battlePacket(0x30, 0x50).data()), 0);
    for (std::uint32_t frame = 0; frame < 120; ++frame) {
        quor_battle_step(frame >= player0Press ? cartridge::keyA : 0, 0);
        // Index n holds the state after n + 1 steps, so hashes[0] already includes the first
        // frame.
        hashes.push_back(quor_battle_hash());
    }
    quor_battle_close();
    return hashes;
}

TEST_F(BattlePair, TheSameKeyStreamsGiveTheSameStateAtEveryFrame)
{
    const auto first = hashesOf(80);
    const auto second = hashesOf(80);
    EXPECT_EQ(first, second);
    // 0 is the answer when no battle is open, so two runs that both failed to open would otherwise
    // compare as equal.
    EXPECT_NE(first.back(), 0u);
    const auto otherKeys = hashesOf(40);
    // Index 39 is the state after frames 0 to 39, the last one before the second stream's key goes
    // down at frame 40.
    EXPECT_EQ(otherKeys[39], first[39]) << "the streams agree up to frame 40";
    EXPECT_NE(otherKeys.back(), first.back());
}

TEST_F(BattlePair, RefusesPacketsAndImagesItDoesNotKnowAndLeavesAnOpenBattleAlone)
{
    // Each packet differs from a good one in a single byte, so its refusal can only come from that
    // byte.
    auto wrongMagic = battlePacket(1, 2);
    wrongMagic[7] = '3';
    auto noParty = battlePacket(1, 2);
    noParty[8] = 0;
    auto sevenPokemon = battlePacket(1, 2);
    sevenPokemon[9] = 7;
    for (const auto& packet : { wrongMagic, noParty, sevenPokemon })
        EXPECT_FALSE(open(packet));
    EXPECT_EQ(quor_battle_open(nullptr, battlePacket(1, 2).data()), -1);

    const auto folder = std::filesystem::temp_directory_path();
    const auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        // The process id keeps test processes running side by side from overwriting each other's
        // images.
        const auto path = folder / (std::to_string(::getpid()) + name);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is opened for a battle.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    };
    auto unknown = cartridge::battleImage();
    // The three altered images flip different bits of the last byte (1, 2 and 4), so each has a
    // SHA-1 of its own and a profile added for one never matches another.
    unknown.back() ^= 1;
    // Known images that fail their profile: a ROM patch that finds other bytes, a size not the profile's.
    auto unpatchable = cartridge::battleImage();
    unpatchable.back() ^= 2;
    BattleProfile patched = cartridge::battleProfile(unpatchable);
    patched.romPatches[0] = BattleRomPatch { 0x08001100, 2, { 0x12, 0x34 }, { 0x00, 0x00 } };
    // With its profile registered the image passes the SHA-1 lookup and gets as far as the patch
    // check.
    addBattleProfile(patched);
    auto wrongSize = cartridge::battleImage();
    wrongSize.back() ^= 4;
    BattleProfile larger = cartridge::battleProfile(wrongSize);
    // 0x2000000 is 32 MiB, a size a cartridge may have, but the image has 16 MiB, so it is the
    // comparison with the profile that refuses it.
    larger.romSize = 0x2000000;
    addBattleProfile(larger);
    auto tooLarge = cartridge::battleImage();
    // 20 MiB lies between the two accepted sizes.
    tooLarge.resize(20 * 1024 * 1024, 0xFF);
    // Each refused image with the words its refusal gives for a log.
    const std::pair<std::filesystem::path, std::string> images[] = {
        { write("tellurim-unknown-battle.gba", unknown), "no battle profile knows the cartridge's SHA-1" },
        { write("tellurim-large-battle.gba", tooLarge), "the cartridge image is neither 16 MiB nor 32 MiB" },
        { write("tellurim-unpatchable-battle.gba", unpatchable),
            "the cartridge holds other bytes than its battle profile patches" },
        { write("tellurim-wrong-size-battle.gba", wrongSize),
            "the cartridge image is not the size its battle profile gives" },
        { folder / (std::to_string(::getpid()) + "tellurim-missing.gba"),
            "the cartridge file cannot be opened" },
    };
    for (const auto& [image, refusal] : images) {
        SCOPED_TRACE(image.string());
        EXPECT_EQ(quor_battle_open(image.c_str(), battlePacket(1, 2).data()), -1);
        EXPECT_EQ(quor_battle_video(0), nullptr) << "nothing stays open";
        EXPECT_TRUE(std::string(quor_battle_refusal()).starts_with(refusal)) << quor_battle_refusal();
        // For the missing file this removes nothing and returns false without throwing.
        std::filesystem::remove(image);
    }
    // The last image's refusal is still stored here, so this open has to replace it.
    EXPECT_FALSE(open(wrongMagic));
    EXPECT_STREQ(quor_battle_refusal(), "the battle packet was refused, or a battle was open already")
        << "a refused packet names no earlier image's check";

    ASSERT_TRUE(open(battlePacket(1, 2)));
    quor_battle_step(0, 0);
    const std::uint64_t hash = quor_battle_hash();
    // The second open must fail without touching the first battle: its hash and its count of one
    // frame stay as they were.
    EXPECT_FALSE(open(battlePacket(1, 2)));
    EXPECT_EQ(quor_battle_hash(), hash);
    EXPECT_EQ(quor_battle_frame(), 1u);
}

TEST_F(BattlePair, WithoutAnOpenBattleEveryCallAnswersEmpty)
{
    EXPECT_EQ(quor_battle_step(0, 0), QUOR_BATTLE_FAILED);
    EXPECT_EQ(quor_battle_video(0), nullptr);
    EXPECT_EQ(quor_battle_hash(), 0u);
    EXPECT_EQ(quor_battle_audio_rate(), 0u);
    std::array<std::int16_t, 64> samples {};
    EXPECT_EQ(quor_battle_audio(0, samples.data(), 32), 0u);
    quor_battle_close();
    quor_battle_close();
    ASSERT_TRUE(open(battlePacket(1, 2)));
    // Players are numbered 0 and 1, so 2 is refused even while a battle is open.
    EXPECT_EQ(quor_battle_video(2), nullptr);
    EXPECT_NE(quor_battle_video(1), nullptr);
    EXPECT_NE(quor_battle_audio_rate(), 0u);
}

} // namespace
} // namespace veskcore::battle
