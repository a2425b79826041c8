/*
 * Checks cheat programs at three levels: the rules for their text, the errors made from native
 * result codes, and their effect in a running session. Constructing a program validates it. To
 * install one, the session wants the program, a permit bound to the generation, ROM and program
 * digest, and the current input reservation. The session tests look at one scratch byte that is
 * zero before a frame runs, so a value found afterwards was written during that frame. A permit
 * that ends takes its program with it.
 */
#include "ControlSessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "tests/support/RunTask.hpp"

#include <optional>
#include <string>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using savefixtures::littleEndian;

constexpr std::uint32_t cheatScratch = 0x02001000; // work RAM the cartridge never touches

// The counts are compared only when `error` is empty, so refused rows leave them at 0.
struct ProgramCase {
    const char* name;
    CheatCodeFormat format;
    std::string text;
    std::optional<CheatCodeError> error; // else valid with these counts
    int lineCount = 0;
    int operationCount = 0;
};

// A line is 12 bytes, so 65 lines make 780 bytes, far below the 4,096-byte limit: that row is
// refused for its number of lines, not its size.
std::string linesOf(int count)
{
    std::string text;
    for (int line = 0; line < count; ++line)
        text += "02001000:7F\n";
    return text;
}

TEST(CheatCodePrograms, passTheNativeRulesOrSayWhichLineBrokeThem)
{
    using Case = CheatCodeError::Case;
    // 2,100 characters of two bytes each make 4,200 bytes. Counted as characters they would pass
    // the limit of 4,096, so the row shows that bytes are counted.
    std::string twoByteCharacters;
    for (int index = 0; index < 2100; ++index)
        twoByteCharacters += "\xC3\xA9";
    // The number in an error is the offending line, counted from 1; tooLarge concerns the whole
    // text and has none. A line end after the last line adds no line, while an empty line between
    // two others is an error.
    const ProgramCase cases[] = {
        { "one byte into EWRAM", CheatCodeFormat::raw, "02001000:7F", std::nullopt, 1, 1 },
        { "a trailing line feed", CheatCodeFormat::raw, "02001000:7F\r\n", std::nullopt, 1, 1 },
        { "a write into ROM", CheatCodeFormat::raw, "02001000:7F\n08000000:01",
            CheatCodeError(Case::unsupportedOperation, 2) },
        { "a 4-byte write at an odd address", CheatCodeFormat::raw, "02001001:12345678",
            CheatCodeError(Case::unsupportedOperation, 1) },
        { "an empty line in the middle", CheatCodeFormat::raw, "02001000:7F\n\n02001002:7F",
            CheatCodeError(Case::invalidSyntax, 2) },
        { "64 lines", CheatCodeFormat::raw, linesOf(64), std::nullopt, 64, 64 },
        { "65 lines", CheatCodeFormat::raw, linesOf(65), CheatCodeError(Case::tooLarge) },
        { "4,096 bytes reach the line rules", CheatCodeFormat::raw, std::string(4096, 'A'),
            CheatCodeError(Case::invalidSyntax, 1) },
        { "4,097 bytes", CheatCodeFormat::raw, std::string(4097, 'A'), CheatCodeError(Case::tooLarge) },
        { "4,200 bytes of two-byte characters", CheatCodeFormat::raw, twoByteCharacters,
            CheatCodeError(Case::tooLarge) },
    };
    for (const auto& program : cases) {
        SCOPED_TRACE(program.name);
        // The constructor does the checking, so the temporary is dropped and just its error kept.
        // The program is built again below once it is known not to throw.
        const auto refusal = errorOf<CheatCodeError>([&] { CheatCodeProgram(program.format, program.text); });
        EXPECT_EQ(refusal, program.error);
        if (program.error)
            continue;
        const CheatCodeProgram valid(program.format, program.text);
        EXPECT_EQ(valid.lineCount(), program.lineCount);
        EXPECT_EQ(valid.operationCount(), program.operationCount);
        // The text is kept byte for byte: the row that ends in CR LF keeps both.
        EXPECT_EQ(valid.bytes(), Bytes(program.text.begin(), program.text.end()));
    }
}

