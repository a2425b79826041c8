#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalBaseline.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace pryltradestorage {

// The proof that the game saved the delivered party: the saved image's digests and counter, the party as
// saved, the cartridge that saved, the frame at which the save completed, and the ids of the memory
// transaction that wrote the party and of the save's commit on the device (UUIDs, upper-case text).
struct TradeDeliveredSaveReceipt {
    std::string rawImageDigest;
    std::string storageDigest;
    std::uint32_t saveCounter = 0;
    TradeJournalParty party;
    std::string cartridgeToken;
    std::uint64_t nativeGeneration = 0;
    std::uint64_t completionFrame = 0;
    std::string ramTransactionID;
    std::string diskCommitID;

    // Stores the fields and runs `validate()`.
    static TradeDeliveredSaveReceipt make(std::string rawImageDigest, std::string storageDigest,
        std::uint32_t saveCounter, const pryltrade::TradePartyImage& party, std::string cartridgeToken,
        std::uint64_t nativeGeneration, std::uint64_t completionFrame, std::string ramTransactionID,
        std::string diskCommitID);

    // The party's own error, then invalidInput for a malformed digest or a generation or completion frame
    // of 0. How the receipt fits the reservation is checked when it is recorded.
    void validate() const;

    bool operator==(const TradeDeliveredSaveReceipt&) const = default;
};

// Reading checks member types, UUID texts and every key (JSON errors otherwise).
nlohmann::json toJson(const TradeDeliveredSaveReceipt& receipt);
TradeDeliveredSaveReceipt deliveredSaveReceiptFromJson(JournalObjectReader object);

} // namespace pryltradestorage
