// The chat lines kept unsent across a restart: their record, and the history that holds them again.

#include "LoggedMessages.hpp"
#include "QuorHost/player/chat/ChatHistory.hpp"
#include "QuorHost/player/chat/UnsentChatLine.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include "Platform/DurableFile.hpp"

#include <string>

namespace quorhost::testing {
namespace {

using prylservices::PresenceChatChannel;

// Quotes and characters outside ASCII make the round trip cover JSON escaping and UTF-8. The
// one-line record below spells the same text out by hand, so a change here must be made there too.
const UnsentChatLine first { PresenceChatChannel::global, "Tr\u00e8s \"bien\" \u2603",
    "0f8e6a52-4a8e-4c1e-9d0b-3b5c2f1e7a90" };
const UnsentChatLine second { PresenceChatChannel::local, "Anyone?", "1a2b3c4d-4a8e-4c1e-9d0b-3b5c2f1e7a90" };
const UnsentChat chat { "profile-1", { first, second } };

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}

std::string encodedText(const UnsentChat& record)
{
    const auto bytes = record.encoded();
    return { bytes.begin(), bytes.end() };
}

// The record an earlier version kept: one line beside its character.
const std::string singleLineRecord = "{\"channel\":\"global\",\"character\":\"profile-1\",\"nonce\":\""
    + first.nonce + "\",\"text\":\"Tr\u00e8s \\\"bien\\\" \u2603\"}";

TEST(UnsentChat, TheLinesReadBackAsWrittenInOrder)
{
    EXPECT_EQ(UnsentChat::decode(chat.encoded()), chat);
    UnsentChat longest { "profile-1", {} };
    // Fills the record to both limits at once. U+1F600 takes four bytes in UTF-8, so 280 of them
    // are 1120 bytes of text a line, yet they pass the limit that refuses 281 plain letters:
    // length is counted in characters, not bytes.
    for (std::size_t index = 0; index < UnsentChat::maximumLines; ++index) {
        UnsentChatLine line = first;
        line.text.clear();
        for (int character = 0; character < 280; ++character)
            line.text += "\U0001F600";
        longest.lines.push_back(line);
    }
    // Decoding refuses a record over maximumBytes, so if the fullest one grew past it, lines the
    // chat had written would be lost at the next start.
    EXPECT_LE(longest.encoded().size(), UnsentChat::maximumBytes);
    EXPECT_EQ(UnsentChat::decode(longest.encoded()), longest) << "the most and longest lines the chat keeps";
    EXPECT_EQ(UnsentChat::decode(bytesOf(singleLineRecord)), (UnsentChat { "profile-1", { first } }))
        << "the record of one line an earlier version kept";
}

TEST(UnsentChat, WhatIsNotLinesTheChatSendsReadsAsNone)
{
    const std::string written = encodedText(chat);
    // Alters a copy of the good record and encodes it. Encoding does not hold the bad value back,
    // so the refusal is left to decode.
    const auto with = [](auto change) {
        UnsentChat changed = chat;
        change(changed);
        return encodedText(changed);
    };
    // The cases that add to the good record drop its closing brace with size() - 1 and put it back
    // after the addition, so the text stays valid JSON. In the last one the addition is
    // maximumBytes spaces, which JSON allows, so size alone turns it down.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        { "no JSON", "{\"character\":" },
        { "cut short", written.substr(0, written.size() - 1) },
        { "an array", "[" + written + "]" },
        { "another key", written.substr(0, written.size() - 1) + ",\"sent\":true}" },
        { "a line with another key",
            "{\"character\":\"profile-1\",\"lines\":[{\"channel\":\"local\",\"nonce\":\"n\",\"sent\":1,"
            "\"text\":\"hi\"}]}" },
        { "a line without its nonce",
            "{\"character\":\"profile-1\",\"lines\":[{\"channel\":\"local\",\"text\":\"hi\"}]}" },
        { "a line that is no object", "{\"character\":\"profile-1\",\"lines\":[\"hi\"]}" },
        { "a number for the text",
            "{\"character\":\"profile-1\",\"lines\":[{\"channel\":\"local\",\"nonce\":\"n\",\"text\":7}]}" },
        { "an unknown channel",
            "{\"character\":\"profile-1\",\"lines\":[{\"channel\":\"friends\",\"nonce\":\"n\",\"text\":"
            "\"hi\"}]}" },
        { "an earlier record without its nonce",
            "{\"channel\":\"local\",\"character\":\"profile-1\",\"sent\":1,\"text\":\"hi\"}" },
        { "a character id with a slash", with([](UnsentChat& c) { c.character = "../profile"; }) },
        { "no character", with([](UnsentChat& c) { c.character.clear(); }) },
        { "no lines", with([](UnsentChat& c) { c.lines.clear(); }) },
        { "more lines than are kept",
            with([](UnsentChat& c) { c.lines.resize(UnsentChat::maximumLines + 1, first); }) },
        { "a nonce with a slash", with([](UnsentChat& c) { c.lines[1].nonce = "a/b"; }) },
        { "a blank text", with([](UnsentChat& c) { c.lines[1].text = "   "; }) },
        { "a control character", with([](UnsentChat& c) { c.lines[0].text = "a\u0007b"; }) },
        { "281 characters", with([](UnsentChat& c) { c.lines[1].text = std::string(281, 'a'); }) },
        { "more bytes than the lines take",
            written.substr(0, written.size() - 1) + std::string(UnsentChat::maximumBytes, ' ') + "}" },
    };
    for (const auto& refused : cases)
        EXPECT_FALSE(UnsentChat::decode(bytesOf(refused.text))) << refused.what;
    EXPECT_TRUE(UnsentChat::decode(bytesOf(std::string(" ") + written + " "))) << "JSON's own spaces";
}

