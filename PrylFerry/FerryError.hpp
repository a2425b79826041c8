#pragma once

#include <exception>

namespace prylferry {

// The one error of the ferry protocol and its journal. It carries no user-facing text: screens that
// report a ferry failure choose their own words.
class FerryError : public std::exception {
public:
    enum class Case {
        invalidRequest,
        invalidResponse,
        destinationFileRequired,
        scopeChanged,
        conflict,
        corruptJournal,
        unsafePath,
        io,
    };

    explicit FerryError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    // A diagnostic naming the case.
    const char* what() const noexcept override;
    bool operator==(const FerryError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// Throws `failure` unless `condition` holds.
inline void require(bool condition, FerryError::Case failure)
{
    if (!condition)
        throw FerryError(failure);
}

} // namespace prylferry
