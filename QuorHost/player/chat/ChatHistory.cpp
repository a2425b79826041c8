#include "QuorHost/player/chat/ChatHistory.hpp"

#include <algorithm>

namespace quorhost {

const std::vector<prylservices::PresenceChatEntry>& ChatHistory::keep(
    const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received)
{
    auto& kept = m_kept[character];
    for (const auto& entry : received)
        if (std::ranges::none_of(kept, [&](const auto& old) { return old.id() == entry.id(); }))
            kept.push_back(entry);
    if (kept.size() > maximumEntries)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(maximumEntries));
    return kept;
}

const ChatHistory::HeldLine* ChatHistory::held(const std::string& character) const
{
    const auto found = m_held.find(character);
    return found == m_held.end() ? nullptr : &found->second;
}

} // namespace quorhost
