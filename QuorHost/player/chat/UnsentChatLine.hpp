#pragma once

#include "PrylTradeStorage/told/UntoldFolder.hpp"

#include "PrylServices/PresenceChat.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorhost {

// A line a character's player wrote while the chat waited for the connection: the channel it was written
// to, the text as the chat sends it, and the nonce it goes out with every time.
struct UnsentChatLine {
    prylservices::PresenceChatChannel channel = prylservices::PresenceChatChannel::local;
    std::string text;
    std::string nonce;

    bool operator==(const UnsentChatLine&) const = default;
};

// The lines of a character written while its chat waited for the connection, in the order written, kept on
// disk until the service took each, so that an app that stops first sends them at its next start.
struct UnsentChat {
    // As many lines as wait at once: a player writes a few while the connection is gone, not a book.
    static constexpr std::size_t maximumLines = 20;
    // Far above that many lines of 280 characters of four bytes each and their names, below the folder's
    // limit.
    static constexpr std::size_t maximumBytes = 32768;

    std::string character;
    std::vector<UnsentChatLine> lines;

    const std::string& id() const { return character; }
    // A character id as the service writes it.
    static bool validID(const std::string& id);
    // Canonical JSON.
    std::vector<std::uint8_t> encoded() const;
    // The lines `bytes` encode, each text one the chat sends and each nonce one the service takes, at least
    // one and at most maximumLines; also the record of an earlier version, which kept one line alone. None
    // for anything else.
    static std::optional<UnsentChat> decode(std::span<const std::uint8_t> bytes);

    bool operator==(const UnsentChat&) const = default;
};

// The lines kept, one file per character, in "Tellurim/UnsentChatLines" beside the other records of what is
// still to be done for a player.
using UnsentChatLines = pryltradestorage::UntoldRecords<UnsentChat>;

} // namespace quorhost
