/*
 * Takes chat messages for sending one at a time and folds incoming chat events into a bounded
 * history. Capabilities have to arrive through receiveChat before sendChat accepts anything, and
 * clearChat forgets them whenever a connection begins or ends. The waiting frame shares pump, and
 * so the one send in flight, with the greeting and the positions.
 */
#include "PrylPresenceNetwork/TLSPresenceSession.hpp"

#include <QUuid>

#include <algorithm>

// The chat side of the presence session.
namespace prylpresence {

namespace {

constexpr std::size_t keptChatEntries = 100;
constexpr std::size_t rememberedNonces = 16;
constexpr double chatInterval = 1.0;

std::string newNonce()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

} // namespace

PresenceChatSnapshot TLSPresenceSession::chatSnapshot() const
{
    return PresenceChatSnapshot { context_, chatCapabilities_, chatEntries_, chatError_, maintenance_ };
}

bool TLSPresenceSession::sendChat(
    PresenceChatChannel channel, const std::string& text, const std::string& given)
{
    if (status_ != PresenceStatus::connected || !chatCapabilities_ || !chatCapabilities_->allows(channel)
        || pendingChat_)
        return false;
    if (readClock() < nextChat_)
        return false;
    auto nonce = given.empty() ? newNonce() : given;
    // Encoding comes first: if it throws, no nonce is stored and the pause does not start.
    auto frame = PresenceChatCodec::send(channel, text, nonce, chatCapabilities_->maximumLength);
    pendingChat_ = std::move(frame);
    sentNonces_.push_back(std::move(nonce));
    if (sentNonces_.size() > rememberedNonces)
        sentNonces_.pop_front();
    // After a message accepted at 20.0, the next is refused at 20.4 and possible again from 21.0.
    nextChat_ = readClock() + chatInterval;
    chatError_.reset();
    notifyChat();
    pump();
    return true;
}

void TLSPresenceSession::receiveChat(const PresenceChatEvent& event, double now)
{
    if (const auto* capabilities = std::get_if<PresenceChatCapabilities>(&event)) {
        // The waiting message was checked against the old capabilities, so a change withdraws it.
        if (chatCapabilities_ != *capabilities && pendingChat_) {
            pendingChat_.reset();
            chatError_ = "channel_unavailable";
        }
        chatCapabilities_ = *capabilities;
        return notifyChat();
    }
    if (const auto* message = std::get_if<PresenceChatMessage>(&event)) {
        // System messages pass even before capabilities arrive.
        bool allowed
            = message->isSystem() || (chatCapabilities_ && chatCapabilities_->allows(message->channel));
        bool localFromAnotherGame = message->channel == PresenceChatChannel::local
            && (!context_ || context_->romID != message->rom);
        bool duplicate = std::any_of(chatEntries_.begin(), chatEntries_.end(),
            [&](const PresenceChatEntry& entry) { return entry.id() == message->id; });
        if (!allowed || localFromAnotherGame || duplicate)
            return;
        chatEntries_.push_back(PresenceChatEntry { *message, now });
        if (chatEntries_.size() > keptChatEntries)
            chatEntries_.erase(chatEntries_.begin(), chatEntries_.end() - keptChatEntries);
        return notifyChat();
    }
    if (const auto* error = std::get_if<PresenceChatError>(&event)) {
        // An error counts just when its nonce is among the last 16 sent on this connection.
        if (!chatCapabilities_
            || std::find(sentNonces_.begin(), sentNonces_.end(), error->nonce) == sentNonces_.end())
            return;
        chatError_ = error->code;
        return notifyChat();
    }
    // What is none of the three above marks maintenance, which lengthens the reconnect delay after
    // the next failure.
    maintenance_ = true;
    notifyChat();
}

void TLSPresenceSession::clearChat(bool keepSystem)
{
    chatCapabilities_.reset();
    // After a lost connection the system messages stay; stopping or a rejected credential empties
    // the history.
    std::erase_if(chatEntries_,
        [keepSystem](const PresenceChatEntry& entry) { return !keepSystem || !entry.message.isSystem(); });
    chatError_.reset();
    pendingChat_.reset();
    sentNonces_.clear();
    nextChat_ = 0;
}

void TLSPresenceSession::notifyChat()
{
    if (auto changed = onChatChange)
        changed(chatSnapshot());
}

} // namespace prylpresence
