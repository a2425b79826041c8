#pragma once

#include "PrylFerry/FerryAction.hpp"
#include "PrylFerry/FerryValue.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prylferry {

// One call of the durable ferry: who asks, a one-time nonce, the action and its payload. Every way of
// making one validates it fully, and it never changes afterwards.
class FerryRequest {
public:
    using Payload = FerryValue::Object;

    // The exact payload keys of each action.
    static const std::set<std::string, std::less<>>& fields(FerryAction action);

    // Throws the first broken rule; a begin request always throws destinationFileRequired, since only
    // `begin` makes one. Without a nonce a fresh one is drawn.
    static FerryRequest make(std::string account, std::string profile, FerryAction action, Payload payload,
        std::optional<std::string> nonce = std::nullopt);
    // The begin request of an accepted quote's intent, with the destination cartridge installed on the
    // device; throws destinationFileRequired for a missing or foreign cartridge, else the first broken rule.
    static FerryRequest begin(std::string account, std::string profile, const FerryValue& intent,
        std::string operation, std::span<const std::uint8_t> installedDestinationROM);
    // A stored body read back: only the canonical encoding of a valid request is accepted (invalidRequest
    // otherwise); bytes that are not JSON throw FerryJsonError.
    static FerryRequest recovered(std::span<const std::uint8_t> bytes);

    void validate() const;
    // The canonical body: the payload's members and "schema", "account", "profile", "nonce", "action".
    std::vector<std::uint8_t> encoded() const;

    const std::string& account() const { return m_account; }
    const std::string& profile() const { return m_profile; }
    const std::string& nonce() const { return m_nonce; }
    FerryAction action() const { return m_action; }
    const Payload& payload() const { return m_payload; }
    const FerryValue* member(std::string_view key) const;
    // The payload's "operation" or "transfer" when it is a string.
    std::optional<std::string> operation() const;
    std::optional<std::string> transfer() const;

    bool operator==(const FerryRequest&) const = default;

private:
    FerryRequest(
        std::string account, std::string profile, FerryAction action, Payload payload, std::string nonce);
    void validateAction() const;

    std::string m_account;
    std::string m_profile;
    std::string m_nonce;
    FerryAction m_action;
    Payload m_payload;
};

// Never the contents: a request carries identifiers.
std::ostream& operator<<(std::ostream& stream, const FerryRequest& request);

} // namespace prylferry
