#pragma once

#include "PrylPresenceNetwork/PresenceClock.hpp"
#include "PrylPresenceNetwork/PresenceSocket.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A clock the test sets, and a socket the test drives by hand: it records what the session asks of it and
// delivers the events the test chooses.
namespace presencetest {

class ManualPresenceClock final : public prylpresence::PresenceClock {
public:
    double now() const override { return reading; }
    double reading = 0;
};

class ScriptedPresenceSocket final : public prylpresence::PresenceSocket {
public:
    void start(const prylpresence::PresenceConfiguration&, EventHandler event) override
    {
        started = true;
        handler = std::move(event);
    }
    void send(std::string text, SendCompletion completion) override
    {
        sent.push_back(std::move(text));
        completions.push_back(std::move(completion));
    }
    void cancel() override { cancelled = true; }

    void deliver(const prylpresence::PresenceSocketEvent& event) { handler(event); }
    // Answers the oldest unanswered send.
    void complete(bool ok = true)
    {
        auto completion = std::move(completions.at(answered++));
        completion(ok);
    }

    bool started = false;
    bool cancelled = false;
    EventHandler handler;
    std::vector<std::string> sent;
    std::vector<SendCompletion> completions;
    std::size_t answered = 0;
};

} // namespace presencetest
