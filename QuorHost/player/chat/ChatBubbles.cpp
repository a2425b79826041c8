/*
 * Picks the chat lines to draw over avatars and places them. It walks the entries from the newest
 * back, drops those of another channel, ROM or time, and pairs each remaining line with an anchor
 * of its sender on the same map. Nothing is kept between calls.
 */
#include "QuorHost/player/chat/ChatBubbles.hpp"

#include <algorithm>
#include <set>

namespace quorhost {

namespace {

constexpr double bubbleLifetimeSeconds = 6;
constexpr std::size_t maximumBubbles = 8;
constexpr std::size_t maximumBubbleCharacters = 80;
constexpr double bubbleLift = 12;

// The first `count` characters of UTF-8 `text`, with "…" after them when the text was longer.
std::string shortenedBubbleText(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Bytes of the form 10xxxxxx continue a character: "é" is C3 A9, and A9 & C0 gives 80, so
        // it counts once.
        const bool startsCharacter = (static_cast<unsigned char>(text[index]) & 0xC0) != 0x80;
        if (!startsCharacter)
            continue;
        // Reached only when a further character starts, so a text of exactly 80 characters comes
        // back whole, without "…".
        if (characters == count)
            return text.substr(0, index) + "…";
        ++characters;
    }
    return text;
}

} // namespace

std::vector<ChatBubble> placeChatBubbles(const std::vector<prylservices::PresenceChatEntry>& entries,
    const std::string& romID, const std::string& ownPlayerID, const std::vector<PrylChatAnchor>& anchors,
    double now)
{
    std::vector<ChatBubble> bubbles;
    std::set<std::string> senders;
    for (auto entry = entries.rbegin(); entry != entries.rend() && bubbles.size() < maximumBubbles; ++entry) {
        const auto& message = entry->message;
        if (message.channel != prylservices::PresenceChatChannel::local || message.rom != romID
            || entry->receivedAt > now || now - entry->receivedAt > bubbleLifetimeSeconds
            || senders.contains(message.player))
            continue;
        const auto anchor = std::find_if(anchors.begin(), anchors.end(), [&](const PrylChatAnchor& anchor) {
            return anchor.playerID.value_or(ownPlayerID) == message.player
                && anchor.mapGroup == message.mapGroup && anchor.mapNum == message.mapNum;
        });
        if (anchor == anchors.end())
            continue;
        // Noted only once a bubble is placed: a sender whose newest line has no anchor can still
        // show an older one.
        senders.insert(message.player);
        bubbles.push_back({ message.player, shortenedBubbleText(message.text, maximumBubbleCharacters),
            anchor->x, anchor->y - bubbleLift });
    }
    return bubbles;
}

} // namespace quorhost
