#pragma once

#include <cstdint>
#include <exception>

namespace pryltrade {

// The error of the save service's values and of the clients that share its road. Only httpStatus and
// network carry a code.
class ServiceSaveError : public std::exception {
public:
    enum class Case {
        httpStatus,
        network,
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

    static ServiceSaveError httpStatus(std::int64_t status) { return { Case::httpStatus, status }; }
    static ServiceSaveError network(std::int64_t code) { return { Case::network, code }; }
    explicit ServiceSaveError(Case errorCase) noexcept
        : ServiceSaveError(errorCase, 0)
    {
    }

    Case errorCase() const noexcept { return m_case; }
    std::int64_t code() const noexcept { return m_code; }
    const char* what() const noexcept override;
    bool operator==(const ServiceSaveError& other) const noexcept
    {
        return m_case == other.m_case && m_code == other.m_code;
    }

private:
    ServiceSaveError(Case errorCase, std::int64_t code) noexcept
        : m_case(errorCase)
        , m_code(code)
    {
    }

    Case m_case;
    std::int64_t m_code;
};

} // namespace pryltrade
