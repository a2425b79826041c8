#pragma once

#include "PrylServices/ServiceGameRegion.hpp"
#include "PrylServices/WireJson.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prylservices {

// A character's friends and friend requests, as the service answers every friends action.
struct ServiceFriendsSnapshot {
    struct Person {
        std::string player;
        std::string username;
        ServiceGameRegion region = ServiceGameRegion::kanto;
        bool online = false;
        bool operator==(const Person&) const = default;
    };

    std::string state;
    std::string profile;
    std::int64_t limit = 0;
    std::vector<Person> friends;
    std::vector<Person> incoming;
    std::vector<Person> outgoing;

    // Throws ServiceProfileError invalidResponse unless the snapshot belongs to `requested` and is
    // consistent.
    void validate(std::string_view requested) const;

    static ServiceFriendsSnapshot fromJson(const nlohmann::json& json);
    bool operator==(const ServiceFriendsSnapshot&) const = default;
};

// One private conversation between a character and a friend.
struct ServiceDirectMessages {
    struct Message {
        std::string id;
        std::string player;
        std::string name;
        std::string text;
        std::int64_t sentAt = 0;
        std::optional<std::string> nonce;
        bool operator==(const Message&) const = default;
    };

    std::string state;
    std::string profile;
    std::string friendID;
    std::int64_t limit = 0;
    std::vector<Message> messages;

    void validate(std::string_view requestedProfile, std::string_view requestedFriend) const;

    // 1 to 280 scalars, not blank, and no control, format, surrogate, line or paragraph separator.
    static bool validText(std::string_view text);

    static ServiceDirectMessages fromJson(const nlohmann::json& json);
    bool operator==(const ServiceDirectMessages&) const = default;
};

} // namespace prylservices
