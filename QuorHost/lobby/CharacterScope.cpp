/*
 * Derives where a joined character's credential and data are kept, from the server, the account
 * and the character.
 */
#include "QuorHost/lobby/CharacterScope.hpp"

#include "Platform/Digest.hpp"

namespace quorhost {

std::string characterScopeDigest(const prylservices::ServiceProfile& server,
    const std::string& authorityAccount, const std::string& characterID)
{
    // Line feeds keep neighbouring fields apart: “a”, “bc” and “ab”, “c” hash differently.
    // Changing the order, separator or empty default changes the digest, and existing folders and
    // keychain items would no longer be found.
    return platform::sha256Hex(
        server.origin + "\n" + server.pathPrefix.value_or("") + "\n" + authorityAccount + "\n" + characterID);
}

std::string characterKeychainAccount(const std::string& digest)
{
    return "game-profile-" + digest;
}

bool sameServerScope(const prylservices::ServiceProfile& left, const prylservices::ServiceProfile& right)
{
    return left.origin == right.origin && left.pathPrefix.value_or("") == right.pathPrefix.value_or("");
}

std::filesystem::path characterSupportDirectory(const std::filesystem::path& applicationSupport,
    const std::optional<prylservices::ServiceProfile>& legacy, const prylservices::ServiceProfile& server,
    const std::string& characterID, const std::string& digest)
{
    if (legacy && legacy->playerID == characterID && sameServerScope(*legacy, server))
        return applicationSupport;
    return applicationSupport / "Tellurim" / "GameProfiles" / digest;
}

} // namespace quorhost
