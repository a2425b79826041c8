#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace pryltradestorage {

// The one error of the journals, their value types and their disk layers. It carries no user-facing
// text: screens that report a journal failure map the case to their own sentences.
class TradeJournalError : public std::exception {
public:
    enum class Case {
        io,
        invalidInput,
        wrongScope,
        staleRevision,
        outstandingReservation,
        invalidTransition,
        corruptJournal,
        recoveryRequired,
        legacyRecoveryRequired,
        unsafePath,
        capacityExceeded,
        poisoned,
    };

    // A failed file-system call: a few lower-case words naming the step, and the system error number.
    static TradeJournalError io(std::string operation, std::int32_t code);
    explicit TradeJournalError(Case errorCase);

    Case errorCase() const noexcept { return m_case; }
    // Empty and 0 except for io.
    const std::string& operation() const noexcept { return m_operation; }
    std::int32_t code() const noexcept { return m_code; }

    // A diagnostic naming the case (and for io the step and error number).
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const TradeJournalError& other) const noexcept
    {
        return m_case == other.m_case && m_operation == other.m_operation && m_code == other.m_code;
    }

    static std::string_view caseName(Case errorCase);

private:
    TradeJournalError(Case errorCase, std::string operation, std::int32_t code);
    Case m_case;
    std::string m_operation;
    std::int32_t m_code = 0;
    std::string m_text;
};

// Whether `error` reports a fault of the code rather than a refusal of what it read: a logic error of the
// standard library (an index out of range and the like), an empty optional or another variant alternative
// read. The readers that refuse every unfitting record as corruptJournal let these pass on.
bool isCodeFault(const std::exception& error) noexcept;

} // namespace pryltradestorage
