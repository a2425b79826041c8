/*
 * Builds RAM transactions that are fully checked by the time they exist. Each expectation or
 * replacement validates its own span first; the transaction then checks what only the whole set
 * can show: identity, span count, total size and overlap. For the last two, both kinds are reduced
 * to plain address and length pairs, so an expectation may not overlap a write either.
 */
#include "PrylCore/GuardedRAMTransaction.hpp"

#include "Platform/LowercaseHex.hpp"
#include "PrylCore/RAMWrite.hpp"

#include <algorithm>

namespace prylcore {
namespace {

struct Span {
    std::uint32_t address;
    std::size_t length;
};

std::vector<Span> spansOf(
    const std::vector<RAMExpectation>& expectations, const std::vector<RAMReplacement>& writes)
{
    std::vector<Span> spans;
    spans.reserve(expectations.size() + writes.size());
    for (const RAMExpectation& expectation : expectations)
        spans.push_back({ expectation.address(), expectation.bytes().size() });
    // The expected length stands for the new bytes too, since `RAMReplacement` refuses unequal
    // lengths.
    for (const RAMReplacement& write : writes)
        spans.push_back({ write.address(), write.expected().size() });
    return spans;
}

bool withinByteLimit(const std::vector<Span>& spans)
{
    std::size_t total = 0;
    for (const Span& span : spans) {
        total += span.length;
        if (total > GuardedRAMTransaction::maximumBytes)
            return false;
    }
    return true;
}

// Takes its own copy to sort, leaving the transaction's order alone. Once sorted by address, any
// overlap shows up between two neighbours, so one pass is enough.
bool anyOverlap(std::vector<Span> spans)
{
    std::stable_sort(spans.begin(), spans.end(),
        [](const Span& lhs, const Span& rhs) { return lhs.address < rhs.address; });
    for (std::size_t index = 1; index < spans.size(); ++index) {
        const Span& previous = spans[index - 1];
        // The sum is 64-bit so that a span's end can't wrap. Four bytes at 0x02000000 end at
        // 0x02000004: a span starting there only touches and passes, while one at 0x02000003
        // overlaps.
        if (std::uint64_t { previous.address } + previous.length > spans[index].address)
            return true;
    }
    return false;
}

} // namespace

const char* RAMTransactionValidationErrorCases::text(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::invalidIdentity:
        return "The transaction's cartridge generation is 0 or its ROM ID is not 40 lowercase hexadecimal "
               "characters.";
    case Case::invalidReplacementSize:
        return "A replacement's new bytes are not exactly as long as its expected bytes.";
    case Case::outsideBounds:
        return "The transaction has no writes, more than 32 spans or more than 4,096 bytes.";
    case Case::overlappingRanges:
        return "Two spans of the transaction share at least one byte.";
    }
    return "The RAM transaction is not valid.";
}

RAMExpectation::RAMExpectation(std::uint32_t address, std::vector<std::uint8_t> bytes)
    : m_address(address)
    , m_bytes(std::move(bytes))
{
    // Reads the member because the parameter has already been moved from.
    requireWorkRAMSpan(m_address, static_cast<std::int64_t>(m_bytes.size()));
}

RAMReplacement::RAMReplacement(
    std::uint32_t address, std::vector<std::uint8_t> expected, std::vector<std::uint8_t> replacement)
    : m_address(address)
    , m_expected(std::move(expected))
    , m_replacement(std::move(replacement))
{
    // With the lengths known to be equal, the single span check below covers both byte vectors.
    if (m_expected.size() != m_replacement.size())
        throw RAMTransactionValidationError(RAMTransactionValidationError::Case::invalidReplacementSize);
    requireWorkRAMSpan(m_address, static_cast<std::int64_t>(m_expected.size()));
}

GuardedRAMTransaction::GuardedRAMTransaction(Uuid id, std::uint64_t expectedGeneration,
    std::string expectedROMID, std::vector<RAMExpectation> expectations, std::vector<RAMReplacement> writes)
    : m_id(id)
    , m_expectedGeneration(expectedGeneration)
    , m_expectedROMID(std::move(expectedROMID))
    , m_expectations(std::move(expectations))
    , m_writes(std::move(writes))
{
    using Case = RAMTransactionValidationError::Case;
    if (m_expectedGeneration == 0 || !platform::isLowercaseHex(m_expectedROMID, platform::sha1HexLength))
        throw RAMTransactionValidationError(Case::invalidIdentity);
    // Expectations alone don't make a transaction: at least one write is needed. Exactly 32 spans
    // still pass, and checking the count first keeps the span list built next small.
    if (m_writes.empty() || m_expectations.size() + m_writes.size() > maximumSpans)
        throw RAMTransactionValidationError(Case::outsideBounds);
    std::vector<Span> spans = spansOf(m_expectations, m_writes);
    if (!withinByteLimit(spans))
        throw RAMTransactionValidationError(Case::outsideBounds);
    if (anyOverlap(std::move(spans)))
        throw RAMTransactionValidationError(Case::overlappingRanges);
}

} // namespace prylcore
