#pragma once

#include "PrylServices/PresenceChat.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorhost {

// The chat lines of this run of the app, by character. Each presence connection starts without the lines of
// the one before it (after Reconnect Server, or leaving and joining again), and the chat keeps showing them;
// so too the line a character's player wrote while its chat waited for the connection, until it is sent.
// Main thread.
class ChatHistory {
public:
    // As many as one connection holds.
    static constexpr std::size_t maximumEntries = 100;

    // A line written while the chat waited for the connection, and the channel it was written to.
    struct HeldLine {
        std::string text;
        prylservices::PresenceChatChannel channel = prylservices::PresenceChatChannel::local;
    };

    // Adds the entries of `received` not kept yet for `character` after those kept, keeping the newest
    // maximumEntries; returns all kept for it, oldest first.
    const std::vector<prylservices::PresenceChatEntry>& keep(
        const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received);

    // The line held for `character`, or null.
    const HeldLine* held(const std::string& character) const;
    void hold(const std::string& character, HeldLine line) { m_held[character] = std::move(line); }
    // Forgets the line held for `character`; whether there was one.
    bool release(const std::string& character) { return m_held.erase(character) > 0; }

private:
    std::map<std::string, std::vector<prylservices::PresenceChatEntry>> m_kept;
    std::map<std::string, HeldLine> m_held;
};

} // namespace quorhost
