/*
 * Turns one character's held chat lines into a canonical JSON record and back. Reading takes a
 * record whole or not at all: one line that fails decodedLine, or one member too many, gives none
 * for the entire record. encoded() makes none of these checks, so whoever fills `lines` keeps to
 * the limits that decode() enforces.
 */
#include "QuorHost/player/chat/UnsentChatLine.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/JsonReading.hpp"
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylPresenceNetwork/PresenceChatCodec.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"

namespace quorhost {

namespace {

// One line of the record: its channel, nonce and text, and nothing else.
std::optional<UnsentChatLine> decodedLine(const nlohmann::json& object)
{
    if (!object.is_object())
        return std::nullopt;
    // An unknown channel falls back to local just so the line can be built; the check below still
    // refuses it. A missing member, or one that is no string, throws, and decode() turns that into
    // none.
    const auto channel = prylservices::presenceChatChannel(object.at("channel").get<std::string>());
    UnsentChatLine line { channel.value_or(prylservices::PresenceChatChannel::local),
        object.at("text").get<std::string>(), object.at("nonce").get<std::string>() };
    if (!channel || !prylpresence::validID(line.nonce)
        || !prylpresence::PresenceChatCodec::validChatText(
            line.text, prylpresence::PresenceChatCodec::maximumCharacters))
        return std::nullopt;
    return line;
}

} // namespace

bool UnsentChat::validID(const std::string& id)
{
    return prylnetwork::ProfileWire::identifier(id);
}

std::vector<std::uint8_t> UnsentChat::encoded() const
{
    nlohmann::json written = nlohmann::json::array();
    for (const UnsentChatLine& line : lines)
        written.push_back({ { "channel", std::string(prylservices::rawValue(line.channel)) },
            { "nonce", line.nonce }, { "text", line.text } });
    const std::string encodedText
        = platform::canonicalJson(nlohmann::json { { "character", character }, { "lines", written } });
    return { encodedText.begin(), encodedText.end() };
}

std::optional<UnsentChat> UnsentChat::decode(std::span<const std::uint8_t> bytes)
{
    // Checked before parsing, so an oversized record costs no parse.
    if (bytes.size() > maximumBytes)
        return std::nullopt;
    try {
        const nlohmann::json object = platform::parseJson(bytes);
        if (!object.is_object())
            return std::nullopt;
        UnsentChat chat { object.at("character").get<std::string>(), {} };
        // An earlier version kept one line, its channel, nonce and text beside the character.
        const bool single = object.size() == 4;
        // A line kept alone makes four members, the present form two (character and lines). A
        // record with three or five is refused here; four with other names throw from at() below.
        if (!single && object.size() != 2)
            return std::nullopt;
        const nlohmann::json written = single
            ? nlohmann::json::array({ nlohmann::json { { "channel", object.at("channel") },
                { "nonce", object.at("nonce") }, { "text", object.at("text") } } })
            : object.at("lines");
        if (!written.is_array() || written.empty() || written.size() > maximumLines
            || !validID(chat.character))
            return std::nullopt;
        for (const nlohmann::json& each : written) {
            std::optional<UnsentChatLine> line = decodedLine(each);
            // decodedLine needs three names and ignores others, so a count of three proves there
            // is nothing else.
            if (!line || each.size() != 3)
                return std::nullopt;
            chat.lines.push_back(std::move(*line));
        }
        return chat;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace quorhost
