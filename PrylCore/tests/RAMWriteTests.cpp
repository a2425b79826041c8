/*
 * Checks which address spans the RAM commands accept and which error they report otherwise. A
 * table of spans is run through the constructors of the write, the expectation and the
 * replacement, which must all give the same verdict. The errors are compared with their payload,
 * so the last test makes sure that this comparison tells cases and payloads apart.
 */
#include "PrylCore/CommandValidationError.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/RAMWrite.hpp"

#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using prylcore::CommandValidationError;
using prylcoretests::thrown;

struct SpanCase {
    std::uint32_t address;
    std::size_t byteCount;
    bool accepted;
};

class WorkRAMSpan : public testing::TestWithParam<SpanCase> { };

// Writes, expectations and replacements share one rule: a span wholly inside EWRAM or wholly inside IWRAM.
TEST_P(WorkRAMSpan, LiesWhollyInsideOneWorkRAMRegion)
{
    const SpanCase& example = GetParam();
    // Only the number of bytes matters for the verdict; their value is arbitrary.
    const std::vector<std::uint8_t> bytes(example.byteCount, 0xAB);
    // A refusal must name the address and length that were asked for, not a clipped span.
    const std::optional<CommandValidationError> expected = example.accepted
        ? std::nullopt
        : std::optional(
            CommandValidationError::writeOutsideRAM(example.address, std::int64_t(example.byteCount)));

    EXPECT_EQ(thrown<CommandValidationError>([&] {
        // The accessors are reached only if the constructor accepts the span, so refused rows skip
        // them.
        const prylcore::RAMWrite write(example.address, bytes);
        EXPECT_EQ(write.address(), example.address);
        EXPECT_EQ(write.bytes(), bytes);
    }),
        expected);
    EXPECT_EQ(
        thrown<CommandValidationError>([&] { prylcore::RAMExpectation(example.address, bytes); }), expected);
    // Passing the same bytes twice keeps both lengths equal, leaving the span as the only thing to
    // refuse.
    EXPECT_EQ(
        thrown<CommandValidationError>([&] { prylcore::RAMReplacement(example.address, bytes, bytes); }),
        expected);
}

// EWRAM ends before 0x02040000 and IWRAM before 0x03008000. So 4 bytes at 0x03007FFC end exactly
// on the limit, while 4 at 0x03007FFE reach 0x03008002. The last row would wrap to 0 if its end
// were computed in 32 bits.
INSTANTIATE_TEST_SUITE_P(Spans, WorkRAMSpan,
    testing::Values(SpanCase { 0x0203FFFF, 1, true }, SpanCase { 0x0203FFFF, 2, false },
        SpanCase { 0x02000000, 262'144, true }, SpanCase { 0x02000000, 262'145, false },
        SpanCase { 0x02000001, 262'144, false }, SpanCase { 0x01FFFFFF, 2, false },
        SpanCase { 0x03000000, 32'768, true }, SpanCase { 0x03007FFC, 4, true },
        SpanCase { 0x03007FFE, 4, false }, SpanCase { 0x05000000, 1, false },
        SpanCase { 0x08000000, 1, false }, SpanCase { 0xFFFFFFFF, 1, false }));

TEST(WorkRAMSpan, NoBytesIsAnEmptyWriteWhateverTheAddress)
{
    // Two of these addresses lie outside work RAM, yet the error is still the empty write, so
    // emptiness is judged before the address.
    for (std::uint32_t address : { 0x02000000u, 0x08000000u, 0u }) {
        EXPECT_EQ(thrown<CommandValidationError>([&] { prylcore::RAMWrite(address, {}); }),
            CommandValidationError::emptyWrite());
        EXPECT_EQ(thrown<CommandValidationError>([&] { prylcore::RAMExpectation(address, {}); }),
            CommandValidationError::emptyWrite());
    }
}

TEST(CommandValidationError, ComparesCaseAndPayload)
{
    EXPECT_EQ(CommandValidationError::writeOutsideRAM(1, 2), CommandValidationError::writeOutsideRAM(1, 2));
    EXPECT_NE(CommandValidationError::writeOutsideRAM(1, 2), CommandValidationError::writeOutsideRAM(1, 3));
    EXPECT_NE(CommandValidationError::unsupportedKeys(0x400), CommandValidationError::unsupportedKeys(0x800));
    // A payload of 0 must not make an error equal to another case that carries none.
    EXPECT_NE(CommandValidationError::frameLimitExceeded(0), CommandValidationError::invalidFrameLimit());
}

} // namespace
