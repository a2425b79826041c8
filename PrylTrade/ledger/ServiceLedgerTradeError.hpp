#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pryltrade {

// The failure of every ledger trade operation: of its value types, codec and client. httpStatus and network
// carry a code, refused the service's reason.
class ServiceLedgerTradeError : public std::exception {
public:
    enum class Case {
        httpStatus,
        network,
        refused,
        unavailable,
        busy,
        invalidRequest,
        invalidResponse,
        responseTooLarge,
        timedOut,
        cancelled,
        accountChanged,
        credentialRejected,
    };

    static ServiceLedgerTradeError httpStatus(std::int64_t status)
    {
        return { Case::httpStatus, status, {} };
    }
    static ServiceLedgerTradeError network(std::int64_t code) { return { Case::network, code, {} }; }
    static ServiceLedgerTradeError refused(std::string reason)
    {
        return { Case::refused, 0, std::move(reason) };
    }
    explicit ServiceLedgerTradeError(Case errorCase)
        : ServiceLedgerTradeError(errorCase, 0, {})
    {
    }

    Case errorCase() const noexcept { return m_case; }
    std::int64_t code() const noexcept { return m_code; }
    const std::string& reason() const noexcept { return m_reason; }
    const char* what() const noexcept override;
    bool operator==(const ServiceLedgerTradeError& other) const noexcept
    {
        return m_case == other.m_case && m_code == other.m_code && m_reason == other.m_reason;
    }

private:
    ServiceLedgerTradeError(Case errorCase, std::int64_t code, std::string reason)
        : m_case(errorCase)
        , m_code(code)
        , m_reason(std::move(reason))
    {
    }

    Case m_case;
    std::int64_t m_code;
    std::string m_reason;
};

} // namespace pryltrade
