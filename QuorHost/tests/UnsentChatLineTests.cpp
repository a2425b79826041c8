// The chat line kept unsent across a restart: its record, and the history that holds it again.

#include "LoggedMessages.hpp"
#include "QuorHost/player/chat/ChatHistory.hpp"
#include "QuorHost/player/chat/UnsentChatLine.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "Platform/DurableFile.hpp"

#include <string>

namespace quorhost::testing {
namespace {

using prylservices::PresenceChatChannel;

const UnsentChatLine line { "profile-1", PresenceChatChannel::global, "Tr\u00e8s \"bien\" \u2603",
    "0f8e6a52-4a8e-4c1e-9d0b-3b5c2f1e7a90" };

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

std::string encodedText(const UnsentChatLine& record)
{
    const auto bytes = record.encoded();
    return { bytes.begin(), bytes.end() };
}

TEST(UnsentChatLine, ALineReadsBackAsWritten)
{
    const auto bytes = line.encoded();
    EXPECT_EQ(UnsentChatLine::decode(bytes), line);
    UnsentChatLine longest = line;
    longest.text.clear();
    for (int character = 0; character < 280; ++character)
        longest.text += "\U0001F600";
    EXPECT_LE(longest.encoded().size(), UnsentChatLine::maximumBytes);
    EXPECT_EQ(UnsentChatLine::decode(longest.encoded()), longest) << "the longest line the chat sends";
}

TEST(UnsentChatLine, WhatIsNotALineTheChatSendsReadsAsNone)
{
    const std::string written = encodedText(line);
    const auto with = [](auto change) {
        UnsentChatLine changed = line;
        change(changed);
        return encodedText(changed);
    };
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        { "no JSON", "{\"channel\":" },
        { "cut short", written.substr(0, written.size() - 1) },
        { "an array", "[" + written + "]" },
        { "another key", written.substr(0, written.size() - 1) + ",\"sent\":true}" },
        { "a key missing", "{\"channel\":\"local\",\"character\":\"profile-1\",\"text\":\"hi\"}" },
        { "a number for the text",
            "{\"channel\":\"local\",\"character\":\"profile-1\",\"nonce\":\"n\",\"text\":7}" },
        { "an unknown channel",
            "{\"channel\":\"friends\",\"character\":\"profile-1\",\"nonce\":\"n\",\"text\":\"hi\"}" },
        { "a character id with a slash", with([](UnsentChatLine& l) { l.character = "../profile"; }) },
        { "no character", with([](UnsentChatLine& l) { l.character.clear(); }) },
        { "a nonce with a slash", with([](UnsentChatLine& l) { l.nonce = "a/b"; }) },
        { "a blank text", with([](UnsentChatLine& l) { l.text = "   "; }) },
        { "a control character", with([](UnsentChatLine& l) { l.text = "a\u0007b"; }) },
        { "281 characters", with([](UnsentChatLine& l) { l.text = std::string(281, 'a'); }) },
        { "more bytes than a line takes",
            written.substr(0, written.size() - 1) + std::string(UnsentChatLine::maximumBytes, ' ') + "}" },
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(UnsentChatLine::decode(bytesOf(refused.text))) << refused.what;
    EXPECT_TRUE(UnsentChatLine::decode(bytesOf(std::string(" ") + written + " "))) << "JSON's own spaces";
}

class UnsentChatLinesTest : public testsupport::TemporaryFolderTest { };

// The next start's history holds the line again for its character alone, and a line released is gone from
// disk; a record that does not read holds nothing, with a warning.
TEST_F(UnsentChatLinesTest, AHeldLineIsHeldAgainByTheNextStartsHistoryUntilReleased)
{
    const auto unsent = folder() / "Tellurim" / "UnsentChatLines";
    {
        ChatHistory run;
        run.keepUnsentIn("profile-1", unsent);
        run.hold("profile-1", { line.text, line.channel, line.nonce });
        run.markWithConnection("profile-1", prylservices::PresenceContext { 1, "rom", "profile-1", 1 });
    }
    ChatHistory next;
    next.keepUnsentIn("profile-2", unsent);
    EXPECT_FALSE(next.held("profile-2")) << "another character holds the line";
    next.keepUnsentIn("profile-1", unsent);
    const auto* held = next.held("profile-1");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->text, line.text);
    EXPECT_EQ(held->channel, line.channel);
    EXPECT_EQ(held->nonce, line.nonce);
    EXPECT_FALSE(held->handedOver || held->withConnection) << "a line of an earlier run goes out again";
    EXPECT_TRUE(next.release("profile-1"));

    ChatHistory after;
    after.keepUnsentIn("profile-1", unsent);
    EXPECT_FALSE(after.held("profile-1"));

    platform::replaceFile(unsent / "profile-1.untold", bytesOf("{\"channel\":\"local\""), ".untold-");
    LoggedMessages logged;
    ChatHistory corrupt;
    corrupt.keepUnsentIn("profile-1", unsent);
    EXPECT_FALSE(corrupt.held("profile-1"));
    EXPECT_TRUE(logged.take().join('\n').contains(
        "A chat line kept unsent for character profile-1 does not read and is passed over."));
}

// A line its sender sent again after a restart, under the nonce it went out with before, shows once.
TEST(ChatHistoryLines, ALineSentAgainUnderItsNonceIsKeptOnce)
{
    const auto entry = [](std::string id, std::string player, std::optional<std::string> nonce) {
        prylservices::PresenceChatEntry made;
        made.message.id = std::move(id);
        made.message.player = std::move(player);
        made.message.nonce = std::move(nonce);
        return made;
    };
    ChatHistory history;
    history.keep(
        "me", { entry("1", "ash", "n1"), entry("2", "gary", "n1"), entry("3", "ash", std::nullopt) });
    const auto& kept = history.keep("me",
        { entry("4", "ash", "n1"), entry("5", "ash", "n2"), entry("6", "ash", std::nullopt),
            entry("1", "ash", "n1") });
    std::vector<std::string> ids;
    for (const auto& shown : kept)
        ids.push_back(shown.id());
    EXPECT_EQ(ids, (std::vector<std::string> { "1", "2", "3", "5", "6" }));
}

} // namespace
} // namespace quorhost::testing
