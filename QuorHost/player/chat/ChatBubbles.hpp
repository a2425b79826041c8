#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylServices/PresenceChat.hpp"

#include <string>
#include <vector>

namespace quorhost {

// A chat line drawn over the avatar of its sender, in the coordinates of the overlay's chat anchors.
struct ChatBubble {
    std::string id;
    std::string text;
    double x = 0;
    double y = 0;
    bool operator==(const ChatBubble&) const = default;
};

// The bubbles of the running game at `now` (seconds, the time base of the lines' reception): the newest local
// line of each sender, played on `romID`, received at most 6 seconds ago, over the first anchor of its
// sender on the line's map (anchors without a player are `ownPlayerID`'s), 12 units above it, shortened to
// 80 characters; at most 8.
std::vector<ChatBubble> placeChatBubbles(const std::vector<prylservices::PresenceChatEntry>& entries,
    const std::string& romID, const std::string& ownPlayerID, const std::vector<PrylChatAnchor>& anchors,
    double now);

} // namespace quorhost
