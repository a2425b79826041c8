#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace prylruntime {

// Why a reserved (scripted) use of the running game was refused.
class InputReservationError : public std::exception {
public:
    enum class Case {
        staleBoundary, // carries the expected and the actual frame sequence
        alreadyReserved,
        notCurrent,
        cancelled,
        invalidGuards,
        invalidFrameBudget,
    };

    // For the cases without payload.
    explicit InputReservationError(Case errorCase);
    static InputReservationError staleBoundary(std::uint64_t expected, std::uint64_t actual);

    Case errorCase() const { return m_case; }
    std::uint64_t expected() const { return m_expected; }
    std::uint64_t actual() const { return m_actual; }
    const char* what() const noexcept override { return m_text.c_str(); }
    bool operator==(const InputReservationError& other) const
    {
        return m_case == other.m_case && m_expected == other.m_expected && m_actual == other.m_actual;
    }

    static std::string_view text(Case errorCase);

private:
    InputReservationError(Case errorCase, std::uint64_t expected, std::uint64_t actual);

    Case m_case;
    std::uint64_t m_expected = 0;
    std::uint64_t m_actual = 0;
    std::string m_text;
};

} // namespace prylruntime
