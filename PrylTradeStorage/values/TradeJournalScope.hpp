#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace pryltradestorage {

// The identity of one trade's journal: account, service (origin and path prefix), player, cartridge,
// campaign and lineage. Built only through `make`, which checks every field and puts the origin into
// its canonical form; a scope read from JSON is trusted only after `validate()`.
struct TradeJournalScope {
    std::string accountID;
    std::string origin;
    std::string pathPrefix;
    std::string playerID;
    std::string romSHA1;
    std::string campaignID;
    std::string lineage;

    // Throws TradeJournalError::invalidInput at the first field that breaks the scope rules.
    static TradeJournalScope make(std::string accountID, const std::string& origin, std::string pathPrefix,
        std::string playerID, std::string romSHA1, std::string campaignID, std::string lineage);

    // Runs `make` on the scope's own fields and requires the same scope back (invalidInput otherwise).
    void validate() const;
    // SHA-256 of the canonical JSON, 64 lowercase hexadecimal digits.
    std::string storageKey() const;
    // "v3-" followed by the storage key.
    std::string directoryName() const;

    bool operator==(const TradeJournalScope&) const = default;
};

// The JSON object of seven texts; reading checks only the member types (JSON errors otherwise).
nlohmann::json toJson(const TradeJournalScope& scope);
TradeJournalScope scopeFromJson(JournalObjectReader object);

} // namespace pryltradestorage
