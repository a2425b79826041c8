/*
 * Checks that a guarded RAM transaction is applied whole or undone, using a 256-byte array as the
 * work RAM. The executor sees that memory only through the read and write callbacks, which can
 * refuse reads, throw on a chosen write or silently drop one. The tests then compare the reported
 * error, the bytes left behind and the number of writes tried, and that number shows how far the
 * executor went before it began to restore.
 */
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"

#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>

namespace {

using prylcore::GuardedRAMTransaction;
using prylcore::RAMExpectation;
using prylcore::RAMReplacement;
using prylruntime::RAMTransactionError;
namespace Executor = prylruntime::RAMTransactionExecutor;
using Bytes = std::vector<std::uint8_t>;

// Address of bytes[0]. The callbacks do no range check, so spans must stay within base to base +
// 255.
constexpr std::uint32_t base = 0x02000000;

// Work RAM whose writes can be made to fail or to be lost, one write at a time.
struct Memory {
    Bytes bytes = Bytes(256, 0);
    std::optional<int> failingWrite; // index of the write that throws
    std::optional<int> lostWrite; // index of the write that is accepted and not stored
    bool unreadable = false;
    // Counts attempts, so a write that throws or is lost also uses up an index.
    int writes = 0;

    Executor::Read reader()
    {
        return [this](std::uint32_t address, std::size_t count) {
            if (unreadable)
                throw std::runtime_error("unreadable");
            auto offset = address - base;
            return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
        };
    }
    Executor::Write writer()
    {
        return [this](std::uint32_t address, const Bytes& written) {
            int index = writes++;
            if (failingWrite == index)
                throw std::runtime_error("write failed");
            if (lostWrite == index)
                return;
            std::copy(written.begin(), written.end(), bytes.begin() + (address - base));
        };
    }
};

GuardedRAMTransaction transaction(
    std::vector<RAMReplacement> writes, std::vector<RAMExpectation> expectations = {})
{
    return GuardedRAMTransaction({ 1 }, 1, std::string(40, 'a'), std::move(expectations), std::move(writes));
}

// The expected old bytes are zeros, which matches a fresh Memory, and each span changes its bytes.
std::vector<RAMReplacement> threeSpans()
{
    return { RAMReplacement(base, { 0, 0 }, { 1, 1 }), RAMReplacement(base + 16, { 0 }, { 2 }),
        RAMReplacement(base + 32, { 0, 0, 0 }, { 3, 3, 3 }) };
}

// Turns the expected error into its case. Success becomes a logic_error, so a transaction that
// goes through cannot pass as a failure.
RAMTransactionError::Case failure(GuardedRAMTransaction tx, Memory& memory)
{
    try {
        Executor::apply(tx, memory.reader(), memory.writer());
    } catch (const RAMTransactionError& error) {
        return error.errorCase();
    }
    throw std::logic_error("the transaction did not fail");
}

TEST(RAMTransactionExecutor, appliesEveryChangedSpanAndSkipsUnchangedOnes)
{
    Memory memory;
    auto spans = threeSpans();
    // Old and new bytes are equal here, so this span adds nothing to the result or to the write
    // count.
    spans.push_back(RAMReplacement(base + 64, { 0 }, { 0 }));
    EXPECT_EQ(Executor::apply(transaction(spans), memory.reader(), memory.writer()), 3);
    EXPECT_EQ(memory.writes, 3);
    EXPECT_EQ(memory.bytes[1], 1);
    EXPECT_EQ(memory.bytes[34], 3);
    Memory untouched;
    EXPECT_EQ(Executor::apply(transaction({ RAMReplacement(base, { 0 }, { 0 }) }), untouched.reader(),
                  untouched.writer()),
        0);
    EXPECT_EQ(untouched.writes, 0);
}

TEST(RAMTransactionExecutor, refusesAStalePreimageWithoutWriting)
{
    Memory memory;
    // This byte lies outside the three written spans, so the expectation alone must stop the
    // transaction.
    memory.bytes[200] = 9;
    try {
        Executor::apply(transaction(threeSpans(), { RAMExpectation(base + 200, { 0 }) }), memory.reader(),
            memory.writer());
        FAIL();
    } catch (const RAMTransactionError& error) {
        EXPECT_EQ(error, RAMTransactionError::preimageMismatch(base + 200));
    }
    memory.unreadable = true;
    EXPECT_EQ(failure(transaction(threeSpans()), memory), RAMTransactionError::Case::unreadablePreimage);
    EXPECT_EQ(memory.writes, 0);
}

TEST(RAMTransactionExecutor, restoresEverySpanWhenAWriteFailsOrIsLost)
{
    for (bool lost : { false, true }) {
        Memory memory;
        (lost ? memory.lostWrite : memory.failingWrite) = 1;
        EXPECT_EQ(
            failure(transaction(threeSpans()), memory), RAMTransactionError::Case::writeFailedAndRestored);
        EXPECT_EQ(memory.bytes, Bytes(256, 0));
        // A lost write is noticed only after all three spans are written: 3 writes plus 3
        // write-backs make 6. A throwing write 1 stops the third span from being tried: 2 plus 3
        // make 5.
        EXPECT_EQ(memory.writes, lost ? 6 : 5) << "each changed span is written back";
    }
}

TEST(RAMTransactionExecutor, reportsARestorationThatCannotBeVerified)
{
    Memory memory;
    // Writes 0 and 1 go forward and write 1 throws, so index 2 is the first write-back. Losing it
    // leaves { 1, 1 } at base where zeros were expected.
    memory.failingWrite = 1;
    memory.lostWrite = 2; // the write-back of the first span is lost
    EXPECT_EQ(failure(transaction(threeSpans()), memory), RAMTransactionError::Case::rollbackUnverified);
}

} // namespace
