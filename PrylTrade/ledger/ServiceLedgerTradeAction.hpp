#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeMutation.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradePreparation.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pryltrade {

// What one ledger request asks of the service.
struct ServiceLedgerTradeAction {
    struct Prepare {
        ServiceSaveReceipt baseline;
        std::string peerPlayerID;
        std::string preparationID;
        std::optional<std::string> purpose;
        bool operator==(const Prepare&) const = default;
    };
    struct InspectPreparation {
        ServiceSaveScope scope;
        std::string preparationID;
        bool operator==(const InspectPreparation&) const = default;
    };
    struct Ready {
        ServiceLedgerTradePreparation preparation;
        ServiceSaveReceipt receipt;
        bool operator==(const Ready&) const = default;
    };
    struct CancelPreparation {
        ServiceSaveScope scope;
        std::string preparationID;
        bool operator==(const CancelPreparation&) const = default;
    };
    struct Quote {
        ServiceSaveReceipt baseline;
        std::string peerPlayerID;
        std::int64_t slot = 0;
        std::int64_t peerSlot = 0;
        std::optional<std::string> preparationID;
        bool operator==(const Quote&) const = default;
    };
    struct Mutate {
        ServiceLedgerTradeMutation mutation;
        bool operator==(const Mutate&) const = default;
    };
    // The outcome of a mutation sent earlier, asked for by its operation id.
    struct Operation {
        ServiceLedgerTradeMutation mutation;
        bool operator==(const Operation&) const = default;
    };
    struct Recover {
        ServiceSaveScope scope;
        std::string tradeID;
        bool operator==(const Recover&) const = default;
    };
    struct BeginRecovery {
        ServiceLedgerTradeDebt debt;
        ServiceLedgerTradeStage stage = ServiceLedgerTradeStage::committed;
        ServiceSaveReceipt receipt;
        bool operator==(const BeginRecovery&) const = default;
    };
    struct Work {
        bool operator==(const Work&) const = default;
    };
    // A poll of this player's current preparation.
    struct Preparation {
        bool operator==(const Preparation&) const = default;
    };
    using Case = std::variant<Prepare, InspectPreparation, Ready, CancelPreparation, Quote, Mutate, Operation,
        Recover, BeginRecovery, Work, Preparation>;

    Case value;

    // Whether the request carries the save-session header.
    bool requiresSession() const;
    // The save whose player the request must come from; none for the work and preparation polls.
    std::optional<ServiceSaveScope> scope() const;

    bool operator==(const ServiceLedgerTradeAction&) const = default;
};

// The service's proof that a mutation was aborted.
struct ServiceLedgerTradeAbort {
    ServiceSaveScope scope;
    std::string abortOperationID;
    std::string targetOperationID;
    std::string intentDigest;
    bool operator==(const ServiceLedgerTradeAbort&) const = default;
};

// The outcome of one mutation; which of request, debt and receipt is present depends on the kind.
struct ServiceLedgerTradeResult {
    ServiceLedgerTradeKind kind = ServiceLedgerTradeKind::reserve;
    std::string operationID;
    std::string reference;
    std::optional<ServiceLedgerTradeRequest> request;
    std::optional<ServiceLedgerTradeDebt> debt;
    std::optional<ServiceSaveReceipt> receipt;
    bool operator==(const ServiceLedgerTradeResult&) const = default;
};

// Ledger work pending for this player.
struct ServiceLedgerTradeWork {
    struct Request {
        ServiceLedgerTradeDirection direction = ServiceLedgerTradeDirection::incoming;
        ServiceLedgerTradeRequest request;
        bool operator==(const Request&) const = default;
    };
    struct Debt {
        ServiceLedgerTradeStage stage = ServiceLedgerTradeStage::committed;
        ServiceLedgerTradeDebt debt;
        // The accepted trade-delivery save, present exactly at stage delivered.
        std::optional<ServiceSaveReceipt> accepted;
        bool operator==(const Debt&) const = default;
    };
    std::variant<Request, Debt> value;
    bool operator==(const ServiceLedgerTradeWork&) const = default;
};

// One decoded reply of the ledger service.
struct ServiceLedgerTradeReply {
    struct Work {
        std::optional<ServiceLedgerTradeWork> work;
        bool operator==(const Work&) const = default;
    };
    struct Preparation {
        std::optional<ServiceLedgerTradePreparation> preparation;
        bool operator==(const Preparation&) const = default;
    };
    struct Recovery {
        ServiceLedgerTradeDebt debt;
        ServiceLedgerTradeStage stage = ServiceLedgerTradeStage::committed;
        ServiceSaveReceipt receipt;
        std::vector<std::uint8_t> image;
        bool operator==(const Recovery&) const = default;
    };
    struct RecoverySession {
        ServiceLedgerTradeDebt debt;
        ServiceLedgerTradeStage stage = ServiceLedgerTradeStage::committed;
        ServiceSaveReceipt receipt;
        std::string sessionID;
        bool operator==(const RecoverySession&) const = default;
    };
    using State = std::variant<Work, Preparation, ServiceLedgerTradeQuote, ServiceLedgerTradeResult,
        ServiceLedgerTradeAbort, Recovery, RecoverySession>;

    std::string accountID;
    std::string playerID;
    // The account's credential revision when the request started; never read from the body.
    std::uint64_t credentialRevision = 0;
    State state;

    bool operator==(const ServiceLedgerTradeReply&) const = default;
};

namespace ServiceLedgerTradeCodec {

// The canonical request body of `action` sent by `player`; every failure is invalidRequest.
std::vector<std::uint8_t> encode(const ServiceLedgerTradeAction& action, const std::string& player);
// The body of a preparation action.
std::vector<std::uint8_t> encodePreparation(
    const ServiceLedgerTradeAction& action, const std::string& player);

// The reply to `action`, checked against it; refusals are invalidResponse, the errors of the shared
// readers pass through.
ServiceLedgerTradeReply decode(std::span<const std::uint8_t> body, const ServiceLedgerTradeAction& action,
    const std::string& player, std::uint64_t revision);
std::optional<ServiceLedgerTradePreparation> decodePreparationReply(const nlohmann::json& root,
    const ServiceLedgerTradeAction& action, const std::string& account, const std::string& player);
// The "result" or "aborted" state of the reply to the mutation `sent` (of a mutate or operation action).
ServiceLedgerTradeReply::State decodeMutationReply(
    const nlohmann::json& root, const std::string& state, const ServiceLedgerTradeMutation& sent);

} // namespace ServiceLedgerTradeCodec

} // namespace pryltrade
