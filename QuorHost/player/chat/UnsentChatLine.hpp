#pragma once

#include "PrylTradeStorage/told/UntoldFolder.hpp"

#include "PrylServices/PresenceChat.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorhost {

// The chat line a character's player wrote while the chat waited for the connection, kept on disk until
// the service took it, so that an app that stops first sends it at its next start: the character, the
// channel it was written to, the text as the chat sends it, and the nonce it goes out with every time.
struct UnsentChatLine {
    // Far above a line of 280 characters of four bytes each and its names, far below the folder's limit.
    static constexpr std::size_t maximumBytes = 4096;

    std::string character;
    prylservices::PresenceChatChannel channel = prylservices::PresenceChatChannel::local;
    std::string text;
    std::string nonce;

    const std::string& id() const { return character; }
    // A character id as the service writes it.
    static bool validID(const std::string& id);
    // Canonical JSON.
    std::vector<std::uint8_t> encoded() const;
    // The line `bytes` encode, its text one the chat sends and its nonce one the service takes; none for
    // anything else.
    static std::optional<UnsentChatLine> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const UnsentChatLine&) const = default;
};

// The lines kept, one file per character, in "Tellurim/UnsentChatLines" beside the other records of what is
// still to be done for a player.
using UnsentChatLines = pryltradestorage::UntoldRecords<UnsentChatLine>;

} // namespace quorhost
