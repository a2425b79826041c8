/*
 * Checks the limits a batch of key input must meet before it can exist: a non-zero frame sequence,
 * at most 30 frames, and 1 to 32 memory guards that cover at most 4,096 bytes without overlapping.
 * Each table row is turned into expectations and a key script, and the constructor either accepts
 * them or throws the expected case.
 */
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylRuntime/session/InputReservationError.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using prylcore::GBAKeys;
using prylcore::KeyScript;
using prylcore::KeyScriptStep;
using prylcore::RAMExpectation;
using prylruntime::GuardedInputBatch;
using prylruntime::InputReservationError;

using Span = std::pair<std::uint32_t, std::size_t>;

// Fills each guard with ones; the rows vary only addresses and sizes.
std::vector<RAMExpectation> expectations(const std::vector<Span>& spans)
{
    std::vector<RAMExpectation> made;
    for (auto [address, count] : spans)
        made.emplace_back(address, std::vector<std::uint8_t>(count, 1));
    return made;
}

KeyScript script(std::uint32_t frames)
{
    return KeyScript({ KeyScriptStep(GBAKeys::a, frames) }, 3600);
}

std::vector<Span> manySpans(std::size_t count)
{
    std::vector<Span> spans;
    // Steps by 8 for 4-byte guards, so they never touch, and 33 of them cover just 132 bytes. That
    // leaves their number as the only thing to refuse.
    for (std::size_t index = 0; index < count; ++index)
        spans.push_back({ 0x02000000 + std::uint32_t(index) * 8, 4 });
    return spans;
}

TEST(GuardedInputBatch, validatesItsFrameBudgetAndGuards)
{
    using Case = InputReservationError::Case;
    struct Row {
        const char* name;
        std::uint64_t sequence;
        std::uint32_t frames;
        std::vector<Span> spans;
        std::optional<Case> refusal;
    };
    // The two size rows sit on either side of the limit with a gap between their guards.
    // "Touching" ends at 0x02000003 and resumes at 0x02000004, while "overlapping" shares the byte
    // 0x02000003. Both list the higher address first, so the overlap check has to work for
    // unsorted guards.
    const std::vector<Row> rows {
        { "frame sequence 0", 0, 1, { { 0x02000000, 4 } }, Case::invalidFrameBudget },
        { "31 frames", 1, 31, { { 0x02000000, 4 } }, Case::invalidFrameBudget },
        { "30 frames", 1, 30, { { 0x02000000, 4 } }, std::nullopt },
        { "no guards", 1, 1, {}, Case::invalidGuards },
        { "33 guards", 1, 1, manySpans(33), Case::invalidGuards },
        { "32 guards", 1, 1, manySpans(32), std::nullopt },
        { "4,097 bytes", 1, 1, { { 0x02000000, 4096 }, { 0x02002000, 1 } }, Case::invalidGuards },
        { "4,096 bytes", 1, 1, { { 0x02000000, 4095 }, { 0x02002000, 1 } }, std::nullopt },
        { "touching", 1, 1, { { 0x02000004, 2 }, { 0x02000000, 4 } }, std::nullopt },
        { "overlapping", 1, 1, { { 0x02000003, 1 }, { 0x02000000, 4 } }, Case::invalidGuards },
    };
    for (const auto& row : rows) {
        try {
            GuardedInputBatch batch(row.sequence, expectations(row.spans), script(row.frames));
            // Reached only when construction succeeded, so a row that names a refusal fails here.
            EXPECT_FALSE(row.refusal) << row.name;
            EXPECT_EQ(batch.expectations(), expectations(row.spans))
                << row.name << ": the caller's order is kept";
        } catch (const InputReservationError& error) {
            EXPECT_EQ(std::optional(error.errorCase()), row.refusal) << row.name;
        }
    }
}

} // namespace
