#pragma once

#include "PrylServices/PresenceChat.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quorhost {

// The chat lines of this run of the app, by character. Each presence connection starts without the lines of
// the one before it (after Reconnect Server, or leaving and joining again), and the chat keeps showing them.
// Main thread.
class ChatHistory {
public:
    // As many as one connection holds.
    static constexpr std::size_t maximumEntries = 100;

    // Adds the entries of `received` not kept yet for `character` after those kept, keeping the newest
    // maximumEntries; returns all kept for it, oldest first.
    const std::vector<prylservices::PresenceChatEntry>& keep(
        const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received);

private:
    std::map<std::string, std::vector<prylservices::PresenceChatEntry>> m_kept;
};

} // namespace quorhost
