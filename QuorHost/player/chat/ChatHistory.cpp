/*
 * Keeps two lists for each character: the lines received, merged over successive connections, and
 * the lines written but not yet taken by the service. The second list is mirrored to a folder once
 * keepUnsentIn has named one; each later change to which lines are held rewrites that record
 * through store. Memory leads and the disk follows, so a failed write is logged and the lines stay
 * held for this run. Callers should name the folder before holding lines, or those lines reach the
 * disk only with a later write.
 */
#include "QuorHost/player/chat/ChatHistory.hpp"

#include <algorithm>
#include <exception>

namespace quorhost {

Q_LOGGING_CATEGORY(chatLog, "tellurim.chat")

namespace {

bool sameLine(const prylservices::PresenceChatMessage& kept, const prylservices::PresenceChatMessage& line)
{
    // The nonce counts only when the line has one and the player is the same; otherwise two lines
    // without a nonce would pass for one.
    return kept.id == line.id || (line.nonce && kept.nonce == line.nonce && kept.player == line.player);
}

} // namespace

void ChatHistory::keepUnsentIn(const std::string& character, const std::filesystem::path& folder)
{
    // An entry in `m_unsent` marks the folder as read already. Reading it again would hold the
    // same lines twice.
    if (!UnsentChat::validID(character) || m_unsent.contains(character))
        return;
    const UnsentChatLines& unsent = m_unsent.emplace(character, folder).first->second;
    std::vector<HeldLine> earlier;
    try {
        for (UnsentChat& chat : unsent.kept([](const std::string& id) {
                 qCWarning(chatLog) << "The chat lines kept unsent for character" << id.c_str()
                                    << "do not read and are passed over.";
             })) {
            // A record is used only if the character written in it is the one asked for.
            if (chat.character != character)
                continue;
            for (UnsentChatLine& line : chat.lines) {
                // `withConnection` stays empty, so a line read back counts as waiting and can be
                // sent.
                earlier.push_back({ std::move(line.text), line.channel, std::move(line.nonce) });
                qCInfo(chatLog) << "A chat line written offline before the app stopped is kept, to be sent "
                                   "once the chat is connected.";
            }
        }
    } catch (const std::exception& error) {
        qCWarning(chatLog) << "The chat lines kept unsent could not be read, so they are not sent:"
                           << error.what();
    }
    if (earlier.empty())
        return;
    auto& held = m_held[character];
    // Put in front to keep the order of writing: with A and B from disk and C held since, the
    // result is A, B, C.
    held.insert(
        held.begin(), std::make_move_iterator(earlier.begin()), std::make_move_iterator(earlier.end()));
    store(character, "the lines written since may be lost if the app stops before they are sent");
}

const std::vector<prylservices::PresenceChatEntry>& ChatHistory::keep(
    const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received)
{
    auto& kept = m_kept[character];
    for (const auto& entry : received)
        if (std::ranges::none_of(kept, [&](const auto& old) { return sameLine(old.message, entry.message); }))
            kept.push_back(entry);
    // Cuts from the front, where the oldest are: with 103 kept, the first 3 go.
    if (kept.size() > maximumEntries)
        kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(maximumEntries));
    return kept;
}

const std::vector<ChatHistory::HeldLine>& ChatHistory::held(const std::string& character) const
{
    // Static, so that the reference returned for an unknown character stays valid after the call.
    static const std::vector<HeldLine> none;
    const auto found = m_held.find(character);
    return found == m_held.end() ? none : found->second;
}

void ChatHistory::store(const std::string& character, const char* what) const
{
    const auto unsent = m_unsent.find(character);
    if (unsent == m_unsent.end())
        return;
    try {
        const std::vector<HeldLine>& lines = held(character);
        if (lines.empty()) {
            // An empty list removes the record, so a later start finds nothing to send again.
            unsent->second.forget(character);
            return;
        }
        UnsentChat chat { character, {} };
        for (const HeldLine& line : lines)
            chat.lines.push_back({ line.channel, line.text, line.nonce });
        unsent->second.keep(chat);
    } catch (const std::exception& error) {
        qCWarning(chatLog) << "The chat lines written offline could not be kept on disk, so" << what << ":"
                           << error.what();
    }
}

bool ChatHistory::hold(const std::string& character, HeldLine line)
{
    auto& held = m_held[character];
    // Checked before adding, so a full list stays as it was and the disk is not written.
    if (held.size() >= UnsentChat::maximumLines)
        return false;
    held.push_back(std::move(line));
    store(character, "they are lost if the app stops before they are sent");
    return true;
}

void ChatHistory::markWithConnection(const std::string& character, const std::string& nonce,
    std::optional<prylservices::PresenceContext> withConnection)
{
    const auto found = m_held.find(character);
    if (found == m_held.end())
        return;
    for (HeldLine& line : found->second)
        if (line.nonce == nonce)
            line.withConnection = withConnection;
}

bool ChatHistory::release(const std::string& character, const std::string& nonce)
{
    const auto found = m_held.find(character);
    if (found == m_held.end()
        || std::erase_if(found->second, [&](const HeldLine& line) { return line.nonce == nonce; }) == 0)
        return false;
    store(character, "a later start may send a line sent already, which the others see once");
    return true;
}

std::size_t ChatHistory::releaseAll(const std::string& character)
{
    const auto found = m_held.find(character);
    if (found == m_held.end())
        return 0;
    const std::size_t released = found->second.size();
    // The emptied list stays in the map, and store takes it as the sign to forget the record on
    // disk.
    found->second.clear();
    store(character, "a later start may send them still");
    return released;
}

} // namespace quorhost