class UnsentChatLinesTest : public testsupport::TemporaryFolderTest { };

// The next start's history holds the lines again, in order, for their character alone, each sent anew, and
// a line released is gone from disk, the others kept; the record an earlier version kept is held too. A
// record that does not read holds nothing, with a warning.
TEST_F(UnsentChatLinesTest, HeldLinesAreHeldAgainByTheNextStartsHistoryUntilReleased)
{
    const auto unsent = folder() / "Tellurim" / "UnsentChatLines";
    {
        // The inner block ends this history's life before the next one opens the folder, as a
        // restart would, so what is held later must come from disk.
        ChatHistory run;
        run.keepUnsentIn("profile-1", unsent);
        EXPECT_TRUE(run.hold("profile-1", { first.text, first.channel, first.nonce }));
        EXPECT_TRUE(run.hold("profile-1", { second.text, second.channel, second.nonce }));
        // Ties the first line to a connection of this run. The mark must not outlive the run: the
        // history read back below has to show withConnection unset for both lines.
        run.markWithConnection(
            "profile-1", first.nonce, prylservices::PresenceContext { 1, "rom", "profile-1", 1 });
    }
    ChatHistory next;
    // Another character asks first, which shows that its lines stay apart and that the look leaves
    // profile-1's record in place.
    next.keepUnsentIn("profile-2", unsent);
    EXPECT_TRUE(next.held("profile-2").empty()) << "another character holds the lines";
    next.keepUnsentIn("profile-1", unsent);
    const auto& held = next.held("profile-1");
    ASSERT_EQ(held.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        const UnsentChatLine& written = chat.lines[index];
        EXPECT_EQ(held[index].text, written.text);
        EXPECT_EQ(held[index].channel, written.channel);
        EXPECT_EQ(held[index].nonce, written.nonce);
        EXPECT_FALSE(held[index].withConnection) << "a line of an earlier run goes out again";
    }
    EXPECT_TRUE(next.release("profile-1", first.nonce));
    // A separate reader looks at the folder while next is still alive, so the release must have
    // reached the disk by the time it returned.
    EXPECT_EQ(UnsentChatLines(unsent).kept(), (std::vector { UnsentChat { "profile-1", { second } } }));
    EXPECT_TRUE(next.release("profile-1", second.nonce));
    // The line is already gone, so a second release reports false.
    EXPECT_FALSE(next.release("profile-1", second.nonce));
    ChatHistory after;
    after.keepUnsentIn("profile-1", unsent);
    EXPECT_TRUE(after.held("profile-1").empty());

    // Written straight to the character's file, past ChatHistory, since the current code writes
    // its lines as a list.
    platform::replaceFile(unsent / "profile-1.untold", bytesOf(singleLineRecord), ".untold-");
    ChatHistory upgraded;
    upgraded.keepUnsentIn("profile-1", unsent);
    ASSERT_EQ(upgraded.held("profile-1").size(), 1u) << "the line an earlier version kept was not held";
    EXPECT_EQ(upgraded.held("profile-1").front().text, first.text);

    platform::replaceFile(unsent / "profile-1.untold", bytesOf("{\"channel\":\"local\""), ".untold-");
    // Set up before the read, so that the warning given during keepUnsentIn is caught.
    LoggedMessages logged;
    ChatHistory corrupt;
    corrupt.keepUnsentIn("profile-1", unsent);
    EXPECT_TRUE(corrupt.held("profile-1").empty());
    EXPECT_TRUE(logged.take().join('\n').contains(
        "The chat lines kept unsent for character profile-1 do not read and are passed over."));
}

// No more lines wait than the record keeps.
TEST(ChatHistoryLines, NoMoreLinesAreHeldThanTheRecordKeeps)
{
    ChatHistory history;
    // Each line gets its own nonce, so the refusal after the loop comes from the count and not
    // from a repeated nonce.
    for (std::size_t index = 0; index < UnsentChat::maximumLines; ++index)
        EXPECT_TRUE(history.hold("me", { "line", PresenceChatChannel::local, std::to_string(index) }));
    EXPECT_FALSE(history.hold("me", { "one more", PresenceChatChannel::local, "more" }));
    EXPECT_EQ(history.held("me").size(), UnsentChat::maximumLines);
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
    // A nonce counts together with its player: n1 from ash and n1 from gary are two lines, and
    // both stay.
    history.keep(
        "me", { entry("1", "ash", "n1"), entry("2", "gary", "n1"), entry("3", "ash", std::nullopt) });
    // Entry 4 repeats ash's n1 and gives way to entry 1, and entry 1 itself comes back under a
    // known id. Entry 6 stays beside 3, as two lines without a nonce are not taken for the same
    // one. That leaves 1, 2, 3, 5, 6, in the order they were first kept.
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
