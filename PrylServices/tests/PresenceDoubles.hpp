/*
 * Stands in for the account and the connection that presence code talks to, with no network behind
 * either. The account hands out a configuration carrying its credential and revision, and the
 * session turns that into a context with a new generation on each start. Tests change the
 * account's state or token, set fields to script the session, and push changes through the
 * session's callback. Counters and recorded lists then show what the code under test did.
 */
#pragma once

#include "PrylServices/PresenceAccount.hpp"

#include <memory>
#include <stdexcept>
#include <vector>

// An account and presence sessions whose every move the test makes.
namespace prylservices::doubles {

class InMemoryAccount final : public PresenceAccount {
public:
    InMemoryAccount()
        : profile_(ServiceProfile::make("Tellurim", "https://play.example.org", "player-1",
            ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt))
    {
    }

    State state() const override { return state_; }
    std::optional<ServiceProfile> profile() const override { return profile_; }
    std::uint64_t credentialRevision() const override { return revision_; }
    // There is a configuration only while connected with a profile and a token, so a rejected
    // credential yields none until it is replaced. A profile with no path prefix gives an empty
    // one.
    std::optional<PresenceConfiguration> presenceConfiguration() const override
    {
        if (state_ != State::connected || !profile_ || !token_)
            return std::nullopt;
        return PresenceConfiguration::make(QUrl(QString::fromStdString(profile_->origin)),
            prylnetwork::SpeechTLSPolicy::systemTrust(), profile_->playerID, *token_, revision_,
            profile_->pathPrefix.value_or(""));
    }
    // Acts only on the credential now in use, for the same player. Rejecting revision 1 drops the
    // token and moves to revision 2, so a late repeat for revision 1 changes nothing.
    void rejectPresenceCredential(std::uint64_t revision, const std::string& playerID) override
    {
        if (state_ == State::connected && revision == revision_ && token_ && profile_
            && profile_->playerID == playerID) {
            token_.reset();
            ++revision_;
        }
    }

    void setState(State state) { state_ = state; }
    // Raises the revision first and puts it in the token: from revision 1 the new token is
    // "token-2-0123456789".
    void replaceCredential() { token_ = "token-" + std::to_string(++revision_) + "-0123456789"; }
    bool hasToken() const { return token_.has_value(); }

private:
    State state_ = State::connected;
    std::optional<ServiceProfile> profile_;
    std::uint64_t revision_ = 1;
    std::optional<std::string> token_ = "token-1-0123456789";
};

class ScriptedPresenceSession final : public PresenceSession {
public:
    PresenceContext start(const PresenceConfiguration& configuration, const std::string& romID) override
    {
        // Throws before anything is counted, so `starts` holds successful starts only and an
        // earlier context stays.
        if (failStart)
            throw std::runtime_error("The presence connection could not start.");
        ++starts;
        // The generation is not reset by stop(), so a context from before a restart differs from
        // the new one even for the same game and player.
        context = PresenceContext { ++generation, romID, configuration.playerID,
            configuration.credentialRevision };
        return *context;
    }
    void stop() override
    {
        // Counted even when nothing was running.
        ++stops;
        context.reset();
    }
    PresenceSnapshot snapshot() override
    {
        // A snapshot needs a successful start() with no stop() since.
        if (!context)
            throw std::runtime_error("The presence session has no context.");
        return PresenceSnapshot { context, PresenceStatus::connected, rosterReceived, peers, std::nullopt };
    }
    bool publish(const std::optional<PresencePosition>& position) override
    {
        published.push_back(position);
        return true;
    }
    bool sendChat(PresenceChatChannel, const std::string& text, const std::string& nonce = {}) override
    {
        chats.push_back(text);
        nonces.push_back(nonce);
        return true;
    }
    void tick() override { ++ticks; }
    PresenceChatSnapshot chatSnapshot() const override
    {
        return PresenceChatSnapshot { context, std::nullopt, {}, std::nullopt, false };
    }

    // What the service would report next.
    void report(PresenceStatus status, std::optional<PresenceContext> reported)
    {
        // The context is the caller's and need not be the current one, so a test can report a
        // stale or absent one. The roster counts as received here whatever `rosterReceived` says.
        if (onChange)
            onChange(PresenceSnapshot { reported, status, true, peers, 5 });
    }

    bool failStart = false;
    int starts = 0;
    int stops = 0;
    int ticks = 0;
    std::uint64_t generation = 0;
    std::optional<PresenceContext> context;
    std::vector<PresencePeer> peers;
    // Whether the roster came since the connection was made: none comes back at once after it was lost.
    bool rosterReceived = true;
    std::vector<std::optional<PresencePosition>> published;
    std::vector<std::string> chats;
    // The nonce each line was given; empty for a new one.
    std::vector<std::string> nonces;
};

} // namespace prylservices::doubles
