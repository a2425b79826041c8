/*
 * Checks which chat lines become bubbles and where they stand. placeChatBubbles gets the received
 * lines, a ROM, the own player's id, the anchors and the current time, and the tests compare the
 * bubbles it returns. bubbleLine and bubbleAnchors supply matching defaults, so a case changes
 * just the property it is about.
 */
#include "QuorHost/player/chat/ChatBubbles.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

using prylservices::PresenceChatChannel;
using prylservices::PresenceChatEntry;

const std::string bubbleROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

PresenceChatEntry bubbleLine(std::string player, std::string text, double receivedAt,
    PresenceChatChannel channel = PresenceChatChannel::local, std::int64_t mapNum = 4)
{
    prylservices::PresenceChatMessage message;
    // Built before the moves below, which leave player and text unspecified.
    message.id = player + text;
    message.player = std::move(player);
    message.text = std::move(text);
    message.channel = channel;
    message.rom = bubbleROM;
    message.mapGroup = 3;
    message.mapNum = mapNum;
    return { message, receivedAt };
}

// The order matters: ann's second anchor on map 4 must lose to her first. The entry without a
// player serves the own lines, and bob's is on map 5, away from the default lines.
const std::vector<PrylChatAnchor> bubbleAnchors {
    { std::string("ann"), 40, 60, 3, 4 },
    { std::nullopt, 120, 80, 3, 4 },
    { std::string("ann"), 200, 200, 3, 4 },
    { std::string("bob"), 10, 20, 3, 5 },
};

TEST(ChatBubbles, EachSenderGetsItsNewestRecentLocalLineOverItsFirstAnchorOnTheLinesMap)
{
    struct Case {
        const char* name;
        std::vector<PresenceChatEntry> entries;
        std::vector<ChatBubble> expected;
    };
    const double now = 100;
    // A line received at 94 is exactly 6 seconds old at 100. The bubble's y is 12 less than the
    // anchor's, so 60 becomes 48 and 80 becomes 68. The text with é has 81 characters in 82 bytes;
    // cutting by bytes would lose one y too many.
    const std::vector<Case> cases {
        { "newest line of a sender, at the first matching anchor, 12 above",
            { bubbleLine("ann", "old", 98), bubbleLine("ann", "new", 99) }, { { "ann", "new", 40, 48 } } },
        { "own lines use the anchor without a player", { bubbleLine("me", "hi", 99) },
            { { "me", "hi", 120, 68 } } },
        { "exactly 6 seconds old still shows", { bubbleLine("ann", "hi", 94) }, { { "ann", "hi", 40, 48 } } },
        { "6.01 seconds old does not", { bubbleLine("ann", "hi", 93.99) }, {} },
        { "received after now does not", { bubbleLine("ann", "hi", 100.5) }, {} },
        { "a global line does not", { bubbleLine("ann", "hi", 99, PresenceChatChannel::global) }, {} },
        { "a line of another map has no anchor",
            { bubbleLine("ann", "hi", 99, PresenceChatChannel::local, 9) }, {} },
        { "a sender without an anchor is skipped", { bubbleLine("cat", "hi", 99) }, {} },
        { "81 characters show 80 and an ellipsis", { bubbleLine("ann", std::string(81, 'x'), 99) },
            { { "ann", std::string(80, 'x') + "…", 40, 48 } } },
        { "80 characters stay whole", { bubbleLine("ann", std::string(80, 'x'), 99) },
            { { "ann", std::string(80, 'x'), 40, 48 } } },
        { "characters, not bytes, are counted",
            { bubbleLine("ann", std::string(40, 'x') + "é" + std::string(40, 'y'), 99) },
            { { "ann", std::string(40, 'x') + "é" + std::string(39, 'y') + "…", 40, 48 } } },
    };
    for (const Case& test : cases)
        EXPECT_EQ(placeChatBubbles(test.entries, bubbleROM, "me", bubbleAnchors, now), test.expected)
            << test.name;
}

TEST(ChatBubbles, LinesOfAnotherCartridgeShowNothingAndAtMostEightBubblesAreDrawn)
{
    // Its sender, map and age would pass, so the other ROM alone must drop the line.
    auto otherROM = bubbleLine("ann", "hi", 99);
    otherROM.message.rom = std::string(40, 'b');
    EXPECT_TRUE(placeChatBubbles({ otherROM }, bubbleROM, "me", bubbleAnchors, 100).empty());

    std::vector<PresenceChatEntry> entries;
    std::vector<PrylChatAnchor> anchors;
    // The ten lines share one receive time, so their place in the list decides which is newest: p9
    // to p2 remain, p1 and p0 fall out.
    for (int sender = 0; sender < 10; ++sender) {
        entries.push_back(bubbleLine("p" + std::to_string(sender), "hi", 99));
        anchors.push_back({ "p" + std::to_string(sender), double(sender), 50, 3, 4 });
    }
    const auto bubbles = placeChatBubbles(entries, bubbleROM, "me", anchors, 100);
    ASSERT_EQ(bubbles.size(), 8u);
    EXPECT_EQ(bubbles.front().id, "p9") << "the newest lines come first";
    EXPECT_EQ(bubbles.back().id, "p2");
}

} // namespace
} // namespace quorhost