TEST(CheatCodePrograms, digestNamesTheFormatAndTheExactText)
{
    const std::string text = "02001000:7F";
    const CheatCodeProgram raw(CheatCodeFormat::raw, text);
    // 64 lowercase hex digits, which is 32 bytes.
    EXPECT_EQ(raw.authorizationDigest().size(), 64u);
    EXPECT_EQ(raw.authorizationDigest().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(CheatCodeProgram(CheatCodeFormat::raw, text).authorizationDigest(), raw.authorizationDigest());
    // A permit carries this digest, so one made for a text does not cover the same text with a
    // line feed added.
    EXPECT_NE(
        CheatCodeProgram(CheatCodeFormat::raw, text + "\n").authorizationDigest(), raw.authorizationDigest())
        << "no normalisation of line ends";
    EXPECT_NE(CheatCodeProgram(CheatCodeFormat::raw, "02001000:7E").authorizationDigest(),
        raw.authorizationDigest());
}

TEST(CheatCodeErrors, mapEveryNativeResult)
{
    using Case = CheatCodeError::Case;
    // Three different numbers, so that reading the wrong field shows. The third comes back as the
    // line of results 2, 4 and 5.
    const VeskCheatReceipt receipt { 9, 3, 5 };
    // 9 and -1 lie on either side of the codes 0 to 8 and must still end in an error, here the
    // same one as 7.
    const std::pair<std::int32_t, CheatCodeError> results[] = {
        { 1, CheatCodeError(Case::invalidFormat) },
        { 2, CheatCodeError(Case::invalidSyntax, 5) },
        { 3, CheatCodeError(Case::tooLarge) },
        { 4, CheatCodeError(Case::incomplete, 5) },
        { 5, CheatCodeError(Case::unsupportedOperation, 5) },
        { 6, CheatCodeError(Case::unsupportedROM) },
        { 7, CheatCodeError(Case::invalidOwner) },
        { 8, CheatCodeError(Case::allocationFailed) },
        { 9, CheatCodeError(Case::invalidOwner) },
        { -1, CheatCodeError(Case::invalidOwner) },
    };
    for (const auto& row : results) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ(errorOf<CheatCodeError>([&] { CheatCodeError::check(row.first, receipt); }), row.second);
    }
    // Zero is success and throws nothing, whatever the receipt holds.
    EXPECT_FALSE(errorOf<CheatCodeError>([&] { CheatCodeError::check(0, receipt); }));
}

class SessionCheats : public ControlSessionTest {
protected:
    // For 0x5A the text is "02001000:5A", 11 characters and a terminator, which fits the buffer.
    static CheatCodeProgram program(std::uint8_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X:%02X", cheatScratch, value);
        return CheatCodeProgram(CheatCodeFormat::raw, text);
    }

    // Generation and ROM are read from `identity` at the time of the call, so a permit made before
    // a reload does not fit the game after it.
    std::shared_ptr<CheatExecutionPermit> permitFor(
        const CheatCodeProgram& cheats, std::chrono::duration<double> validFor = std::chrono::seconds(15))
    {
        return std::make_shared<CheatExecutionPermit>(
            identity.generation, identity.romSHA1, cheats.authorizationDigest(), validFor);
    }

    // Zeroes the scratch byte, runs one frame and reads what the frame left there.
    std::uint8_t scratchAfterFrame()
    {
        const auto current = reservedMemory().read8(cheatScratch);
        // Work RAM keeps its value between frames. Without the reset, a byte left by an earlier
        // frame would make a removed program look as if it still ran.
        if (current != 0)
            write({ { cheatScratch, Bytes { 0 } } });
        advance();
        return reservedMemory().read8(cheatScratch);
    }
};

TEST_F(SessionCheats, runEveryFrameUntilClearedOrReplaced)
{
    const auto first = program(0x5A);
    const auto firstPermit = permitFor(first);
    EXPECT_EQ(run(session->replaceCheats(first, firstPermit, reservation)),
        (CheatInstallationReceipt { identity.generation, identity.romSHA1, 1, 1 }));
    EXPECT_EQ(scratchAfterFrame(), 0x5A);
    EXPECT_EQ(scratchAfterFrame(), 0x5A) << "again at the next frame";

    const auto second = program(0x6B);
    const auto secondPermit = permitFor(second);
    run(session->replaceCheats(second, secondPermit, reservation));
    EXPECT_FALSE(firstPermit->isActive()) << "the replaced program's permit is revoked";
    EXPECT_EQ(scratchAfterFrame(), 0x6B);

    run(session->clearCheats(reservation));
    EXPECT_FALSE(secondPermit->isActive());
    // The byte was reset before this frame, so zero means that nothing wrote it again.
    EXPECT_EQ(scratchAfterFrame(), 0);
}

