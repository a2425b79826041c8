#pragma once

#include <exception>

namespace prylruntime {

// Why a cheat program was refused or stopped.
class CheatCodeError : public std::exception {
public:
    enum class Case {
        invalidOwner,
        permitRevoked,
    };

    explicit CheatCodeError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }
    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return text(m_case); }
    bool operator==(const CheatCodeError& other) const noexcept { return m_case == other.m_case; }
    static const char* text(Case errorCase) noexcept;

private:
    Case m_case;
};

} // namespace prylruntime
