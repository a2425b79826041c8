#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace pryltradestorage {

// Whose ordinary save journal it is: the service account, the service origin in normal form and the
// service path prefix.
struct OrdinarySaveOwner {
    std::string accountID;
    std::string origin;
    std::string pathPrefix;

    // Applies the journal scope's rules to the three fields and keeps the normalised origin and prefix;
    // invalidInput otherwise.
    static OrdinarySaveOwner make(
        std::string accountID, const std::string& origin, const std::string& pathPrefix);
    // The rules of `make`, and the origin and prefix already in normal form; invalidInput otherwise.
    void validate() const;
    // SHA-256 of the owner's canonical JSON, 64 lowercase hexadecimal digits.
    std::string storageKey() const;
    // "save-v1-" followed by the storage key.
    std::string directoryName() const;

    bool operator==(const OrdinarySaveOwner&) const = default;
};

// {"accountID", "origin", "pathPrefix"}; reading checks the member types only (JSON errors otherwise).
nlohmann::json toJson(const OrdinarySaveOwner& owner);
OrdinarySaveOwner ordinarySaveOwnerFromJson(const nlohmann::json& object);

} // namespace pryltradestorage
