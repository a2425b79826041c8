/*
 * Builds the JSON body of an exchange request and checks the reply against the request it answers.
 * SocialOffer::wire checks and writes an offer, make checks a new request, encode joins its fields
 * with the envelope, and decode accepts a reply only if it repeats that envelope. The to_json and
 * from_json pairs are a separate form for storage that skips the checks of wire and make. The
 * checks made here throw through require: invalidRequest on the way out, invalidResponse or
 * responseTooLarge on the way in.
 */
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"

#include "Platform/JsonInteger.hpp"
#include "PrylTrade/ledger/ServiceLedgerTradeFields.hpp"
#include "PrylTrade/ledger/ServiceTradeText.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace prylservices::social {
namespace {

using Case = ServiceSocialExchangeError::Case;

constexpr std::array<std::string_view, 8> actions { "inventory", "propose", "work", "accept", "cancel",
    "recover", "deliver", "collect" };
constexpr std::array<std::string_view, 3> sessionActions { "inventory", "propose", "accept" };
// The members encode writes itself. make refuses fields that hold one, since encode would silently
// replace the caller's value.
constexpr std::array<std::string_view, 4> envelopeKeys { "v", "profile", "nonce", "action" };

constexpr bool contains(std::span<const std::string_view> texts, std::string_view text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void require(bool condition, Case failure)
{
    if (!condition)
        throw ServiceSocialExchangeError(failure);
}

} // namespace

const char* ServiceSocialExchangeErrorVocabulary::message(Case errorCase) noexcept
{
    switch (errorCase) {
    case Case::httpStatus:
        return "The social exchange answered with an unexpected status; try again later.";
    case Case::network:
        return "The social exchange could not be reached; check the connection and try again.";
    case Case::refused:
        return "The social exchange refused the request.";
    case Case::unavailable:
        return "The social exchange is not available; sign in to the service and try again.";
    case Case::busy:
        return "Another social exchange request is still running; wait for it to finish.";
    case Case::invalidRequest:
        return "The social exchange request is malformed and was not sent.";
    case Case::invalidResponse:
        return "The social exchange's answer is malformed.";
    case Case::responseTooLarge:
        return "The social exchange's answer is larger than allowed.";
    case Case::timedOut:
        return "The social exchange did not answer in time; try again.";
    case Case::cancelled:
        return "The social exchange request was cancelled.";
    case Case::accountChanged:
        return "The account changed while the social exchange request was running; try again.";
    case Case::credentialRejected:
        return "The social exchange rejected the account's credential; sign in again.";
    }
    // Reached only for a value no case names. The switch has no default label, so compilers that
    // check enum switches can point out a case without text.
    return "The social exchange request failed.";
}

SocialJSON SocialOffer::wire() const
{
    require(items.size() <= 8, Case::invalidRequest);
    std::set<std::int64_t> numbers;
    // insert reports false for a number already in the set, so items 13, 20, 13 fail at the third.
    for (const Item& item : items)
        require(numbers.insert(item.item).second, Case::invalidRequest);
    for (const Item& item : items)
        require(item.item >= 1 && item.item <= 65535 && item.quantity >= 1 && item.quantity <= 99,
            Case::invalidRequest);
    if (pokemon)
        require(
            pokemon->slot >= 0 && pokemon->slot <= 5 && ServiceSocialExchangeCodec::hex(pokemon->sha256, 64),
            Case::invalidRequest);
    // Sorts a copy, so items keeps the player's order: 20 then 13 is written as 13, 20. The
    // numbers are unique by now, so the same items give the same text in whatever order they were
    // added.
    std::vector<Item> sorted = items;
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const Item& a, const Item& b) { return a.item < b.item; });
    SocialJSON::Array written;
    for (const Item& item : sorted)
        written.push_back(SocialJSON::object({ { "item", item.item }, { "quantity", item.quantity } }));
    // "pokemon" is written as null when there is none, while the stored form leaves the key out.
    // An empty offer passes the checks above and becomes an empty list and a null.
    return SocialJSON::object({ { "items", SocialJSON::array(written) },
        { "pokemon",
            pokemon ? SocialJSON::object({ { "sha256", pokemon->sha256 }, { "slot", pokemon->slot } })
                    : SocialJSON() } });
}

// Checks nothing itself: make tests the parts first, and from_json hands over stored parts as they
// are.
ServiceSocialExchangeRequest::ServiceSocialExchangeRequest(
    std::string action, SocialJSON::Object fields, std::string nonce)
    : action_(std::move(action))
    , fields_(std::move(fields))
    , nonce_(std::move(nonce))
{
}

ServiceSocialExchangeRequest ServiceSocialExchangeRequest::make(
    std::string action, SocialJSON::Object fields, std::string nonce)
{
    require(contains(actions, action) && ServiceSocialExchangeCodec::hex(nonce, 32)
            && std::none_of(envelopeKeys.begin(), envelopeKeys.end(),
                [&](std::string_view key) { return fields.contains(std::string(key)); }),
        Case::invalidRequest);
    return ServiceSocialExchangeRequest(std::move(action), std::move(fields), std::move(nonce));
}

bool ServiceSocialExchangeRequest::requiresSession() const
{
    return contains(sessionActions, action_);
}

