#pragma once

#include <cstdint>
#include <exception>
#include <string>

namespace pryltrade {

// The failure of a service client, of its value types and of its codec. `Vocabulary` names the service: its
// `Case` enumeration and `message(Case)`, the text of each case. httpStatus and network carry a code,
// refused (for a service that has that case) the service's reason.
template <typename Vocabulary> class ServiceClientError : public std::exception {
public:
    using Case = typename Vocabulary::Case;

    static ServiceClientError httpStatus(std::int64_t status) { return { Case::httpStatus, status, {} }; }
    static ServiceClientError network(std::int64_t code) { return { Case::network, code, {} }; }
    static ServiceClientError refused(std::string reason) requires requires { Case::refused; }
    {
        return { Case::refused, 0, std::move(reason) };
    }
    explicit ServiceClientError(Case errorCase)
        : ServiceClientError(errorCase, 0, {})
    {
    }

    Case errorCase() const noexcept { return m_case; }
    std::int64_t code() const noexcept { return m_code; }
    const std::string& reason() const noexcept { return m_reason; }
    const char* what() const noexcept override { return Vocabulary::message(m_case); }
    bool operator==(const ServiceClientError& other) const noexcept
    {
        return m_case == other.m_case && m_code == other.m_code && m_reason == other.m_reason;
    }

private:
    ServiceClientError(Case errorCase, std::int64_t code, std::string reason)
        : m_case(errorCase)
        , m_code(code)
        , m_reason(std::move(reason))
    {
    }

    Case m_case;
    std::int64_t m_code;
    std::string m_reason;
};

// The cases shared by the request clients that carry a refusal reason.
enum class ServiceClientErrorCase {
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

} // namespace pryltrade
