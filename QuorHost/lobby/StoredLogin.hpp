#pragma once

#include "PrylServices/ServiceLoginSession.hpp"
#include "PrylServices/ServiceProfile.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorhost {

// The sign-in kept between launches in the keychain item "account-login-v1": the server and the login
// session, as one JSON object with the keys "server" and "login". Never printed.
struct StoredLogin {
    static constexpr const char* keychainAccount = "account-login-v1";
    static constexpr std::size_t maximumBytes = 32768;

    prylservices::ServiceProfile server;
    prylservices::ServiceLoginSession login;

    std::vector<std::uint8_t> encoded() const;
    // The record when the bytes are at most 32,768, decode, and the server passes its checks; the
    // session is not judged here.
    static std::optional<StoredLogin> decode(std::span<const std::uint8_t> bytes);
};

} // namespace quorhost
