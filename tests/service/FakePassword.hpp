#pragma once

#include <string>

// Passwords as the service fake keeps them: PBKDF2-HMAC-SHA-256 with a random salt, written as
// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>", since the local service keeps them in a file.
namespace fakeservice::FakePassword {

// The work factor of hashes a service keeps in its file. A fake that holds its state in memory only takes
// `inMemoryIterations`: its hashes never leave the process, and the full factor cost every signed-up
// test account half a second of CPU under the sanitizers.
constexpr int storedIterations = 100'000;
constexpr int inMemoryIterations = 1'000;

std::string hash(const std::string& password, int iterations);
// False for another password and for a stored text that is not a hash of this form.
bool matches(const std::string& stored, const std::string& password);

} // namespace fakeservice::FakePassword
