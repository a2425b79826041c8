#pragma once

#include "QuorHost/player/chat/UnsentChatLine.hpp"

#include "PrylServices/PresenceChat.hpp"

#include <QLoggingCategory>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorhost {

Q_DECLARE_LOGGING_CATEGORY(chatLog)

// The chat lines of this run of the app, by character. Each presence connection starts without the lines of
// the one before it (after Reconnect Server, or leaving and joining again), and the chat keeps showing them;
// so too the lines a character's player wrote while its chat waited for the connection, in order, each until
// the service took it. Main thread.
class ChatHistory {
public:
    // As many as one connection holds.
    static constexpr std::size_t maximumEntries = 100;

    // A line written while the chat waited for the connection, and the channel it was written to.
    struct HeldLine {
        std::string text;
        prylservices::PresenceChatChannel channel = prylservices::PresenceChatChannel::local;
        // Names the line to the service every time it goes out, so that a line sent twice shows once.
        std::string nonce;
        // The connection it is with, which has not given it back yet; none once it is with none.
        std::optional<prylservices::PresenceContext> withConnection = {};
    };

    // Adds the entries of `received` not kept yet for `character` after those kept, keeping the newest
    // maximumEntries; returns all kept for it, oldest first. A line its sender sent again (the same player
    // and nonce) is not kept twice.
    const std::vector<prylservices::PresenceChatEntry>& keep(
        const std::string& character, const std::vector<prylservices::PresenceChatEntry>& received);

    // From now on the lines held for `character` are kept in `folder` too until the service took each; the
    // lines an earlier run kept there are held again, before any held since. A record that does not read is
    // passed over with a warning. Only the first call for a character reads the folder.
    void keepUnsentIn(const std::string& character, const std::filesystem::path& folder);
    // The lines held for `character`, in the order written.
    const std::vector<HeldLine>& held(const std::string& character) const;
    // Holds `line` for `character` after those held, on disk too; a line the disk does not take is still
    // held for the run. False, holding nothing, while UnsentChat::maximumLines are held.
    bool hold(const std::string& character, HeldLine line);
    // The connection the held line of `nonce` is with now, or none; the disk keeps it either way.
    void markWithConnection(const std::string& character, const std::string& nonce,
        std::optional<prylservices::PresenceContext> withConnection);
    // Forgets the held line of `nonce`, on disk too; whether there was one.
    bool release(const std::string& character, const std::string& nonce);
    // Forgets every line held for `character`; how many there were.
    std::size_t releaseAll(const std::string& character);

private:
    // Writes the lines held for `character` to its folder, if one is known; `what` says in a warning what a
    // failure leaves.
    void store(const std::string& character, const char* what) const;

    std::map<std::string, std::vector<prylservices::PresenceChatEntry>> m_kept;
    std::map<std::string, std::vector<HeldLine>> m_held;
    std::map<std::string, UnsentChatLines> m_unsent;
};

} // namespace quorhost
