#pragma once

#include <string>

namespace prylservices {

// A new random UUID as 32 lowercase hexadecimal digits, without hyphens: the nonce of a request, or the
// operation id under which a change is made once.
std::string freshIdentifier();

} // namespace prylservices
