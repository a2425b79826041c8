#pragma once

#include "PrylTrade/ledger/ServiceLedgerTradeRecords.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace pryltrade {

// A change asked of the trade ledger, journaled before it is sent and resent under the same operation id.
class ServiceLedgerTradeMutation {
public:
    struct Reserve {
        ServiceLedgerTradeQuote quote;
        std::string operationID;
        std::optional<ServiceTradeEvolutionSelection> evolution;
        bool operator==(const Reserve&) const = default;
    };
    struct Accept {
        ServiceLedgerTradeRequest request;
        std::string operationID;
        std::optional<ServiceTradeEvolutionSelection> evolution;
        bool operator==(const Accept&) const = default;
    };
    struct Cancel {
        ServiceLedgerTradeRequest request;
        ServiceSaveScope scope;
        std::string operationID;
        bool operator==(const Cancel&) const = default;
    };
    struct Deliver {
        ServiceLedgerTradeDebt debt;
        std::vector<std::uint8_t> image;
        std::string operationID;
        bool operator==(const Deliver&) const = default;
    };
    struct Collect {
        ServiceLedgerTradeDebt debt;
        ServiceSaveReceipt receipt;
        std::string operationID;
        bool operator==(const Collect&) const = default;
    };
    // Aborts `original`; the mutation it holds is shared, never changed.
    struct Abort {
        std::shared_ptr<const ServiceLedgerTradeMutation> original;
        std::string operationID;
        bool operator==(const Abort& other) const;
    };
    using Case = std::variant<Reserve, Accept, Cancel, Deliver, Collect, Abort>;

    // The largest persistence form.
    static constexpr std::int64_t maximumPersistenceBytes = 196608;

    // From any one case.
    template <typename CaseValue>
    requires(!std::is_same_v<std::remove_cvref_t<CaseValue>,
                 ServiceLedgerTradeMutation> && std::is_constructible_v<Case, CaseValue&&>)
        ServiceLedgerTradeMutation(CaseValue&& value)
        : m_value(std::forward<CaseValue>(value))
    {
    }
    static ServiceLedgerTradeMutation abort(ServiceLedgerTradeMutation original, std::string operationID);

    const Case& value() const { return m_value; }
    ServiceLedgerTradeKind kind() const;
    // The case's own id; for an abort the abort's, not the original's.
    const std::string& operationID() const;
    const ServiceSaveScope& scope() const;

    // The request body sent for this mutation; every failure is ServiceLedgerTradeError::invalidRequest.
    std::vector<std::uint8_t> canonicalBody() const;
    // {"body": the canonical body, "context": what the body does not carry}, canonical bytes.
    std::vector<std::uint8_t> persistenceData() const;
    // The mutation whose persistence form is exactly `data`; every failure is invalidRequest.
    static ServiceLedgerTradeMutation restore(std::span<const std::uint8_t> data);
    struct Restored;
    // `restore` that also returns what restoring proved, so that a caller need not encode it again.
    static Restored restoreProven(std::span<const std::uint8_t> data);

    bool operator==(const ServiceLedgerTradeMutation&) const = default;

private:
    Case m_value;
};

// A restored mutation with its canonical body, which the stored form holds byte for byte, and that body as
// the stored form's reader read it.
struct ServiceLedgerTradeMutation::Restored {
    ServiceLedgerTradeMutation mutation;
    std::vector<std::uint8_t> canonicalBody;
    nlohmann::json body;
};

namespace ServiceLedgerTradeCodec {

std::vector<std::uint8_t> encodeMutation(const ServiceLedgerTradeMutation& mutation);
nlohmann::json context(const ServiceLedgerTradeMutation& mutation);

} // namespace ServiceLedgerTradeCodec

} // namespace pryltrade
