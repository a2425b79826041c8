/*
 * Carries one exchange with the save service as two variants: the request with everything it
 * sends, and the decoded reply. A request keeps the receipt, scope or intent it rests on, because
 * the decoder later compares the answer with it field by field. The action must therefore be kept
 * until its reply has been decoded. Strings and images are held by value.
 */
#pragma once

#include "PrylTrade/ledger/ServiceSaveAbortedProof.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pryltrade {

// The purpose an upload declares: an online checkpoint, or the save that delivers a trade.
struct ServiceSaveUploadPurpose {
    // Empty for an online checkpoint. The reply decoder picks the expected receipt purpose from
    // this member alone, and the receipt's own trade id must equal it.
    std::optional<std::string> tradeID;

    static ServiceSaveUploadPurpose onlineCheckpoint() { return {}; }
    static ServiceSaveUploadPurpose tradeDelivery(std::string tradeID) { return { std::move(tradeID) }; }
    bool operator==(const ServiceSaveUploadPurpose&) const = default;
};

// One request to the save service.
struct ServiceSaveAction {
    struct CampaignStatus {
        std::string romSHA1;
        bool operator==(const CampaignStatus&) const = default;
    };
    struct Enroll {
        std::string romSHA1;
        std::string operationID;
        std::vector<std::uint8_t> image;
        bool operator==(const Enroll&) const = default;
    };
    struct ReplaceCampaign {
        // The campaign being replaced: the reply must keep its account but name another campaign
        // and lineage.
        ServiceSaveReceipt base;
        std::string operationID;
        std::vector<std::uint8_t> image;
        bool operator==(const ReplaceCampaign&) const = default;
    };
    struct Download {
        std::string romSHA1;
        bool operator==(const Download&) const = default;
    };
    struct Begin {
        // The reply's receipt must equal this one in full, or the session is refused.
        ServiceSaveReceipt head;
        bool operator==(const Begin&) const = default;
    };
    struct End {
        std::string romSHA1;
        std::string sessionID;
        bool operator==(const End&) const = default;
    };
    struct Upload {
        ServiceSaveReceipt base;
        std::string sessionID;
        std::string operationID;
        ServiceSaveUploadPurpose purpose;
        std::vector<std::uint8_t> image;
        bool operator==(const Upload&) const = default;
    };
    struct Receipt {
        ServiceSaveScope scope;
        std::string operationID;
        bool operator==(const Receipt&) const = default;
    };
    // What became of an upload whose outcome is unknown.
    struct Operation {
        // The whole intent, since a receipt in the answer is checked against its base, image
        // digest and save counter.
        ServiceSaveIntent intent;
        bool operator==(const Operation&) const = default;
    };
    struct Abort {
        ServiceSaveAbortIntent abort;
        bool operator==(const Abort&) const = default;
    };

    // A new alternative needs a way to its hash in romSHA1() and a branch in the reply decoder,
    // whose fallbacks throw for types they do not know.
    std::variant<CampaignStatus, Enroll, ReplaceCampaign, Download, Begin, End, Upload, Receipt, Operation,
        Abort>
        value;

    // The cartridge the action is about.
    const std::string& romSHA1() const;
    bool operator==(const ServiceSaveAction&) const = default;
};

// A decoded reply of the save service, for the player and credential revision it was asked under.
struct ServiceSaveReply {
    struct CampaignStatus {
        std::string romSHA1;
        bool enrolled = false;
        // Absent only when the decoder read `enrolled` as false; an account can also be named
        // without an enrolment.
        std::optional<std::string> accountID;
        bool operator==(const CampaignStatus&) const = default;
    };
    struct Enrolled {
        ServiceSaveReceipt receipt;
        bool operator==(const Enrolled&) const = default;
    };
    struct Replaced {
        ServiceSaveReceipt receipt;
        bool operator==(const Replaced&) const = default;
    };
    struct Snapshot {
        ServiceSaveReceipt receipt;
        // Its SHA-256 matched the receipt's digest when the decoder made this state.
        std::vector<std::uint8_t> image;
        bool operator==(const Snapshot&) const = default;
    };
    struct Session {
        ServiceSaveReceipt receipt;
        std::string sessionID;
        bool operator==(const Session&) const = default;
    };
    struct Accepted {
        ServiceSaveReceipt receipt;
        std::string sessionID;
        bool operator==(const Accepted&) const = default;
    };
    struct Ended {
        std::string romSHA1;
        std::string sessionID;
        bool operator==(const Ended&) const = default;
    };
    struct Receipt {
        ServiceSaveReceipt receipt;
        bool operator==(const Receipt&) const = default;
    };
    struct Aborted {
        ServiceSaveAbortedProof proof;
        bool operator==(const Aborted&) const = default;
    };
    using State = std::variant<CampaignStatus, Enrolled, Replaced, Snapshot, Session, Accepted, Ended,
        Receipt, Aborted>;

    // This and the revision are copied from the decoder's arguments, so a caller can compare them
    // with the current sign-in.
    std::string playerID;
    std::uint64_t credentialRevision = 0;
    State state;

    bool operator==(const ServiceSaveReply&) const = default;
};

} // namespace pryltrade
