/*
 * Changes game memory in phases: it compares all the expected bytes, writes the spans that really
 * differ, reads everything back, and on any trouble writes the old bytes back and reads again. The
 * caller's two functions are its sole access to memory, so a failure shows as an exception or as
 * wrong bytes. No lock is taken here, so the caller must keep the game from touching these spans
 * meanwhile.
 */
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"

#include "PrylRuntime/session/RAMMutationPermit.hpp"

#include <optional>

namespace prylruntime::RAMTransactionExecutor {

namespace {

using Error = RAMTransactionError;

enum class Check { matches, differs, unreadable };

// Reader exceptions become a result, so a failed read during verification leads to the rollback
// instead of escaping past it.
Check readBack(const Read& read, std::uint32_t address, const std::vector<std::uint8_t>& bytes)
{
    std::optional<std::vector<std::uint8_t>> found;
    try {
        found = read(address, bytes.size());
    } catch (...) {
        return Check::unreadable;
    }
    // A read of the wrong length says nothing about the bytes, so it is not reported as a
    // difference.
    if (found->size() != bytes.size())
        return Check::unreadable;
    return *found == bytes ? Check::matches : Check::differs;
}

// The preimage checks: throws unreadablePreimage or preimageMismatch at the first failing span.
void requirePreimage(const prylcore::GuardedRAMTransaction& transaction, const Read& read)
{
    auto require = [&](std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        switch (readBack(read, address, bytes)) {
        case Check::matches:
            return;
        case Check::differs:
            throw Error::preimageMismatch(address);
        case Check::unreadable:
            throw Error(Error::Case::unreadablePreimage);
        }
    };
    for (const auto& expectation : transaction.expectations())
        require(expectation.address(), expectation.bytes());
    // Writes that would change nothing are checked here too, although they are never written.
    for (const auto& write : transaction.writes())
        require(write.address(), write.expected());
}

// Whether every replacement reads back as `after` (the new or the expected bytes) and every
// expectation is still in place.
bool memoryHolds(const prylcore::GuardedRAMTransaction& transaction, const Read& read, bool replaced)
{
    for (const auto& write : transaction.writes()) {
        if (readBack(read, write.address(), replaced ? write.replacement() : write.expected())
            != Check::matches)
            return false;
    }
    for (const auto& expectation : transaction.expectations()) {
        if (readBack(read, expectation.address(), expectation.bytes()) != Check::matches)
            return false;
    }
    return true;
}

} // namespace

int apply(const prylcore::GuardedRAMTransaction& transaction, const Read& read, const Write& write)
{
    requirePreimage(transaction, read);
    std::vector<const prylcore::RAMReplacement*> changed;
    for (const auto& replacement : transaction.writes()) {
        if (replacement.replacement() != replacement.expected())
            changed.push_back(&replacement);
    }
    if (changed.empty())
        return 0;

    bool written = true;
    try {
        for (const auto* span : changed)
            write(span->address(), span->replacement());
    } catch (...) {
        // A failed write may have landed in part, so the rollback below covers every changed span.
        // If the second of three throws, the third gets its old bytes again, which does no harm.
        written = false;
    }
    if (written && memoryHolds(transaction, read, true))
        return static_cast<int>(changed.size());

    for (const auto* span : changed) {
        try {
            write(span->address(), span->expected());
        } catch (...) {
            // Every span is written back whatever happens to the others; the verification decides.
        }
    }
    // Memory decides the outcome, not the writer: a restoring write that threw still counts as
    // restored when all the bytes read back as expected.
    if (memoryHolds(transaction, read, false))
        throw Error(Error::Case::writeFailedAndRestored);
    throw Error(Error::Case::rollbackUnverified);
}

} // namespace prylruntime::RAMTransactionExecutor
