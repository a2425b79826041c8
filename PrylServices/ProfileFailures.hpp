#pragma once

// The profile service layer's refusals, thrown from one place so every check raises the same values.
namespace prylservices {

[[noreturn]] void failInvalidResponse();
[[noreturn]] void failInvalidRequest();
[[noreturn]] void failCredentialRejected();

} // namespace prylservices
