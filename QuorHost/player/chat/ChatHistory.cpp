#include "QuorHost/player/chat/ChatHistory.hpp"

#include <algorithm>
#include <exception>

namespace quorhost {

Q_LOGGING_CATEGORY(chatLog, "tellurim.chat")

namespace {

bool sameLine(const prylservices::PresenceChatMessage& kept, const prylservices::PresenceChatMessage& line)
{
    return kept.id == line.id || (line.nonce && kept.nonce == line.nonce && kept.player == line.player);
}

} // namespace

void ChatHistory::keepUnsentIn(const std::string& character, const std::filesystem::path& folder)
{
    if (!UnsentChatLine::validID(character) || m_unsent.contains(character))
        return;
    const UnsentChatLines& unsent = m_unsent.emplace(character, folder).first->second;
    try {
        for (UnsentChatLine& line : unsent.kept([](const std::string& id) {
                 qCWarning(chatLog) << "A chat line kept unsent for character" << id.c_str()
                                    << "does not read and is passed over.";
             })) {
            if (line.character != character || m_held.contains(character))
                continue;
            m_held[character] = { std::move(line.text), line.channel, std::move(line.nonce) };
            qCInfo(chatLog) << "A chat line written offline before the app stopped is kept, to be sent once "
                               "the chat is connected.";
        }
    } catch (const std::exception& error) {
        qCWarning(chatLog) << "The chat line kept unsent could not be read, so it is not sent:"
                           << error.what();
    }
}

const std::vector<prylservices::PresenceChatEntry>& ChatHistory::keep(
    const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received)
{
    auto& kept = m_kept[character];
    for (const auto& entry : received)
        if (std::ranges::none_of(kept, [&](const auto& old) { return sameLine(old.message, entry.message); }))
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

const UnsentChatLines* ChatHistory::unsentFolder(const std::string& character) const
{
    const auto found = m_unsent.find(character);
    return found == m_unsent.end() ? nullptr : &found->second;
}

void ChatHistory::hold(const std::string& character, HeldLine line)
{
    if (const auto* unsent = unsentFolder(character)) {
        try {
            unsent->keep(UnsentChatLine { character, line.channel, line.text, line.nonce });
        } catch (const std::exception& error) {
            qCWarning(chatLog)
                << "A chat line written offline could not be kept on disk, so it is lost if the "
                   "app stops before it is sent:"
                << error.what();
        }
    }
    m_held[character] = std::move(line);
}

void ChatHistory::markWithConnection(
    const std::string& character, std::optional<prylservices::PresenceContext> withConnection)
{
    const auto found = m_held.find(character);
    if (found == m_held.end())
        return;
    found->second.handedOver = found->second.handedOver || withConnection.has_value();
    found->second.withConnection = std::move(withConnection);
}

bool ChatHistory::release(const std::string& character)
{
    if (m_held.erase(character) == 0)
        return false;
    if (const auto* unsent = unsentFolder(character)) {
        try {
            unsent->forget(character);
        } catch (const std::exception& error) {
            qCWarning(chatLog)
                << "A chat line kept unsent could not be forgotten on disk, so a later start may "
                   "send it again:"
                << error.what();
        }
    }
    return true;
}

} // namespace quorhost
