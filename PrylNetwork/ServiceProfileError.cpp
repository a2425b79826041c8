/*
 * Pairs an error kind with at most one payload, held in a variant. The readers ask the variant
 * which type it holds instead of testing the kind, and fall back to a zero or empty value, so a
 * caller may use them without checking kind() first.
 */
#include "PrylNetwork/ServiceProfileError.hpp"

#include <stdexcept>

namespace prylnetwork {

ServiceProfileError::ServiceProfileError(Case kind, Payload payload)
    : kind_(kind)
    , payload_(std::move(payload))
{
}

ServiceProfileError::ServiceProfileError(Case kind)
    : kind_(kind)
{
    // Without this check an httpStatus error built from its kind alone would report status 0. A
    // new case that carries a payload belongs in this condition too.
    if (kind == Case::httpStatus || kind == Case::server || kind == Case::network || kind == Case::moved)
        throw std::invalid_argument("This service error needs its payload; use its named constructor.");
}

int ServiceProfileError::status() const
{
    // httpStatus and network both store an int, so only kind() tells which of the two the number
    // is.
    auto* value = std::get_if<int>(&payload_);
    return value ? *value : 0;
}

std::string ServiceProfileError::code() const
{
    auto* value = std::get_if<std::string>(&payload_);
    return value ? *value : std::string();
}

ServiceProfileMove ServiceProfileError::move() const
{
    auto* value = std::get_if<ServiceProfileMove>(&payload_);
    return value ? *value : ServiceProfileMove {};
}

const char* ServiceProfileError::text(Case kind)
{
    // With no default label, a compiler that warns about unhandled enumerators can point out a new
    // case that has no text.
    switch (kind) {
    case Case::httpStatus:
        return "The service answered with an unexpected HTTP status.";
    case Case::server:
        return "The service refused the request.";
    case Case::network:
        return "The request failed in transport; check the connection and try again.";
    case Case::moved:
        return "The character now lives in another region.";
    case Case::unavailable:
        return "The service client is switched off or closed.";
    case Case::busy:
        return "Another request to the service is still in flight; wait for it to finish.";
    case Case::cancelled:
        return "The request was cancelled.";
    case Case::sessionChanged:
        return "The login session changed while the request was in flight; try again.";
    case Case::timedOut:
        return "The service did not answer in time; try again.";
    case Case::invalidRequest:
        return "The request failed its checks and was not sent.";
    case Case::invalidResponse:
        return "The service's reply was malformed or did not match the request.";
    case Case::responseTooLarge:
        return "The service's reply was larger than accepted.";
    case Case::credentialRejected:
        return "The credential was refused; sign in again.";
    }
    return "Unknown service error.";
}

// The text is a string literal, so nothing is allocated here and the pointer stays valid after the
// error object is gone.
const char* ServiceProfileError::what() const noexcept
{
    return text(kind_);
}

} // namespace prylnetwork
