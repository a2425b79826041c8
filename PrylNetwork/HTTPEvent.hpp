#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace prylnetwork {

// A response head. Header names are kept lower-case and looked up regardless of case; values are kept
// exactly as received.
class HTTPHead {
public:
    // Where two names differ only in letter case, the later pair wins.
    HTTPHead(int status, const std::vector<std::pair<std::string, std::string>>& headers);

    int status() const { return status_; }
    const std::map<std::string, std::string>& headers() const { return headers_; }
    std::optional<std::string> operator[](std::string_view name) const;

    bool operator==(const HTTPHead&) const = default;

private:
    int status_;
    std::map<std::string, std::string> headers_;
};

// Why a request ended without a complete transfer.
class HTTPFailure {
public:
    enum class Case {
        network, // the transfer failed; code() is the network stack's error code
        invalidResponse, // the request was not admitted, or the answer was not an HTTP response
    };

    static HTTPFailure network(int code) { return HTTPFailure(Case::network, code); }
    static HTTPFailure invalidResponse() { return HTTPFailure(Case::invalidResponse, 0); }

    Case kind() const { return kind_; }
    int code() const { return code_; }

    bool operator==(const HTTPFailure&) const = default;

private:
    HTTPFailure(Case kind, int code)
        : kind_(kind)
        , code_(code)
    {
    }

    Case kind_;
    int code_;
};

// One event of a request: the head, a body chunk, or the one completion (no failure: the transfer
// finished, whatever the status).
struct HTTPEvent {
    struct Response {
        HTTPHead head;
        bool operator==(const Response&) const = default;
    };
    struct Data {
        std::vector<std::uint8_t> bytes;
        bool operator==(const Data&) const = default;
    };
    struct Completed {
        std::optional<HTTPFailure> failure;
        bool operator==(const Completed&) const = default;
    };

    static HTTPEvent response(HTTPHead head) { return { Response { std::move(head) } }; }
    static HTTPEvent data(std::vector<std::uint8_t> bytes) { return { Data { std::move(bytes) } }; }
    static HTTPEvent completed(std::optional<HTTPFailure> failure = std::nullopt)
    {
        return { Completed { failure } };
    }

    std::variant<Response, Data, Completed> value;

    bool operator==(const HTTPEvent&) const = default;
};

} // namespace prylnetwork
