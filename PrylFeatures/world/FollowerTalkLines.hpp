#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prylfeatures {

// What the own follower says when the player talks to it: its name as shown, and the lines in order.
struct FollowerTalkMessage {
    std::string name;
    std::vector<std::string> lines;

    bool operator==(const FollowerTalkMessage&) const = default;
};

// The follower's messages, from sulky to devoted in five tiers of friendship; "{mon}" stands for the
// follower's name and "{player}" for the player's.
namespace FollowerTalkLines {

using Message = std::vector<std::string>;

const std::vector<std::vector<Message>>& tiers();
int tier(std::int64_t friendship);
// Message `roll` modulo the tier's count, its placeholders filled in.
FollowerTalkMessage message(
    std::int64_t friendship, std::uint32_t roll, const std::string& name, const std::string& player);

} // namespace FollowerTalkLines

} // namespace prylfeatures
