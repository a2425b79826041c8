/*
 * Decodes and checks two answers of the service: the friend lists of a character and a private
 * conversation. fromJson builds each struct from typed fields, with readPerson and readMessage
 * reading the array elements, and a missing required field stops it there. It returns without
 * calling validate, so a caller has to do that before relying on the content. validate then
 * compares the answer with what was asked for and checks the entries against each other.
 */
#include "PrylServices/ServiceFriendsSnapshot.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace prylservices {

namespace {

using namespace wirejson;

ServiceFriendsSnapshot::Person readPerson(const nlohmann::json& json, std::string_view)
{
    return ServiceFriendsSnapshot::Person { required(json, "player", asText),
        required(json, "username", asText), required(json, "region", asRegion),
        required(json, "online", asBool) };
}

ServiceDirectMessages::Message readMessage(const nlohmann::json& json, std::string_view)
{
    // Values fill the struct by position, so their order has to follow the member order in the
    // header. The first four are all strings, and swapping two of them would still compile.
    return ServiceDirectMessages::Message { required(json, "id", asText), required(json, "player", asText),
        required(json, "name", asText), required(json, "text", asText), required(json, "sent_at", asInt64),
        optional(json, "nonce", asText) };
}

} // namespace

void ServiceFriendsSnapshot::validate(std::string_view requested) const
{
    requireValidResponse(state == "friends" && profile == requested && limit == 100);
    std::vector<const Person*> everyone;
    for (const auto* list : { &friends, &incoming, &outgoing }) {
        for (const auto& person : *list)
            everyone.push_back(&person);
    }
    // The cap covers the three lists together: 60 friends, 30 incoming and 11 outgoing make 101
    // and fail.
    requireValidResponse(everyone.size() <= 100);
    std::set<std::string_view> players;
    // insert reports false for a player already seen, so nobody can appear twice, whether within
    // one list or as both friend and pending request.
    for (const auto* person : everyone)
        requireValidResponse(players.insert(person->player).second);
    for (const auto* person : everyone)
        requireValidResponse(prylnetwork::ProfileWire::identifier(person->player) && person->player != profile
            && prylnetwork::ProfileWire::name(person->username));
}

ServiceFriendsSnapshot ServiceFriendsSnapshot::fromJson(const nlohmann::json& json)
{
    return ServiceFriendsSnapshot { required(json, "state", asText), required(json, "profile", asText),
        required(json, "limit", asInt64), required(json, "friends", arrayOf(readPerson)),
        required(json, "incoming", arrayOf(readPerson)), required(json, "outgoing", arrayOf(readPerson)) };
}

void ServiceDirectMessages::validate(
    std::string_view requestedProfile, std::string_view requestedFriend) const
{
    requireValidResponse(state == "direct_messages" && profile == requestedProfile
        && friendID == requestedFriend && profile != friendID && limit == 50 && messages.size() <= 50);
    std::set<std::string_view> ids;
    for (const auto& message : messages)
        requireValidResponse(ids.insert(message.id).second);
    for (const auto& message : messages) {
        // Only the two participants may appear as senders, and a nonce is accepted only on the
        // profile's own messages. With profile A and friend B, a message from A passes with or
        // without a nonce, while one from B that carries a nonce fails. The check that the two ids
        // differ, made above, keeps this distinction clear.
        requireValidResponse(prylnetwork::ProfileWire::identifier(message.id)
            && (message.player == profile || message.player == friendID)
            && prylnetwork::ProfileWire::name(message.name) && validText(message.text) && message.sentAt >= 1
            && (!message.nonce || prylnetwork::ProfileWire::identifier(*message.nonce))
            && (message.player != friendID || !message.nonce));
    }
}

bool ServiceDirectMessages::validText(std::string_view text)
{
    auto scalars = unicodetext::scalars(text);
    // The null test comes first because the later tests dereference the result. Length counts
    // scalars, not bytes, so 280 characters of three bytes each pass at 840 bytes.
    if (!scalars || scalars->empty() || scalars->size() > 280 || unicodetext::isBlank(*scalars))
        return false;
    return std::none_of(scalars->begin(), scalars->end(), unicodetext::isForbiddenInMessage);
}

ServiceDirectMessages ServiceDirectMessages::fromJson(const nlohmann::json& json)
{
    return ServiceDirectMessages { required(json, "state", asText), required(json, "profile", asText),
        required(json, "friend", asText), required(json, "limit", asInt64),
        required(json, "messages", arrayOf(readMessage)) };
}

} // namespace prylservices
