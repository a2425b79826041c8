#pragma once

#include "PrylNetwork/ServiceProfileMove.hpp"

#include <exception>
#include <string>
#include <variant>

namespace prylnetwork {

// The one error of the profile service layer and the other service clients that share it. The texts are
// for developers; callers choose what to show.
class ServiceProfileError : public std::exception {
public:
    enum class Case {
        httpStatus, // payload: the HTTP status (status())
        server, // payload: the service's refusal code (code())
        network, // payload: the network stack's error code (status())
        moved, // payload: the character's new home (move())
        unavailable,
        busy,
        cancelled,
        sessionChanged,
        timedOut,
        invalidRequest,
        invalidResponse,
        responseTooLarge,
        credentialRejected,
    };

    static ServiceProfileError httpStatus(int status)
    {
        return ServiceProfileError(Case::httpStatus, status);
    }
    static ServiceProfileError server(std::string code)
    {
        return ServiceProfileError(Case::server, std::move(code));
    }
    static ServiceProfileError network(int code) { return ServiceProfileError(Case::network, code); }
    static ServiceProfileError moved(ServiceProfileMove move)
    {
        return ServiceProfileError(Case::moved, std::move(move));
    }
    // Any case without a payload.
    explicit ServiceProfileError(Case kind);

    Case kind() const { return kind_; }
    // The status of httpStatus or the code of network; 0 otherwise.
    int status() const;
    // The refusal code of server; empty otherwise.
    std::string code() const;
    // The new home of moved; empty fields otherwise.
    ServiceProfileMove move() const;

    const char* what() const noexcept override;
    static const char* text(Case kind);

    bool operator==(const ServiceProfileError& other) const
    {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    using Payload = std::variant<std::monostate, int, std::string, ServiceProfileMove>;

    ServiceProfileError(Case kind, Payload payload);

    Case kind_;
    Payload payload_;
};

} // namespace prylnetwork
