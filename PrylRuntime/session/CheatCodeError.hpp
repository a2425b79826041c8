#pragma once

#include "VeskCore/VeskOperatorTools.h"

#include <cstdint>
#include <exception>

namespace prylruntime {

// Why a cheat program was refused or stopped.
class CheatCodeError : public std::exception {
public:
    enum class Case {
        invalidSyntax, // line
        incomplete, // line
        unsupportedOperation, // line
        invalidFormat,
        tooLarge,
        unsupportedROM,
        invalidOwner,
        allocationFailed,
        permitRevoked,
    };

    explicit CheatCodeError(Case errorCase, int line = 0) noexcept
        : m_case(errorCase)
        , m_line(line)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    // The 1-based line the native validator was on; 0 for the cases without a line.
    int line() const noexcept { return m_line; }
    const char* what() const noexcept override { return text(m_case); }
    bool operator==(const CheatCodeError& other) const noexcept
    {
        return m_case == other.m_case && m_line == other.m_line;
    }
    static const char* text(Case errorCase) noexcept;

    // Returns for the native result 0; throws the error of any other result, with the receipt's line.
    static void check(std::int32_t nativeResult, const VeskCheatReceipt& receipt = {});

private:
    Case m_case;
    int m_line;
};

} // namespace prylruntime
