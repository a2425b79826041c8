#include "PrylPresenceNetwork/PresenceChatCodec.hpp"
#include "PrylPresenceNetwork/PresenceError.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace {

using nlohmann::json;
using prylpresence::PresenceChatChannel;
using prylpresence::PresenceError;
using prylservices::PresenceChatRegion;
namespace ChatCodec = prylpresence::PresenceChatCodec;

const std::string emeraldROM = "f3ae088181bf583e55daf962a92bb46f4f1d07b7";
const std::string unknownROM = "0123456789abcdef0123456789abcdef01234567";

bool chatRefused(const std::function<void()>& action)
{
    try {
        action();
        return false;
    } catch (const PresenceError& error) {
        return error.errorCase() == PresenceError::invalidMessage;
    }
}

bool chatUnreadable(const std::string& text)
{
    try {
        ChatCodec::decode(text);
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

TEST(PresenceChatCodec, SendWritesExactlyTheChatMembers)
{
    auto frame = json::parse(ChatCodec::send(PresenceChatChannel::global, "hi", "n1", 280));
    EXPECT_EQ(frame,
        (json { { "t", "chat" }, { "v", 1 }, { "channel", "global" }, { "text", "hi" }, { "nonce", "n1" } }));
    EXPECT_NE(ChatCodec::send(PresenceChatChannel::local, "a/b", "n1", 280).find("a\\/b"), std::string::npos);
}

TEST(PresenceChatCodec, SendRefusesRatherThanShortens)
{
    struct Case {
        const char* what;
        std::string text;
        std::string nonce;
        std::int64_t maximum;
    };
    const std::string family = "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9"; // one character, three scalars
    for (const auto& item : std::vector<Case> {
             { "blank", " \n \t", "n1", 280 },
             { "281 of 280", std::string(281, 'a'), "n1", 280 },
             { "20 of 10", std::string(20, 'a'), "n1", 10 },
             { "tab", "a\tb", "n1", 280 },
             { "right-to-left override",
                 "a\xe2\x80\xae"
                 "b",
                 "n1", 280 },
             { "line separator",
                 "a\xe2\x80\xa8"
                 "b",
                 "n1", 280 },
             { "nonce of 65", "hi", std::string(65, 'n'), 280 },
             { "nonce with slash", "hi", "a/b", 280 },
             { "maximum 0", "hi", "n1", 0 },
             { "maximum 281", "hi", "n1", 281 },
             { "joined emoji against 1", family, "n1", 1 },
         }) {
        EXPECT_TRUE(chatRefused([&] {
            ChatCodec::send(PresenceChatChannel::local, item.text, item.nonce, item.maximum);
        })) << item.what;
    }
    EXPECT_NO_THROW(ChatCodec::send(PresenceChatChannel::local, std::string(280, 'a'), "n1", 280));
}

TEST(PresenceChatCodec, DecodesCapabilities)
{
    auto event = ChatCodec::decode(
        R"({"t":"chat_capabilities","v":1,"local":true,"global":false,"max_length":280,"local_hops":2})");
    auto capabilities = std::get<prylpresence::PresenceChatCapabilities>(event);
    EXPECT_TRUE(capabilities.allows(PresenceChatChannel::local));
    EXPECT_FALSE(capabilities.allows(PresenceChatChannel::global));
    EXPECT_EQ(capabilities.maximumLength, 280);
    EXPECT_EQ(capabilities.localHops, 2);

    EXPECT_TRUE(chatRefused([] {
        ChatCodec::decode(
            R"({"t":"chat_capabilities","v":1,"local":true,"global":false,"max_length":280,"local_hops":1})");
    }));
    EXPECT_TRUE(chatRefused([] {
        ChatCodec::decode(
            R"({"t":"chat_capabilities","v":1,"local":true,"global":false,"max_length":0,"local_hops":0})");
    }));
    EXPECT_TRUE(chatRefused([] {
        ChatCodec::decode(
            R"({"t":"chat_capabilities","v":2,"local":true,"global":false,"max_length":280,"local_hops":0})");
    }));
}

TEST(PresenceChatCodec, DecodesMaintenanceAndErrors)
{
    EXPECT_EQ(std::get<prylpresence::PresenceChatMaintenance>(
                  ChatCodec::decode(R"({"t":"maintenance","v":1,"retry_after":3600})"))
                  .retryAfter,
        3600);
    EXPECT_TRUE(chatRefused([] { ChatCodec::decode(R"({"t":"maintenance","v":1,"retry_after":3601})"); }));
    EXPECT_TRUE(chatRefused([] { ChatCodec::decode(R"({"t":"maintenance","v":1,"retry_after":-1})"); }));
    EXPECT_EQ(std::get<prylpresence::PresenceChatError>(
                  ChatCodec::decode(R"({"t":"chat_error","v":1,"code":"rate_limited","nonce":"n1"})")),
        (prylpresence::PresenceChatError { "rate_limited", "n1" }));
    EXPECT_TRUE(chatRefused(
        [] { ChatCodec::decode(R"({"t":"chat_error","v":1,"code":"slow_down","nonce":"n1"})"); }));
    EXPECT_TRUE(chatRefused([] { ChatCodec::decode(R"({"t":"peers","v":1})"); }));
    EXPECT_TRUE(chatRefused([] { ChatCodec::decode(std::string(4097, ' ')); }));
    EXPECT_TRUE(chatUnreadable(R"({"t":"maintenance"})"));
    EXPECT_TRUE(chatUnreadable("not json"));
}

json chatLine()
{
    return json { { "t", "chat" }, { "v", 1 }, { "id", "m1" }, { "channel", "global" }, { "player", "ash" },
        { "name", "Ash" }, { "text", "hello" }, { "sent_at", 1700000000 }, { "g", 3 }, { "m", 1 },
        { "rom", emeraldROM } };
}

TEST(PresenceChatCodec, MessageRules)
{
    struct Case {
        const char* what;
        json members;
        bool accepted;
    };
    for (const auto& item : std::vector<Case> {
             { "plain", json::object(), true },
             { "region of another rom", { { "region", "kanto" } }, false },
             { "region of the rom", { { "region", "hoenn" } }, true },
             { "bad id", { { "id", "m 1" } }, false },
             { "empty name", { { "name", "" } }, false },
             { "name of 33", { { "name", std::string(33, 'a') } }, false },
             { "blank text", { { "text", "  " } }, false },
             { "sent_at 0", { { "sent_at", 0 } }, false },
             { "g -2", { { "g", -2 } }, false },
             { "uppercase rom", { { "rom", "F3AE088181BF583E55DAF962A92BB46F4F1D07B7" } }, false },
             { "bad nonce", { { "nonce", "a/b" } }, false },
             { "region join", { { "kind", "region_join" } }, true },
             { "region join local", { { "kind", "region_join" }, { "channel", "local" } }, false },
             { "region join with nonce", { { "kind", "region_join" }, { "nonce", "n1" } }, false },
             { "region join without region", { { "kind", "region_join" }, { "rom", unknownROM } }, false },
             { "system from quor", { { "system", "restart" }, { "player", "quor" } }, true },
             { "system from another", { { "system", "restart" } }, false },
             { "system local", { { "system", "restart" }, { "player", "quor" }, { "channel", "local" } },
                 false },
             { "system with nonce", { { "system", "restart" }, { "player", "quor" }, { "nonce", "n" } },
                 false },
             { "shutdown_at 0", { { "shutdown_at", 0 } }, false },
         }) {
        auto line = chatLine();
        line.update(item.members);
        EXPECT_EQ(!chatRefused([&] { ChatCodec::decode(line.dump()); }), item.accepted) << item.what;
    }
    for (const auto& members : std::vector<json> { { { "channel", "team" } }, { { "region", "sinnoh" } },
             { { "kind", "party" } }, { { "sent_at", "1" } } }) {
        auto line = chatLine();
        line.update(members);
        EXPECT_TRUE(chatUnreadable(line.dump())) << members.dump();
    }
    auto missing = chatLine();
    missing.erase("rom");
    EXPECT_TRUE(chatUnreadable(missing.dump()));
}

TEST(PresenceChatCodec, RegionsAndSenderLabels)
{
    auto message = std::get<prylpresence::PresenceChatMessage>(ChatCodec::decode(chatLine().dump()));
    EXPECT_EQ(message.displayRegion(), PresenceChatRegion::hoenn);
    EXPECT_EQ(message.senderLabel(), "Ash [Hoenn]");
    message.channel = PresenceChatChannel::local;
    EXPECT_EQ(message.senderLabel(), "Ash");
    message.channel = PresenceChatChannel::global;
    message.rom = unknownROM;
    EXPECT_EQ(message.senderLabel(), "Ash");
    message.rom = "964f951a0fdaf209e4ea1344883ef0d557bb3a80";
    EXPECT_EQ(message.senderLabel(), "Ash [Kanto]");
    message.system = "notice";
    EXPECT_EQ(message.senderLabel(), "Ash");
    EXPECT_FALSE(prylservices::presenceChatRegionForROM("F3AE088181BF583E55DAF962A92BB46F4F1D07B7"));
}

} // namespace
