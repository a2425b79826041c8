/*
 * Checks which sets of guarded reads and writes may form a RAM transaction, and in which order the
 * rules are applied. Tests describe spans in one mixed list, and transactionOf sorts them into
 * expectations and writes before calling the constructor, whose exception is then compared with
 * the expected one. Identity comes first, then count and size, then overlap. Several cases break
 * two rules at once to pin that order.
 */
#include "PrylCore/CommandValidationError.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"

#include "PrylCore/tests/Thrown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using prylcore::GuardedRAMTransaction;
using prylcore::RAMExpectation;
using prylcore::RAMReplacement;
using prylcore::RAMTransactionValidationError;
using prylcoretests::thrown;
using Case = RAMTransactionValidationError::Case;

// Forty lowercase hex digits, the form that the identity check accepts.
const std::string romID = "0123456789abcdef0123456789abcdef01234567";
const prylcore::Uuid transactionID { 0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1, 0x80, 0xb4, 0x00, 0xc0,
    0x4f, 0xd4, 0x30, 0xc8 };

struct Span {
    bool isWrite;
    std::uint32_t address;
    std::size_t length;
};

Span expect(std::uint32_t address, std::size_t length)
{
    return { false, address, length };
}

Span write(std::uint32_t address, std::size_t length)
{
    return { true, address, length };
}

// Order is kept within each kind, but the interleaving of writes and expectations is lost.
// Expected bytes are 0x11 and replacement bytes 0x22, so a mix-up of the two buffers would show.
GuardedRAMTransaction transactionOf(
    const std::vector<Span>& spans, std::uint64_t generation = 1, const std::string& rom = romID)
{
    std::vector<RAMExpectation> expectations;
    std::vector<RAMReplacement> writes;
    for (const Span& span : spans) {
        const std::vector<std::uint8_t> bytes(span.length, 0x11);
        if (span.isWrite)
            writes.emplace_back(span.address, bytes, std::vector<std::uint8_t>(span.length, 0x22));
        else
            expectations.emplace_back(span.address, bytes);
    }
    return GuardedRAMTransaction(transactionID, generation, rom, expectations, writes);
}

// Lays the copies end to end: a first span at 0x02000000 of length 1 is followed by 0x02000001,
// 0x02000002 and so on. They touch without overlapping, so a count test is not disturbed by the
// overlap rule.
std::vector<Span> repeated(Span first, std::size_t count)
{
    std::vector<Span> spans;
    for (std::size_t index = 0; index < count; ++index)
        spans.push_back({ first.isWrite, first.address + static_cast<std::uint32_t>(index * first.length),
            first.length });
    return spans;
}

