#pragma once

#include <exception>

namespace prylregionalpolicy {

// The one error of the regional value types and of the policy controller. It carries no text: a refused
// manifest or inventory is unusable as a whole, and screens choose their own words for it.
class RegionalManifestError : public std::exception {
public:
    enum class Case {
        invalidManifest,
        scopeChanged,
        inventoryChanged,
        ambiguousIdentity,
        refreshRequired,
        revisionExhausted,
    };

    explicit RegionalManifestError(Case errorCase) noexcept
        : m_case(errorCase)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    // A diagnostic naming the case.
    const char* what() const noexcept override;
    bool operator==(const RegionalManifestError& other) const noexcept { return m_case == other.m_case; }

private:
    Case m_case;
};

// The decoders' two cases: a reply out of form, and a reply about something other than what was asked.
inline constexpr auto invalidManifest = RegionalManifestError::Case::invalidManifest;
inline constexpr auto scopeChanged = RegionalManifestError::Case::scopeChanged;

// Throws `failure` unless `condition` holds.
inline void require(bool condition, RegionalManifestError::Case failure)
{
    if (!condition)
        throw RegionalManifestError(failure);
}

} // namespace prylregionalpolicy
