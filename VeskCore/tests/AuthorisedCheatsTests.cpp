/*
 * Checks the operator's cheat programs, from validating their text to writing their values into a
 * running game. Validation needs no handle and reports through a receipt; installing also needs a
 * supported cartridge, the current generation and no held keys. Encrypted formats are tested with
 * codes that the file encrypts itself, and one test first proves that this encryption matches the
 * library's decryption. The installation tests then overwrite the game's memory between frames to
 * see which program is still at work.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

extern "C" {
// Declared by hand with C linkage so that the names match the library's symbols; the types must
// stay the same as in the library.
extern const uint32_t GBACheatGameSharkSeeds[4];
extern const uint32_t GBACheatProActionReplaySeeds[4];
void GBACheatDecryptGameShark(uint32_t* op1, uint32_t* op2, const uint32_t* seeds);
}

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

// A code as the device's owner types it: the plain words encrypted under the seeds.
std::string encryptedLine(std::uint32_t op1, std::uint32_t op2, const uint32_t* seeds)
{
    // The sum grows by a fixed step each round and ends at 32 * 0x9E3779B9 = 0xC6EF3720 modulo
    // 2^32, the value from which decryption counts down. Unsigned wraparound is part of the
    // cipher.
    std::uint32_t sum = 0;
    for (int round = 0; round < 32; ++round) {
        sum += 0x9E3779B9;
        op1 += ((op2 << 4) + seeds[0]) ^ (op2 + sum) ^ ((op2 >> 5) + seeds[1]);
        // Uses op1 as just changed by the line above. Decryption has to undo op2 first for the
        // same reason, so the two lines cannot be swapped.
        op2 += ((op1 << 4) + seeds[2]) ^ (op1 + sum) ^ ((op1 >> 5) + seeds[3]);
    }
    // Eight digits, a space, eight digits and the terminating zero: 18 characters.
    char line[18] = {};
    std::snprintf(line, sizeof line, "%08X %08X", op1, op2);
    return line;
}

TEST(AuthorisedCheats, TheTestsEncryptionIsTheInverseOfTheLibrarysDecryption)
{
    std::uint32_t op1 = 0;
    std::uint32_t op2 = 0;
    // The encrypted cases further down mean something only if this round trip holds; otherwise a
    // refusal could come from a badly made code.
    ASSERT_EQ(
        std::sscanf(encryptedLine(0x02000010, 0xAB, GBACheatGameSharkSeeds).c_str(), "%X %X", &op1, &op2), 2);
    GBACheatDecryptGameShark(&op1, &op2, GBACheatGameSharkSeeds);
    EXPECT_EQ(op1, 0x02000010u);
    EXPECT_EQ(op2, 0xABu);
}

std::string repeated(const std::string& line, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        // The last line gets its line feed too, so 64 repetitions hold 64 line feeds and count as
        // 64 lines.
        text += line + "\n";
    }
    return text;
}

// Lines count from 1, and failingLine is 0 when the program is valid or the refusal concerns no
// particular line. A refused program reports no writes, even if its earlier lines were good.
struct ValidationCase {
    const char* name;
    std::uint32_t format;
    std::string text;
    std::int32_t code;
    std::uint32_t failingLine;
    std::uint32_t writes;
};

TEST(AuthorisedCheats, ProgramsAreValidatedLineByLine)
{
    // The result has 17 characters. Cutting it to 13 leaves 8 digits, the space and 4 digits;
    // joining the parts around index 8 drops only the space.
    const std::string gameShark = encryptedLine(0x02000010, 0xAB, GBACheatGameSharkSeeds);
    // The memory cases sit on the edges: EWRAM ends at 0203FFFF, so a 4-byte write at 0203FFFC
    // just fits while one at 0203FFFE would reach 02040001. The 65 lines take 65 * 12 = 780 bytes,
    // far below the 4,097 of the next case, so it is the number of lines that refuses them.
    const ValidationCase cases[] = {
        { "raw byte", VESK_CHEATS_RAW, "02000010:AB", VESK_CHEATS_VALID, 0, 1 },
        { "raw lines with line feeds", VESK_CHEATS_RAW, "02000010:AB\n03000300:1234\n", VESK_CHEATS_VALID, 0,
            2 },
        { "raw lines with carriage returns", VESK_CHEATS_RAW, "02000010:AB\r\n  03000300:12345678\t\r\n",
            VESK_CHEATS_VALID, 0, 2 },
        { "raw value of 6 digits", VESK_CHEATS_RAW, "02000010:ABCDEF", VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
        { "an empty line between codes", VESK_CHEATS_RAW, "02000010:AB\n\n02000011:AB",
            VESK_CHEATS_INVALID_SYNTAX, 2, 0 },
        { "a short address", VESK_CHEATS_RAW, "0200001:ABCD", VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
        { "not hexadecimal", VESK_CHEATS_RAW, "02000010:AG", VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
        { "a word across the end of EWRAM", VESK_CHEATS_RAW, "0203FFFE:01020304",
            VESK_CHEATS_UNSUPPORTED_OPERATION, 1, 0 },
        { "the last word of EWRAM", VESK_CHEATS_RAW, "0203FFFC:01020304", VESK_CHEATS_VALID, 0, 1 },
        { "the last half of IWRAM", VESK_CHEATS_RAW, "03007FFE:1234", VESK_CHEATS_VALID, 0, 1 },
        { "past IWRAM", VESK_CHEATS_RAW, "03008000:12", VESK_CHEATS_UNSUPPORTED_OPERATION, 1, 0 },
        { "video memory", VESK_CHEATS_RAW, "06000000:12", VESK_CHEATS_UNSUPPORTED_OPERATION, 1, 0 },
        { "64 lines", VESK_CHEATS_RAW, repeated("02000010:AB", 64), VESK_CHEATS_VALID, 0, 64 },
        // The 65th line is refused before it is named.
        { "65 lines", VESK_CHEATS_RAW, repeated("02000010:AB", 65), VESK_CHEATS_TOO_LARGE, 64, 0 },
        { "4,097 bytes", VESK_CHEATS_RAW, std::string(4097, '0'), VESK_CHEATS_TOO_LARGE, 0, 0 },
        { "format 0", 0, "02000010:AB", VESK_CHEATS_INVALID_FORMAT, 0, 0 },
        { "format 5", 5, "02000010:AB", VESK_CHEATS_INVALID_FORMAT, 0, 0 },
        { "GameShark byte", VESK_CHEATS_GAMESHARK, gameShark, VESK_CHEATS_VALID, 0, 1 },
        { "GameShark above 0x2FFFFFFF", VESK_CHEATS_GAMESHARK,
            encryptedLine(0x30000000, 0x12, GBACheatGameSharkSeeds), VESK_CHEATS_UNSUPPORTED_OPERATION, 1,
            0 },
        { "GameShark with 4 value digits", VESK_CHEATS_GAMESHARK, gameShark.substr(0, 13),
            VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
        { "GameShark without a space", VESK_CHEATS_GAMESHARK, gameShark.substr(0, 8) + gameShark.substr(9),
            VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
        { "Action Replay condition", VESK_CHEATS_ACTION_REPLAY,
            encryptedLine(0x08200010, 0x12, GBACheatProActionReplaySeeds), VESK_CHEATS_UNSUPPORTED_OPERATION,
            1, 0 },
        { "Action Replay zero", VESK_CHEATS_ACTION_REPLAY,
            encryptedLine(0, 0x12, GBACheatProActionReplaySeeds), VESK_CHEATS_UNSUPPORTED_OPERATION, 1, 0 },
        { "CodeBreaker byte", VESK_CHEATS_CODEBREAKER, "32000010 00AB", VESK_CHEATS_VALID, 0, 1 },
        { "CodeBreaker half", VESK_CHEATS_CODEBREAKER, "83000300 1234", VESK_CHEATS_VALID, 0, 1 },
        { "CodeBreaker fill", VESK_CHEATS_CODEBREAKER, "42000010 0001", VESK_CHEATS_UNSUPPORTED_OPERATION, 1,
            0 },
        { "CodeBreaker with 8 value digits", VESK_CHEATS_CODEBREAKER, "32000010 000000AB",
            VESK_CHEATS_INVALID_SYNTAX, 1, 0 },
    };
    for (const ValidationCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Filled with nines so that a receipt left unwritten on failure would show up in the
        // checks below.
        VeskCheatReceipt receipt { 9, 9, 9 };
        EXPECT_EQ(
            vesk_core_validate_cheats(test.format, test.text.data(), test.text.size(), &receipt), test.code);
        EXPECT_EQ(receipt.failing_line, test.failingLine);
        EXPECT_EQ(receipt.writes, test.writes);
        // Line feeds are counted, plus one for a last line without its own: "02000010:AB" gives 0
        // + 1, and the same code with a line feed gives 1 + 0. Calling back() requires text, and
        // each case has some.
        EXPECT_EQ(receipt.lines,
            test.code == VESK_CHEATS_VALID
                ? std::count(test.text.begin(), test.text.end(), '\n') + (test.text.back() != '\n')
                : 0);
    }
    VeskCheatReceipt receipt {};
    // Null text with a length and real text with length 0 are both treated as a program without
    // valid syntax.
    EXPECT_EQ(vesk_core_validate_cheats(VESK_CHEATS_RAW, nullptr, 11, &receipt), VESK_CHEATS_INVALID_SYNTAX);
    EXPECT_EQ(
        vesk_core_validate_cheats(VESK_CHEATS_RAW, "02000010:AB", 0, &receipt), VESK_CHEATS_INVALID_SYNTAX);
}

// A write that the library parses but the check of the finished set refuses names the line it came from,
// wherever that line stands among good ones.
TEST(AuthorisedCheats, ARefusedWriteNamesItsOwnLine)
{
    const std::string gameSharkByte = encryptedLine(0x02000010, 0xAB, GBACheatGameSharkSeeds);
    // Each bad line is well formed for its format. What refuses it is the target: cartridge
    // memory, a 4-byte write at an address not divisible by 4, or a 2-byte write at an odd
    // address.
    const struct {
        const char* name;
        std::uint32_t format;
        std::string good;
        std::string bad;
    } writes[] = {
        { "raw write into the cartridge", VESK_CHEATS_RAW, "02000010:AB", "08000000:12" },
        { "GameShark write into the cartridge", VESK_CHEATS_GAMESHARK, gameSharkByte,
            encryptedLine(0x08000000, 0x12, GBACheatGameSharkSeeds) },
        { "misaligned 4-byte write", VESK_CHEATS_RAW, "02000010:AB", "02000011:12345678" },
        { "CodeBreaker misaligned half", VESK_CHEATS_CODEBREAKER, "32000010 00AB", "83000301 1234" },
    };
    for (const auto& write : writes) {
        // Moving the bad line through the three places shows that the reported number follows it.
        // With badLine 2 the text is good, bad, good and the receipt must say 2, not the first or
        // last line.
        for (std::uint32_t badLine = 1; badLine <= 3; ++badLine) {
            SCOPED_TRACE(std::string(write.name) + ", line " + std::to_string(badLine) + " of 3");
            std::string text;
            for (std::uint32_t line = 1; line <= 3; ++line) {
                text += (line == badLine ? write.bad : write.good) + "\n";
            }
            VeskCheatReceipt receipt {};
            EXPECT_EQ(vesk_core_validate_cheats(write.format, text.data(), text.size(), &receipt),
                VESK_CHEATS_UNSUPPORTED_OPERATION);
            EXPECT_EQ(receipt.failing_line, badLine);
            EXPECT_EQ(receipt.lines, 0u);
        }
    }
}

// The test cartridge known as a supported cartridge.
Handle cheatsHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // The static initialiser registers the profile once per run, however many tests ask for a
    // handle. It describes the unmodified image even when rom is another one, so an altered
    // cartridge stays unknown.
    static const bool registered = [] {
        addIdentityProfile(sites::identityProfileOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    runFrames(handle.get(), 1);
    return handle;
}

// Passes the handle's current generation, so the ownership check can fail only for another reason,
// such as held keys. The receipt is optional and may be null.
std::int32_t replaceCheats(VeskCore* handle, const std::string& text, VeskCheatReceipt* receipt = nullptr)
{
    return vesk_core_replace_cheats(
        handle, handle->packet.generation, VESK_CHEATS_RAW, text.data(), text.size(), receipt);
}

TEST(AuthorisedCheats, AnInstalledProgramWritesItsValuesEveryFrameUntilCleared)
{
    Handle handle = cheatsHandle();
    VeskCore* core = handle.get();
    VeskCheatReceipt receipt {};
    ASSERT_EQ(replaceCheats(core, "02001000:AB\n03000300:12345678\n", &receipt), VESK_CHEATS_VALID);
    EXPECT_EQ(receipt.lines, 2u);
    EXPECT_EQ(receipt.writes, 2u);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint8_t>(core, 0x02001000), 0xAB);
    EXPECT_EQ(gameValue<std::uint32_t>(core, 0x03000300), 0x12345678u);
    // Wiping the byte separates a value written again each frame from one that merely stayed in
    // memory after the first write.
    putGame<std::uint8_t>(core, 0x02001000, 0);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint8_t>(core, 0x02001000), 0xAB) << "written again at the end of the frame";

    // The new program names only the first address. The word at 03000300 then stays 0, so a
    // replacement takes the place of the old program and is not merged with it.
    ASSERT_EQ(replaceCheats(core, "02001000:CD"), VESK_CHEATS_VALID);
    putGame<std::uint32_t>(core, 0x03000300, 0);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint8_t>(core, 0x02001000), 0xCD);
    EXPECT_EQ(gameValue<std::uint32_t>(core, 0x03000300), 0u) << "the previous program is gone";

    // The first line is good and the second aims at video memory. The byte returns to CD and not
    // EF, so no part of a refused program takes effect.
    EXPECT_EQ(replaceCheats(core, "02001000:EF\n06000000:12"), VESK_CHEATS_UNSUPPORTED_OPERATION);
    putGame<std::uint8_t>(core, 0x02001000, 0);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint8_t>(core, 0x02001000), 0xCD) << "a refused program leaves the previous one";

    ASSERT_EQ(vesk_core_clear_cheats(core, core->packet.generation), VESK_CHEATS_VALID);
    putGame<std::uint8_t>(core, 0x02001000, 0);
    runFrames(core, 1);
    EXPECT_EQ(gameValue<std::uint8_t>(core, 0x02001000), 0);
    EXPECT_EQ(vesk_core_clear_cheats(core, core->packet.generation), VESK_CHEATS_VALID) << "clearing twice";
}

TEST(AuthorisedCheats, OnlyTheOwnerOfTheCurrentGameMayChangeThem)
{
    Handle handle = cheatsHandle();
    VeskCore* core = handle.get();
    const std::string text = "02001000:AB";
    EXPECT_EQ(vesk_core_replace_cheats(
                  core, core->packet.generation + 1, VESK_CHEATS_RAW, text.data(), text.size(), nullptr),
        VESK_CHEATS_INVALID_OWNER);
    EXPECT_EQ(vesk_core_replace_cheats(nullptr, 1, VESK_CHEATS_RAW, text.data(), text.size(), nullptr),
        VESK_CHEATS_INVALID_OWNER);
    ASSERT_EQ(vesk_core_set_keys(core, sites::keyStart), VESK_RESULT_OK);
    EXPECT_EQ(replaceCheats(core, text), VESK_CHEATS_INVALID_OWNER) << "keys held";
    // Needed for the rest of the test: with keys still held, the refusals below would not show
    // their own cause, and the later installation would fail.
    vesk_core_release_keys(core);
    EXPECT_EQ(vesk_core_clear_cheats(core, core->packet.generation + 1), VESK_CHEATS_INVALID_OWNER);
    EXPECT_EQ(vesk_core_clear_cheats(nullptr, 0), VESK_CHEATS_INVALID_OWNER);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One changed byte gives the image another identity, which no registered profile matches.
    unknown[0x7FFB0] ^= 1;
    EXPECT_EQ(replaceCheats(cheatsHandle(unknown).get(), text), VESK_CHEATS_UNSUPPORTED_ROM);

    ASSERT_EQ(replaceCheats(core, text), VESK_CHEATS_VALID);
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    // The program is gone as soon as the reset returns, before another frame runs.
    EXPECT_EQ(core->policies.operatorCheats, nullptr);
    runFrames(core, 2);
    // Compares against the cheat's value only, since the restarted cartridge may put something of
    // its own at this address.
    EXPECT_NE(gameValue<std::uint8_t>(core, 0x02001000), 0xAB) << "a reset removes the program";
}

} // namespace
} // namespace veskcore::testing
