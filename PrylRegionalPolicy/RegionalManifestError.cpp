/*
 * Turns the error's case into a fixed string literal, so what() allocates nothing, cannot throw
 * and returns a pointer that outlives the exception.
 */
#include "PrylRegionalPolicy/RegionalManifestError.hpp"

namespace prylregionalpolicy {

const char* RegionalManifestError::what() const noexcept
{
    switch (m_case) {
    case Case::invalidManifest:
        return "regional: invalidManifest";
    case Case::scopeChanged:
        return "regional: scopeChanged";
    case Case::inventoryChanged:
        return "regional: inventoryChanged";
    case Case::ambiguousIdentity:
        return "regional: ambiguousIdentity";
    case Case::refreshRequired:
        return "regional: refreshRequired";
    case Case::revisionExhausted:
        return "regional: revisionExhausted";
    }
    // Reached only if m_case holds a value that is none of the enumerators.
    return "regional: unknown";
}

} // namespace prylregionalpolicy
