#pragma once

#include "PrylTrade/ledger/ServiceSaveTypes.hpp"
#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pryltradestorage {

// Why a save revision was made; the same five texts as the service's save purposes.
enum class TradeServerSavePurpose {
    enrollment,
    onlineCheckpoint,
    tradeDelivery,
    ferryArrival,
    socialDelivery
};

std::string_view rawValue(TradeServerSavePurpose purpose);
// Nothing for a text that is none of the five.
std::optional<TradeServerSavePurpose> tradeServerSavePurpose(std::string_view rawValue);

// The journal's form of the service's acknowledgement of one save revision, bound to a journal scope.
struct TradeServerSaveReceipt {
    TradeJournalScope scope;
    std::string rawImageDigest;
    std::int64_t previousRevision = 0;
    std::int64_t acceptedRevision = 0;
    std::optional<std::string> baseDigest;
    std::uint32_t saveCounter = 0;
    TradeServerSavePurpose purpose = TradeServerSavePurpose::enrollment;
    std::string transactionID;
    std::optional<std::string> tradeID;

    // Stores the fields and runs `validate()`.
    static TradeServerSaveReceipt make(TradeJournalScope scope, std::string rawImageDigest,
        std::int64_t previousRevision, std::int64_t acceptedRevision, std::optional<std::string> baseDigest,
        std::uint32_t saveCounter, TradeServerSavePurpose purpose, std::string transactionID,
        std::optional<std::string> tradeID);
    // The journal's form of a service receipt for `scope`: wrongScope when the service receipt names another
    // account, player, cartridge, campaign or lineage; then the error of `validate()`.
    static TradeServerSaveReceipt make(
        TradeJournalScope scope, const pryltrade::ServiceSaveReceipt& serviceReceipt);

    // Every failure is invalidInput: the scope, the digests and ids, and the revision chain that the
    // purpose requires (an enrollment starts at 1 from 0; any other revision follows its base by one).
    void validate() const;

    bool operator==(const TradeServerSaveReceipt&) const = default;
};

nlohmann::json toJson(const TradeServerSaveReceipt& receipt);
// Runs no check but the JSON reader's: required keys, member types, a known purpose text.
TradeServerSaveReceipt receiptFromJson(JournalObjectReader object);

} // namespace pryltradestorage
