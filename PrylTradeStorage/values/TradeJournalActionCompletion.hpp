#pragma once

#include "PrylTradeStorage/values/JournalObjectReader.hpp"
#include "PrylTradeStorage/values/TradeJournalActionIntent.hpp"
#include "PrylTradeStorage/values/TradeServerSaveReceipt.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace pryltradestorage {

// What the service answered to one mutation; one case per action, in the actions' order.
struct TradeJournalActionOutcome {
    struct Reserved {
        std::string requestID;
        bool operator==(const Reserved&) const = default;
    };
    struct Accepted {
        std::string requestID;
        std::string tradeID;
        bool operator==(const Accepted&) const = default;
    };
    struct Cancelled {
        std::string requestID;
        bool operator==(const Cancelled&) const = default;
    };
    struct Delivered {
        TradeServerSaveReceipt receipt;
        bool operator==(const Delivered&) const = default;
    };
    struct Collected {
        std::string tradeID;
        std::string receiptOperationID;
        bool operator==(const Collected&) const = default;
    };
    struct Aborted {
        std::string targetOperationID;
        std::string intentDigest;
        bool operator==(const Aborted&) const = default;
    };

    std::variant<Reserved, Accepted, Cancelled, Delivered, Collected, Aborted> value;

    bool operator==(const TradeJournalActionOutcome&) const = default;
};

struct TradeJournalActionRecord;

// The journaled answer to one intent: the intent's identity and the service's outcome.
struct TradeJournalActionCompletion {
    TradeJournalScope scope;
    TradeJournalAction action = TradeJournalAction::reserve;
    std::string operationID;
    std::string requestDigest;
    TradeJournalActionOutcome outcome;

    // The completion of `intent`, checked against it.
    static TradeJournalActionCompletion make(
        const TradeJournalActionIntent& intent, TradeJournalActionOutcome outcome);
    // The same for an intent proven already.
    static TradeJournalActionCompletion make(
        const TradeJournalProvenIntent& proven, TradeJournalActionOutcome outcome);

    // invalidInput unless this answers `intent`: same identity, the paired outcome case, and a payload that
    // agrees with the intent's request; the intent's and a delivered receipt's own errors pass through.
    // Returns the intent's `checked()`, which it proves on the way.
    TradeJournalActionIntent::Checked validate(const TradeJournalActionIntent& intent) const;
    // The same check of the answer to `record`'s intent, in the same order; returns the intent's proof.
    std::shared_ptr<const TradeJournalProvenIntent> validate(const TradeJournalActionRecord& record) const;

    bool operator==(const TradeJournalActionCompletion&) const = default;
};

// A journaled mutation and its answer, none while the answer is not journaled.
struct TradeJournalActionRecord {
    TradeJournalActionIntent intent;
    std::optional<TradeJournalActionCompletion> completion;
    // The proof the replay made of `intent` when it journaled it; none in a record made otherwise.
    std::shared_ptr<const TradeJournalProvenIntent> proof {};

    // The intent journaled after `snapshot` with its proof: wrongScope for another journal (or an operation
    // id that is the baseline save's transaction), then the errors of `checked()`, then those of
    // `TradeJournalActionIntent::validate`.
    static TradeJournalActionRecord prepared(
        const TradeJournalActionIntent& intent, const TradeJournalSnapshot& snapshot);
    // `proof` while it is of this very intent, else a fresh one; the errors of `checked()` pass through.
    std::shared_ptr<const TradeJournalProvenIntent> proven() const;
    // The intent's `recoveredMutation()`, and whether it asked for `debt` (`matchesObservedDebt`), read
    // from `proven()`.
    pryltrade::ServiceLedgerTradeMutation recoveredMutation() const;
    bool matchesObservedDebt(const TradeJournalDebt& debt) const;

    // The proof is what the intent already says.
    bool operator==(const TradeJournalActionRecord& other) const
    {
        return intent == other.intent && completion == other.completion;
    }
};

// One case key ("reserved", …) over the payload; "delivered" holds the receipt under "_0". Reading fails
// with "Invalid number of keys found, expected one." unless exactly one case key is present.
nlohmann::json toJson(const TradeJournalActionOutcome& outcome);
TradeJournalActionOutcome outcomeFromJson(JournalObjectReader object);
nlohmann::json toJson(const TradeJournalActionCompletion& completion);
TradeJournalActionCompletion completionFromJson(JournalObjectReader object);

} // namespace pryltradestorage
