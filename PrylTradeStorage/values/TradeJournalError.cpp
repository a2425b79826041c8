/*
 * Builds the journal error with its diagnostic text and separates faults of the code from refused
 * input. Both public ways to make an error end in the private constructor, which composes the text
 * once so that what() can be noexcept and return a pointer into the object.
 */
#include "PrylTradeStorage/values/TradeJournalError.hpp"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace pryltradestorage {

TradeJournalError::TradeJournalError(Case errorCase, std::string operation, std::int32_t code)
    : m_case(errorCase)
    , m_operation(std::move(operation))
    , m_code(code)
    , m_text(std::string("trade journal: ") + std::string(caseName(errorCase)))
{
    // Reads m_operation, because the parameter was moved from in the initialiser list. io("open
    // file", 2) gives "trade journal: io (open file: ...)", ending in the system's text for error
    // 2.
    if (m_case == Case::io)
        m_text += " (" + m_operation + ": " + std::strerror(m_code) + ")";
}

TradeJournalError::TradeJournalError(Case errorCase)
    : TradeJournalError(errorCase, {}, 0)
{
}

TradeJournalError TradeJournalError::io(std::string operation, std::int32_t code)
{
    return TradeJournalError(Case::io, std::move(operation), code);
}

std::string_view TradeJournalError::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::io:
        return "io";
    case Case::invalidInput:
        return "invalidInput";
    case Case::wrongScope:
        return "wrongScope";
    case Case::staleRevision:
        return "staleRevision";
    case Case::outstandingReservation:
        return "outstandingReservation";
    case Case::invalidTransition:
        return "invalidTransition";
    case Case::corruptJournal:
        return "corruptJournal";
    case Case::recoveryRequired:
        return "recoveryRequired";
    case Case::legacyRecoveryRequired:
        return "legacyRecoveryRequired";
    case Case::unsafePath:
        return "unsafePath";
    case Case::capacityExceeded:
        return "capacityExceeded";
    case Case::poisoned:
        return "poisoned";
    }
    return "unknown";
}

// Pointer casts yield null on a mismatch, where reference casts would throw. The optional and
// variant errors are named separately because they do not derive from std::logic_error.
bool isCodeFault(const std::exception& error) noexcept
{
    return dynamic_cast<const std::logic_error*>(&error)
        || dynamic_cast<const std::bad_optional_access*>(&error)
        || dynamic_cast<const std::bad_variant_access*>(&error);
}

} // namespace pryltradestorage
