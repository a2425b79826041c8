#pragma once

#include "PrylServices/ServiceProfile.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace quorhost {

// The lowercase hexadecimal SHA-256 of the server origin, its path prefix (empty when none), the
// authority account and the character id, joined by line feeds. It names a joined character's keychain
// item and data folder, so the same account and character on another server never share either.
std::string characterScopeDigest(const prylservices::ServiceProfile& server,
    const std::string& authorityAccount, const std::string& characterID);

// "game-profile-" followed by the digest.
std::string characterKeychainAccount(const std::string& digest);

// The character's data folder: the support folder itself for the character the legacy device credential
// belongs to on the same origin and path prefix (it keeps the data it had before characters existed),
// otherwise "Tellurim/GameProfiles/" followed by the digest.
std::filesystem::path characterSupportDirectory(const std::filesystem::path& applicationSupport,
    const std::optional<prylservices::ServiceProfile>& legacy, const prylservices::ServiceProfile& server,
    const std::string& characterID, const std::string& digest);

// Whether two server profiles name the same origin and path prefix (an absent prefix counts as empty).
bool sameServerScope(const prylservices::ServiceProfile& left, const prylservices::ServiceProfile& right);

} // namespace quorhost
