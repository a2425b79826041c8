/*
 * Maps each error case to a fixed text for the player.
 */
#include "PrylServices/ServiceAccountError.hpp"

namespace prylservices {

const char* ServiceAccountError::message(Case errorCase)
{
    switch (errorCase) {
    case Case::invalidProfile:
        return "The service profile is not valid; sign in again to get a fresh one.";
    case Case::invalidCredential:
        return "The service credential is malformed; sign in again.";
    case Case::busy:
        return "The account is busy; try again when the current operation has finished.";
    case Case::storageUnavailable:
        return "The credential could not be stored; check that the keychain is available.";
    }
    // The switch has no default, so compilers can warn about an unhandled enumerator; this line
    // serves values outside the enumeration.
    return "The account failed.";
}

} // namespace prylservices
