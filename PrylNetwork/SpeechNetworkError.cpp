/*
 * Gives each error case a fixed message, which what() looks up from the stored kind.
 */
#include "PrylNetwork/SpeechNetworkError.hpp"

namespace prylnetwork {

const char* SpeechNetworkError::text(Case kind)
{
    switch (kind) {
    case Case::invalidConfiguration:
        return "The service address or its security settings are invalid; check the server's origin, "
               "path prefix and key pins.";
    case Case::malformedCertificate:
        return "The server's certificate could not be read; the server cannot be trusted.";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "Unknown network configuration error.";
}

const char* SpeechNetworkError::what() const noexcept
{
    return text(kind_);
}

} // namespace prylnetwork
