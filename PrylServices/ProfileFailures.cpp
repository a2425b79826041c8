/*
 * Raises the ServiceProfileError values for failed checks; the two require functions return only
 * when their condition is true, so code after a call can rely on it.
 */
#include "PrylServices/ProfileFailures.hpp"

#include "PrylNetwork/ServiceProfileError.hpp"

namespace prylservices {

using prylnetwork::ServiceProfileError;

void failInvalidResponse()
{
    throw ServiceProfileError(ServiceProfileError::Case::invalidResponse);
}
void failInvalidRequest()
{
    throw ServiceProfileError(ServiceProfileError::Case::invalidRequest);
}
void failCredentialRejected()
{
    throw ServiceProfileError(ServiceProfileError::Case::credentialRejected);
}

void requireValidResponse(bool condition)
{
    if (!condition)
        failInvalidResponse();
}
void requireValidRequest(bool condition)
{
    if (!condition)
        failInvalidRequest();
}

} // namespace prylservices
