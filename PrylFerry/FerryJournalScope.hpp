#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace prylferry {

// The identity of one character's ferry journal: the service (origin and path prefix), the account and
// the character. Built only through `make`, which checks the four texts and keeps them unchanged.
struct FerryJournalScope {
    std::string origin;
    std::string pathPrefix;
    std::string account;
    std::string profile;

    // Throws FerryError::invalidRequest unless the origin is an "https" URL with a host, no user,
    // password, query or fragment and no path but "/"; the path prefix is empty or begins with "/" and
    // holds none of "..", "?" and "#"; and the account and the profile are ferry identifiers.
    static FerryJournalScope make(
        std::string origin, std::string pathPrefix, std::string account, std::string profile);

    bool operator==(const FerryJournalScope&) const = default;
};

// The JSON object whose keys are the field names.
void to_json(nlohmann::json& json, const FerryJournalScope& scope);

} // namespace prylferry
