#pragma once

#include <string>

// Passwords as the service fake keeps them: PBKDF2-HMAC-SHA-256 with a random salt, written as
// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>", since the local service keeps them in a file.
namespace fakeservice::FakePassword {

std::string hash(const std::string& password);
// False for another password and for a stored text that is not a hash of this form.
bool matches(const std::string& stored, const std::string& password);

} // namespace fakeservice::FakePassword