std::vector<Span> joined(std::vector<Span> first, const std::vector<Span>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct SpansCase {
    // Becomes part of the test's name, so it must be unique in the list and hold just letters,
    // digits or underscores.
    const char* name;
    std::vector<Span> spans;
    std::optional<Case> error;
};

class GuardedRAMTransactionSpans : public testing::TestWithParam<SpansCase> { };

TEST_P(GuardedRAMTransactionSpans, BoundsCountSizeAndOverlap)
{
    const SpansCase& example = GetParam();
    const auto error = thrown<RAMTransactionValidationError>([&] { transactionOf(example.spans); });
    EXPECT_EQ(
        error, example.error ? std::optional(RAMTransactionValidationError(*example.error)) : std::nullopt);
}

// The limits are 32 spans in total, at least one write, and 4096 bytes over both kinds (4000 + 96
// passes, 4000 + 97 fails). Span ends are exclusive: 0x02000100 with length 4 ends at 0x02000104,
// where the next may begin. In the case named for sorting, the writes at 0x02000300 and 0x020002FF
// are separated by an expectation, so comparing neighbours in the given order would miss their
// shared byte.
INSTANTIATE_TEST_SUITE_P(Spans, GuardedRAMTransactionSpans,
    testing::Values(SpansCase { "OneWriteAnd31Expectations",
                        joined(repeated(expect(0x02000000, 1), 31), { write(0x02001000, 1) }), std::nullopt },
        SpansCase { "OneWriteAnd32Expectations",
            joined(repeated(expect(0x02000000, 1), 32), { write(0x02001000, 1) }), Case::outsideBounds },
        SpansCase { "ExpectationsAlone", { expect(0x02000000, 1) }, Case::outsideBounds },
        SpansCase {
            "FourThousandNinetySixBytes", { expect(0x02000000, 4000), write(0x03000000, 96) }, std::nullopt },
        SpansCase {
            "OneByteTooMany", { expect(0x02000000, 4000), write(0x03000000, 97) }, Case::outsideBounds },
        SpansCase { "SizeIsCheckedBeforeOverlap", { expect(0x02000000, 4000), write(0x02000000, 97) },
            Case::outsideBounds },
        SpansCase { "TouchingSpans", { expect(0x02000100, 4), write(0x02000104, 1) }, std::nullopt },
        SpansCase {
            "OneSharedByte", { expect(0x02000100, 4), write(0x02000103, 1) }, Case::overlappingRanges },
        SpansCase { "TwoWritesOnOneAddress", { write(0x02000200, 1), write(0x02000200, 1) },
            Case::overlappingRanges },
        SpansCase { "ExpectationInsideAWrite", { write(0x02000200, 16), expect(0x02000208, 2) },
            Case::overlappingRanges },
        SpansCase { "OverlapFoundOnlyOnceSorted",
            { write(0x02000300, 2), expect(0x02000000, 1), write(0x020002FF, 2) }, Case::overlappingRanges },
        SpansCase { "BothWorkRAMRegions", { write(0x02000000, 4), write(0x03000000, 4) }, std::nullopt }),
    [](const testing::TestParamInfo<SpansCase>& info) { return info.param.name; });

TEST(GuardedRAMTransaction, IdentityIsCheckedBeforeTheSpans)
{
    // These spans share the byte at 0x02000001, so a late identity check would show up as an
    // overlap error instead.
    const std::vector<Span> overlapping { write(0x02000000, 2), write(0x02000001, 2) };
    const std::string uppercase = "0123456789ABCDEF0123456789ABCDEF01234567";
    // Generation 0 is refused, and so are hashes with uppercase digits or of 39 or 41 characters.
    const std::pair<std::uint64_t, std::string> identities[]
        = { { 0, romID }, { 1, uppercase }, { 1, romID.substr(1) }, { 1, romID + "0" }, { 1, "" } };
    for (const auto& identity : identities) {
        EXPECT_EQ(thrown<RAMTransactionValidationError>(
                      [&] { transactionOf(overlapping, identity.first, identity.second); }),
            RAMTransactionValidationError(Case::invalidIdentity))
            << identity.first << " " << identity.second;
    }
}

TEST(GuardedRAMTransaction, KeepsTheGivenOrder)
{
    // The writes are given with the higher address first. Any sorting done to find overlaps must
    // not show in what the accessors return.
    const GuardedRAMTransaction transaction = transactionOf(
        { write(0x02000010, 2), expect(0x03000000, 1), write(0x02000000, 2), expect(0x02000020, 3) }, 7);
    EXPECT_EQ(transaction.id(), transactionID);
    EXPECT_EQ(transaction.expectedGeneration(), 7u);
    EXPECT_EQ(transaction.expectedROMID(), romID);
    // ASSERT stops the test here on a wrong size, so the indexing below cannot run past the end.
    ASSERT_EQ(transaction.writes().size(), 2u);
    EXPECT_EQ(transaction.writes()[0].address(), 0x02000010u);
    EXPECT_EQ(transaction.writes()[1].replacement(), std::vector<std::uint8_t>(2, 0x22));
    ASSERT_EQ(transaction.expectations().size(), 2u);
    EXPECT_EQ(transaction.expectations()[0].address(), 0x03000000u);
}

TEST(RAMTransactionValidationError, HashesByCase)
{
    const std::hash<RAMTransactionValidationError> hash;
    EXPECT_EQ(hash(RAMTransactionValidationError(Case::outsideBounds)),
        hash(RAMTransactionValidationError(Case::outsideBounds)));
    // Unequal hashes are more than std::hash promises in general; the test asks for them for these
    // two cases.
    EXPECT_NE(hash(RAMTransactionValidationError(Case::outsideBounds)),
        hash(RAMTransactionValidationError(Case::overlappingRanges)));
}

TEST(RAMReplacement, LengthsAreComparedBeforeTheSpan)
{
    // Both the lengths (2 and 3) and the address, which lies in cartridge space and not in work
    // RAM, are unsuitable; the length mismatch is what gets reported.
    EXPECT_EQ(thrown<RAMTransactionValidationError>([] {
        RAMReplacement(0x08000000, { 1, 2 }, { 1, 2, 3 });
    }),
        RAMTransactionValidationError(Case::invalidReplacementSize));
    // Equal lengths of zero pass the comparison, and the empty span then fails with the other
    // error type.
    EXPECT_EQ(thrown<prylcore::CommandValidationError>([] { RAMReplacement(0x02000000, {}, {}); }),
        prylcore::CommandValidationError::emptyWrite());
}

} // namespace
