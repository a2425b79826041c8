#include "QuorHost/player/chat/UnsentChatLine.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylPresenceNetwork/PresenceChatCodec.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"

namespace quorhost {

bool UnsentChatLine::validID(const std::string& id)
{
    return prylnetwork::ProfileWire::identifier(id);
}

std::vector<std::uint8_t> UnsentChatLine::encoded() const
{
    const nlohmann::json object { { "channel", std::string(prylservices::rawValue(channel)) },
        { "character", character }, { "nonce", nonce }, { "text", text } };
    const std::string encodedText = platform::canonicalJson(object);
    return { encodedText.begin(), encodedText.end() };
}

std::optional<UnsentChatLine> UnsentChatLine::decode(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        if (!object.is_object() || object.size() != 4)
            return std::nullopt;
        const auto channel = prylservices::presenceChatChannel(object.at("channel").get<std::string>());
        UnsentChatLine line { object.at("character").get<std::string>(),
            channel.value_or(prylservices::PresenceChatChannel::local), object.at("text").get<std::string>(),
            object.at("nonce").get<std::string>() };
        if (!channel || !validID(line.character) || !prylpresence::validID(line.nonce)
            || !prylpresence::PresenceChatCodec::validChatText(
                line.text, prylpresence::PresenceChatCodec::maximumCharacters))
            return std::nullopt;
        return line;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace quorhost
