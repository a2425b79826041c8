#pragma once

#include "PrylCore/CaseError.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace prylcore {

struct RAMTransactionValidationErrorCases {
    enum class Case { invalidIdentity, invalidReplacementSize, outsideBounds, overlappingRanges };
    static const char* text(Case errorCase) noexcept;
};
// Why a RAM replacement or guarded transaction can't be built.
using RAMTransactionValidationError = CaseError<RAMTransactionValidationErrorCases>;

// Bytes that must be present at one work RAM address.
class RAMExpectation {
public:
    // Throws CommandValidationError (emptyWrite, writeOutsideRAM), as a RAM write does.
    RAMExpectation(std::uint32_t address, std::vector<std::uint8_t> bytes);

    std::uint32_t address() const { return m_address; }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

    bool operator==(const RAMExpectation&) const = default;

private:
    std::uint32_t m_address;
    std::vector<std::uint8_t> m_bytes;
};

// Bytes that must be present before a write, and the bytes that replace them.
class RAMReplacement {
public:
    // Throws RAMTransactionValidationError (invalidReplacementSize) when the two lengths differ, then
    // CommandValidationError (emptyWrite, writeOutsideRAM) for the span of the expected bytes.
    RAMReplacement(
        std::uint32_t address, std::vector<std::uint8_t> expected, std::vector<std::uint8_t> replacement);

    std::uint32_t address() const { return m_address; }
    const std::vector<std::uint8_t>& expected() const { return m_expected; }
    const std::vector<std::uint8_t>& replacement() const { return m_replacement; }

    bool operator==(const RAMReplacement&) const = default;

private:
    std::uint32_t m_address;
    std::vector<std::uint8_t> m_expected;
    std::vector<std::uint8_t> m_replacement;
};

// A transaction's identifier as its builder chose it: the 16 bytes of a UUID.
using Uuid = std::array<std::uint8_t, 16>;

// A bounded set of non-overlapping expectations and replacements, bound to the cartridge it was prepared
// for; the emulator thread applies it all or nothing.
class GuardedRAMTransaction {
public:
    static constexpr std::size_t maximumSpans = 32;
    static constexpr std::size_t maximumBytes = 4096;

    // Throws RAMTransactionValidationError (invalidIdentity, outsideBounds, overlappingRanges).
    GuardedRAMTransaction(Uuid id, std::uint64_t expectedGeneration, std::string expectedROMID,
        std::vector<RAMExpectation> expectations, std::vector<RAMReplacement> writes);

    const Uuid& id() const { return m_id; }
    std::uint64_t expectedGeneration() const { return m_expectedGeneration; }
    const std::string& expectedROMID() const { return m_expectedROMID; }
    const std::vector<RAMExpectation>& expectations() const { return m_expectations; }
    const std::vector<RAMReplacement>& writes() const { return m_writes; }

    bool operator==(const GuardedRAMTransaction&) const = default;

private:
    Uuid m_id;
    std::uint64_t m_expectedGeneration;
    std::string m_expectedROMID;
    std::vector<RAMExpectation> m_expectations;
    std::vector<RAMReplacement> m_writes;
};

} // namespace prylcore
