/*
 * Gives each error case a fixed diagnostic string, so what() neither allocates nor throws.
 */
#include "PrylFerry/FerryError.hpp"

namespace prylferry {

const char* FerryError::what() const noexcept
{
    // Without a default label, compilers that warn about unhandled enumerators can point out a new
    // case; the final return covers values outside the enumeration.
    switch (m_case) {
    case Case::invalidRequest:
        return "ferry: invalidRequest";
    case Case::invalidResponse:
        return "ferry: invalidResponse";
    case Case::destinationFileRequired:
        return "ferry: destinationFileRequired";
    case Case::scopeChanged:
        return "ferry: scopeChanged";
    case Case::conflict:
        return "ferry: conflict";
    case Case::corruptJournal:
        return "ferry: corruptJournal";
    case Case::unsafePath:
        return "ferry: unsafePath";
    case Case::io:
        return "ferry: io";
    }
    return "ferry: unknown";
}

} // namespace prylferry