void to_json(nlohmann::json& json, const SocialOffer::Pokemon& pokemon)
{
    json = { { "slot", pokemon.slot }, { "sha256", pokemon.sha256 } };
}

void from_json(const nlohmann::json& json, SocialOffer::Pokemon& pokemon)
{
    // Both members are read before the assignment, so a missing one throws and leaves the target
    // as it was.
    pokemon
        = { platform::getJsonInteger<std::int64_t>(json.at("slot")), json.at("sha256").get<std::string>() };
}

void to_json(nlohmann::json& json, const SocialOffer::Item& item)
{
    json = { { "item", item.item }, { "quantity", item.quantity } };
}

void from_json(const nlohmann::json& json, SocialOffer::Item& item)
{
    item = { platform::getJsonInteger<std::int64_t>(json.at("item")),
        platform::getJsonInteger<std::int64_t>(json.at("quantity")) };
}

void to_json(nlohmann::json& json, const SocialOffer& offer)
{
    // Written even for an offer without items, because from_json reads "items" with at, which
    // throws when the key is missing. The entries keep the player's order, unlike in wire.
    json = { { "items", nlohmann::json::array() } };
    for (const SocialOffer::Item& item : offer.items)
        to_json(json["items"].emplace_back(), item);
    if (offer.pokemon)
        to_json(json["pokemon"], *offer.pokemon);
}

void from_json(const nlohmann::json& json, SocialOffer& offer)
{
    // Without this, reading into a used offer would append to its old items. A throw further down
    // leaves the entries read so far.
    offer.items.clear();
    for (const nlohmann::json& stored : json.at("items")) {
        SocialOffer::Item item {};
        from_json(stored, item);
        offer.items.push_back(item);
    }
    // Drops an earlier Pokémon first, as an absent or null "pokemon" assigns nothing below.
    // Accepting null means the form that wire writes can be read too.
    offer.pokemon.reset();
    if (const auto pokemon = json.find("pokemon"); pokemon != json.end() && !pokemon->is_null()) {
        SocialOffer::Pokemon read {};
        from_json(*pokemon, read);
        offer.pokemon = std::move(read);
    }
}

void to_json(nlohmann::json& json, const ServiceSocialExchangeRequest& request)
{
    json = { { "action", request.action() }, { "nonce", request.nonce() }, { "fields", request.fields() } };
}

void from_json(const nlohmann::json& json, ServiceSocialExchangeRequest& request)
{
    // An unknown action or an envelope key among the fields gets through here, but the field
    // values still pass SocialJSON's own check, so a 1.5 among them throws.
    request = ServiceSocialExchangeRequest(json.at("action").get<std::string>(),
        json.at("fields").get<SocialJSON::Object>(), json.at("nonce").get<std::string>());
}

namespace ServiceSocialExchangeCodec {

std::vector<std::uint8_t> encode(const ServiceSocialExchangeRequest& request, const std::string& player)
{
    require(!player.empty() && player.size() <= 128, Case::invalidRequest);
    // A copy, so the request stays unchanged and can be encoded again with the same nonce.
    SocialJSON::Object members = request.fields();
    // The envelope is assigned after the fields and so wins over a field of the same name, which a
    // request read from storage may still hold.
    members["v"] = 1;
    members["profile"] = player;
    members["nonce"] = request.nonce();
    members["action"] = request.action();
    const std::string body = SocialJSON::object(members).dump();
    // Measured on the finished text, so escapes and the envelope count towards the limit.
    require(body.size() <= maximumBytes, Case::invalidRequest);
    // String iterators do not convert to bytes, so the braces choose the vector's range
    // constructor, not a list of two elements.
    return { body.begin(), body.end() };
}

ServiceSocialExchangeReply decode(std::span<const std::uint8_t> body,
    const ServiceSocialExchangeRequest& request, const std::string& player, std::uint64_t revision)
{
    // Comes before parsing, so an oversized body is never parsed.
    require(body.size() <= maximumBytes, Case::responseTooLarge);
    const SocialJSON reply = SocialJSON::parse(body);
    // A missing or wrongly typed member reads as nullopt, which equals no expected value, so "v":
    // "1" fails just as an absent "v" does. An absent "result" reads as null and is refused with
    // an explicit null. The nonce ties the reply to this very request.
    require(reply.kind() == SocialJSON::Kind::object && reply["v"].integer() == 1
            && reply["profile"].string() == player && reply["nonce"].string() == request.nonce()
            && reply["action"].string() == request.action()
            && reply["result"].kind() != SocialJSON::Kind::null,
        Case::invalidResponse);
    // The revision is the caller's own value, passed through without being compared with the body.
    return { player, revision, reply["result"] };
}

pryltrade::ServiceSaveReceipt receipt(const SocialJSON& value)
{
    require(value.kind() == SocialJSON::Kind::object, Case::invalidResponse);
    return pryltrade::ServiceSaveCodec::decodeReceipt(value.json());
}

bool hex(std::string_view text, std::size_t count)
{
    return pryltrade::ServiceTradeCodec::hex(text, count);
}

} // namespace ServiceSocialExchangeCodec

} // namespace prylservices::social
