#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"
#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pryltradestorage {

// A party as the journal stores it: the six 100-byte party records and the party count. Its sizes are
// checked where it becomes a party image again.
struct TradeJournalParty {
    std::vector<std::uint8_t> bytes;
    std::uint8_t countByte = 0;

    static TradeJournalParty of(const pryltrade::TradePartyImage& image);
    // The party image; TradeDeliveryError (invalidPartySize, invalidPartyCount) passes through.
    pryltrade::TradePartyImage image() const;

    bool operator==(const TradeJournalParty&) const = default;
};

// The save a reservation starts from: the whole battery save image with its digests and save counter, its
// party, the record the player offers, and the service's receipt for the same image.
struct TradeJournalBaseline {
    static constexpr std::size_t saveImageBytes = 131072;

    std::vector<std::uint8_t> saveBytes;
    std::string rawImageDigest;
    std::string storageDigest;
    std::uint32_t saveCounter = 0;
    TradeJournalParty party;
    std::vector<std::uint8_t> offered;
    TradeServerSaveReceipt serverSave;

    // The baseline of a new trade request; its server save may not be a trade delivery.
    static TradeJournalBaseline make(std::vector<std::uint8_t> saveBytes, std::string storageDigest,
        std::uint32_t saveCounter, const pryltrade::TradePartyImage& party,
        const pryltrade::PartyMon& offered, TradeServerSaveReceipt serverSave);
    // The baseline of a reservation after a finished trade: the counter is the receipt's, and the receipt
    // may be the trade delivery that the collected trade left as the service's head.
    static TradeJournalBaseline makeCollected(std::vector<std::uint8_t> collectedSaveBytes,
        std::string storageDigest, const pryltrade::TradePartyImage& party,
        const pryltrade::PartyMon& offered, TradeServerSaveReceipt serverSave);

    // The party's own error, the receipt's invalidInput, then invalidInput for an image, digest, counter
    // or offered record that does not fit.
    void validate(bool allowCollectedHead) const;
    // The same saved state: everything but the offered record.
    bool hasSameSavedState(const TradeJournalBaseline& other) const;

    bool operator==(const TradeJournalBaseline&) const = default;
};

// The JSON forms; reading checks only the member types and requires every key (JSON errors otherwise).
nlohmann::json toJson(const TradeJournalParty& party);
TradeJournalParty partyFromJson(JournalObjectReader object);
nlohmann::json toJson(const TradeJournalBaseline& baseline);
TradeJournalBaseline baselineFromJson(JournalObjectReader object);

} // namespace pryltradestorage