TEST_F(SessionCheats, leaveTheGameAtTheFirstFrameAfterTheirPermitEnds)
{
    const auto cheats = program(0x5A);
    const auto revoked = permitFor(cheats);
    run(session->replaceCheats(cheats, revoked, reservation));
    revoked->revoke();
    EXPECT_EQ(scratchAfterFrame(), 0) << "removed without any request";

    // Three seconds have to cover the installation and one frame, or the 0x5A check below fails;
    // the wait allows ten times as long for the expiry.
    const auto expiring = permitFor(cheats, std::chrono::seconds(3));
    run(session->replaceCheats(cheats, expiring, reservation));
    EXPECT_EQ(scratchAfterFrame(), 0x5A);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !expiring->isActive(); }, std::chrono::seconds(30)));
    EXPECT_EQ(scratchAfterFrame(), 0);
}

TEST_F(SessionCheats, refusalsInstallNothing)
{
    using Case = CheatCodeError::Case;
    const auto cheats = program(0x5A);
    const auto other = program(0x11);
    const auto revoked = permitFor(cheats);
    revoked->revoke();
    // Names the right generation and ROM but was not issued by the session, so its refusal shows
    // that matching values are not enough.
    const auto foreign = std::make_shared<EmulatorInputReservation>(identity.generation, identity.romSHA1);
    struct Refusal {
        const char* name;
        std::function<void()> attempt;
        CheatCodeError::Case expected;
    };
    // Each row spoils one property of the permit and leaves the others valid, so the refusal has a
    // single cause. A mismatch gives invalidOwner; a permit that has ended gives permitRevoked,
    // whether it was revoked or ran out.
    const Refusal refusals[] = {
        { "a permit for another program",
            [&] { run(session->replaceCheats(cheats, permitFor(other), reservation)); }, Case::invalidOwner },
        { "a permit of a stale generation",
            [&] {
                run(session->replaceCheats(cheats,
                    std::make_shared<CheatExecutionPermit>(identity.generation - 1, identity.romSHA1,
                        cheats.authorizationDigest(), std::chrono::seconds(15)),
                    reservation));
            },
            Case::invalidOwner },
        { "a permit of another cartridge",
            [&] {
                run(session->replaceCheats(cheats,
                    std::make_shared<CheatExecutionPermit>(identity.generation, std::string(40, 'f'),
                        cheats.authorizationDigest(), std::chrono::seconds(15)),
                    reservation));
            },
            Case::invalidOwner },
        { "a revoked permit", [&] { run(session->replaceCheats(cheats, revoked, reservation)); },
            Case::permitRevoked },
        { "an expired permit",
            [&] {
                // A validity of zero seconds is over by the time the session looks at the permit.
                run(session->replaceCheats(cheats, permitFor(cheats, std::chrono::seconds(0)), reservation));
            },
            Case::permitRevoked },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<CheatCodeError>(refusal.attempt), CheatCodeError(refusal.expected));
        EXPECT_EQ(scratchAfterFrame(), 0);
    }
    // Kept out of the table because a wrong reservation raises another error type than a wrong
    // permit.
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->replaceCheats(cheats, permitFor(cheats), foreign)); }),
        InputReservationError(InputReservationError::Case::notCurrent));
    EXPECT_EQ(scratchAfterFrame(), 0);
}

TEST_F(SessionCheats, refuseACartridgeOutsideTheSupportedSet)
{
    // The reservation and the permit are made anew for this cartridge, which leaves the ROM as the
    // reason for refusal.
    loadProfiled();
    reserveAfterPlay();
    const auto cheats = program(0x5A);
    EXPECT_EQ(
        errorOf<CheatCodeError>([&] { run(session->replaceCheats(cheats, permitFor(cheats), reservation)); }),
        CheatCodeError(CheatCodeError::Case::unsupportedROM));
}

TEST_F(SessionCheats, aReloadDropsTheProgram)
{
    const auto cheats = program(0x5A);
    const auto permit = permitFor(cheats);
    run(session->replaceCheats(cheats, permit, reservation));
    reload();
    EXPECT_FALSE(permit->isActive());
    // Nothing was installed after the reload, so a value here would mean that the program had been
    // carried over.
    EXPECT_EQ(scratchAfterFrame(), 0);
}

TEST_F(SessionCheats, aStopRevokesThePermit)
{
    const auto cheats = program(0x5A);
    const auto permit = permitFor(cheats);
    run(session->replaceCheats(cheats, permit, reservation));
    run(session->stop());
    // A stopped session runs no more frames, so the permit is what can still be checked.
    EXPECT_FALSE(permit->isActive());
}

} // namespace
