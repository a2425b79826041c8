#pragma once

// The profile service layer's refusals, thrown from one place so every check raises the same values.
namespace prylservices {

[[noreturn]] void failInvalidResponse();
[[noreturn]] void failInvalidRequest();
[[noreturn]] void failCredentialRejected();

// Throw invalidResponse (or invalidRequest) unless the condition holds.
void requireValidResponse(bool condition);
void requireValidRequest(bool condition);

} // namespace prylservices
