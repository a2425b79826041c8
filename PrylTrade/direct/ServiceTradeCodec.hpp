#pragma once

#include "PrylTrade/PartyMon.hpp"
#include "PrylTrade/ledger/ServiceClientError.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The direct trade service "/v2/trade": one player offers a party Pokémon for a slot of another's party, the
// other accepts with a Pokémon of their own, and both poll until the trade commits. Small flat JSON bodies;
// no ledger, journal or save receipts.
namespace pryltrade {

enum class ServiceTradeErrorCase {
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

struct ServiceTradeErrorVocabulary {
    using Case = ServiceTradeErrorCase;
    static const char* message(Case errorCase) noexcept;
};

// The failure of a direct trade request, of its context and of its codec.
using ServiceTradeError = ServiceClientError<ServiceTradeErrorVocabulary>;

// The cartridge and save lineage a direct trade is bound to.
struct ServiceTradeContext {
    std::string romSHA1;
    std::string lineage;

    // invalidRequest unless the ROM is 40 lowercase hexadecimal digits and the lineage 8.
    static ServiceTradeContext make(std::string romSHA1, std::string lineage);

    bool operator==(const ServiceTradeContext&) const = default;
};

struct ServiceTradeAction {
    // Offers `mon` to player `to` for the Pokémon in their party slot `wantSlot` (0-5).
    struct Request {
        std::string to;
        PartyMon mon;
        std::int64_t wantSlot = 0;
        bool operator==(const Request&) const = default;
    };
    struct Accept {
        std::string requestID;
        PartyMon mon;
        bool operator==(const Accept&) const = default;
    };
    struct Collected {
        std::string tradeID;
        bool operator==(const Collected&) const = default;
    };
    struct Decline {
        std::string requestID;
        bool operator==(const Decline&) const = default;
    };
    struct Cancel {
        std::string requestID;
        bool operator==(const Cancel&) const = default;
    };
    struct Poll {
        bool operator==(const Poll&) const = default;
    };

    std::variant<Request, Accept, Collected, Decline, Cancel, Poll> value;

    bool operator==(const ServiceTradeAction&) const = default;
};

struct ServiceTradeReply {
    struct Requested {
        std::string requestID;
        bool operator==(const Requested&) const = default;
    };
    struct Waiting {
        std::string requestID;
        bool operator==(const Waiting&) const = default;
    };
    struct Incoming {
        std::string from;
        PartyMon mon;
        std::int64_t wantSlot = 0;
        std::string requestID;
        bool operator==(const Incoming&) const = default;
    };
    // `mon` is the record received, `gave` the record given.
    struct Commit {
        PartyMon mon;
        PartyMon gave;
        std::string tradeID;
        std::string requestID;
        bool operator==(const Commit&) const = default;
    };
    // The states that carry nothing.
    enum class Plain {
        idle,
        busy,
        away,
        expired,
        wrongGame,
        slowDown,
        owedElsewhere,
        legacyDebt,
        declined,
        cancelled,
    };
    using State = std::variant<Requested, Waiting, Incoming, Commit, Plain>;

    ServiceTradeContext context;
    std::string playerID;
    std::uint64_t credentialRevision = 0;
    State state;

    bool operator==(const ServiceTradeReply&) const = default;
};

namespace ServiceTradeCodec {

// The largest request body and the largest reply.
inline constexpr std::size_t maximumBytes = 4096;

// The record's 100 bytes as 200 lowercase hexadecimal digits, high nibble first.
std::string monHex(const PartyMon& mon);

// The body of `action` sent by `player` in `context`: compact JSON, keys sorted. invalidRequest for an
// identifier that is not one, a request to oneself, a slot outside 0-5 or an id that is not 32 lowercase
// hexadecimal digits.
std::vector<std::uint8_t> encode(
    const ServiceTradeContext& context, const ServiceTradeAction& action, const std::string& player);

// The reply to `action`, checked against the context, the action and the player; every refusal is
// invalidResponse, a record that cannot be read passes on its own error.
ServiceTradeReply decode(std::span<const std::uint8_t> body, const ServiceTradeContext& context,
    const ServiceTradeAction& action, const std::string& player, std::uint64_t revision);

// Whether the raw reply is one flat object of `keyCount` members of texts and integers only: one "{", one
// "}", as many colons outside texts as members, and outside texts no letters, dots or brackets.
bool flatShape(std::span<const std::uint8_t> body, std::size_t keyCount);

// Whether the state word may answer `action`.
bool allowed(std::string_view state, const ServiceTradeAction& action);

} // namespace ServiceTradeCodec

} // namespace pryltrade
