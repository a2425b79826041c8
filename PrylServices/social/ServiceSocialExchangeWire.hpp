#pragma once

#include "PrylServices/social/SocialJSON.hpp"
#include "PrylTrade/ledger/ServiceClientError.hpp"
#include "PrylTrade/ledger/ServiceSaveTypes.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace prylservices::social {

struct ServiceSocialExchangeErrorVocabulary {
    using Case = pryltrade::ServiceClientErrorCase;
    static const char* message(Case errorCase) noexcept;
};

// The failure of a social exchange request, of its values and of its codec; refused carries the text of
// "X-Quor-Social-Refusal".
using ServiceSocialExchangeError = pryltrade::ServiceClientError<ServiceSocialExchangeErrorVocabulary>;

// One side's part of an exchange: a party Pokémon, items, or both.
struct SocialOffer {
    struct Pokemon {
        std::int64_t slot = 0;
        // The digest by which the inventory lists the Pokémon in that slot.
        std::string sha256;
        bool operator==(const Pokemon&) const = default;
    };
    struct Item {
        std::int64_t item = 0;
        std::int64_t quantity = 0;
        bool operator==(const Item&) const = default;
    };

    std::optional<Pokemon> pokemon;
    // In the order the player added them.
    std::vector<Item> items;

    bool isEmpty() const { return !pokemon && items.empty(); }
    // The offer object, items by ascending number; invalidRequest for more than 8 items, a repeated item,
    // an item outside 1-65535 or a quantity outside 1-99, a slot outside 0-5 or a digest that is not 64
    // lowercase hexadecimal digits.
    SocialJSON wire() const;

    bool operator==(const SocialOffer&) const = default;
};

// One checked request of the eight actions.
class ServiceSocialExchangeRequest {
public:
    // invalidRequest for an unknown action, a nonce that is not 32 lowercase hexadecimal digits, or fields
    // that would overwrite "v", "profile", "nonce" or "action".
    static ServiceSocialExchangeRequest make(
        std::string action, SocialJSON::Object fields, std::string nonce);

    const std::string& action() const { return action_; }
    const std::string& nonce() const { return nonce_; }
    const SocialJSON::Object& fields() const { return fields_; }
    // Sent with the save session's identifier: "inventory", "propose" and "accept".
    bool requiresSession() const;

    bool operator==(const ServiceSocialExchangeRequest&) const = default;

private:
    friend void from_json(const nlohmann::json& json, ServiceSocialExchangeRequest& request);
    ServiceSocialExchangeRequest(std::string action, SocialJSON::Object fields, std::string nonce);

    std::string action_;
    SocialJSON::Object fields_;
    std::string nonce_;
};

// An accepted reply: its result, never null, for the player and credential revision it was asked under.
struct ServiceSocialExchangeReply {
    std::string playerID;
    std::uint64_t credentialRevision = 0;
    SocialJSON result;

    bool operator==(const ServiceSocialExchangeReply&) const = default;
};

// The plain record forms ("pokemon" left out when absent, "items", "slot", "sha256", "item", "quantity";
// "action", "nonce", "fields"), as the social part stores them. Reading them repeats none of the checks.
void to_json(nlohmann::json& json, const SocialOffer::Pokemon& pokemon);
void from_json(const nlohmann::json& json, SocialOffer::Pokemon& pokemon);
void to_json(nlohmann::json& json, const SocialOffer::Item& item);
void from_json(const nlohmann::json& json, SocialOffer::Item& item);
void to_json(nlohmann::json& json, const SocialOffer& offer);
void from_json(const nlohmann::json& json, SocialOffer& offer);
void to_json(nlohmann::json& json, const ServiceSocialExchangeRequest& request);
void from_json(const nlohmann::json& json, ServiceSocialExchangeRequest& request);

namespace ServiceSocialExchangeCodec {

// The largest request body and the largest reply.
inline constexpr std::size_t maximumBytes = 524288;

// The body of `request` sent by `player`: the fields with "v" 1, "profile", "nonce" and "action", keys in
// byte order, "/" unescaped. invalidRequest for a player id of no or more than 128 bytes or a body beyond
// the limit; the writer's own errors pass on.
std::vector<std::uint8_t> encode(const ServiceSocialExchangeRequest& request, const std::string& player);

// The reply to `request`: responseTooLarge beyond the limit, the parser's errors, then invalidResponse unless
// it is an object of "v" 1 naming this player, nonce and action with a result that is not null.
ServiceSocialExchangeReply decode(std::span<const std::uint8_t> body,
    const ServiceSocialExchangeRequest& request, const std::string& player, std::uint64_t revision);

// The save receipt a delivery's result carries; invalidResponse for a value that is no object, the receipt
// reader's errors otherwise.
pryltrade::ServiceSaveReceipt receipt(const SocialJSON& value);

// Exactly `count` bytes, each 0-9 or a-f.
bool hex(std::string_view text, std::size_t count);

} // namespace ServiceSocialExchangeCodec

} // namespace prylservices::social
