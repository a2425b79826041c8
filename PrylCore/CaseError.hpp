#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace prylcore {

// An error that is one case of a fixed list and carries nothing else. `Cases` names the list
// (`enum class Case`) and gives each case its fixed text (`static const char* text(Case) noexcept`);
// each list makes its own error type, so callers catch exactly the errors of one value type.
template <typename Cases> class CaseError : public std::exception {
public:
    using Case = typename Cases::Case;

    explicit CaseError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    const char* what() const noexcept override { return Cases::text(m_case); }
    bool operator==(const CaseError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

} // namespace prylcore

template <typename Cases> struct std::hash<prylcore::CaseError<Cases>> {
    std::size_t operator()(const prylcore::CaseError<Cases>& error) const noexcept
    {
        return std::hash<typename Cases::Case> {}(error.errorCase());
    }
};
