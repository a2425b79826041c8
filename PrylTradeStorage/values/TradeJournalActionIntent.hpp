#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeMutation.hpp"
#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalDebt.hpp"
#include "PrylTradeStorage/values/TradeJournalScope.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pryltradestorage {

// The six kinds of ledger mutation, with the same texts as the ledger's kinds.
struct TradeJournalSnapshot;

enum class TradeJournalAction { reserve, accept, cancel, deliver, collect, abort };

std::string_view rawValue(TradeJournalAction action);
std::optional<TradeJournalAction> tradeJournalAction(std::string_view rawValue);

// A ledger mutation as the journal records it before it is sent: its restorable stored form and the
// digest of the request body it sends.
struct TradeJournalActionIntent {
    static constexpr std::int64_t maximumRequestBytes = 180224;
    static constexpr std::int64_t maximumPersistenceBytes = 196608;

    TradeJournalScope scope;
    TradeJournalAction action = TradeJournalAction::reserve;
    std::string operationID;
    std::vector<std::uint8_t> persistenceData;
    std::string requestDigest;

    // The intent of `mutation`; the codec's errors pass through, and the result has passed `fields()`.
    static TradeJournalActionIntent make(
        TradeJournalScope scope, const pryltrade::ServiceLedgerTradeMutation& mutation);

    // The stored mutation and its request body as a checked object.
    struct Checked {
        pryltrade::ServiceLedgerTradeMutation mutation;
        nlohmann::json fields;
    };
    // Rebuilds the mutation, proves every field agrees with it, and returns it with its request body.
    // invalidInput for a broken rule; the scope's, the codec's and the JSON reader's errors pass through.
    Checked checked() const;
    // The request body of `checked()`.
    nlohmann::json fields() const;
    // The request body of the stored mutation, unchecked.
    std::vector<std::uint8_t> canonicalRequest() const;
    // The mutation of `checked()`.
    pryltrade::ServiceLedgerTradeMutation recoveredMutation() const;
    // Whether the committed `debt` is the trade the reserve or accept `mutation` asked for; false for other
    // kinds.
    static bool matchesObservedDebt(
        const pryltrade::ServiceLedgerTradeMutation& mutation, const TradeJournalDebt& debt);
    // Whether this mutation, whose `checked()` the caller has as `proven`, may be journaled for the
    // reservation `snapshot` now: wrongScope for another journal (or an operation id that is the baseline
    // save's transaction), then invalidTransition for a mutation the phase does not allow or that disagrees
    // with a journaled fact.
    void validate(const TradeJournalSnapshot& snapshot, const Checked& proven) const;

    bool operator==(const TradeJournalActionIntent&) const = default;
};

// An intent and what its `checked()` made of it; only a passed check makes one. A replay proves each
// journaled intent once and shares the proof with every later record and caller that reads the mutation.
struct TradeJournalProvenIntent {
    // The errors of `intent.checked()` pass through.
    explicit TradeJournalProvenIntent(TradeJournalActionIntent proven);

    const TradeJournalActionIntent intent;
    const TradeJournalActionIntent::Checked checked;
};

// Five members, `persistenceData` as Base64; reading checks member types only (JSON errors otherwise).
nlohmann::json toJson(const TradeJournalActionIntent& intent);
TradeJournalActionIntent actionIntentFromJson(JournalObjectReader object);

} // namespace pryltradestorage
