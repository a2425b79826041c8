#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// Stand-ins for the transport and the clock, so client tests decide exactly which events arrive and when.
namespace prylservices::doubles {

// Records every request; the test plays the events of the latest one.
class ScriptedHTTPClient final : public prylnetwork::SpeechHTTPClient {
public:
    struct Sent {
        prylnetwork::HTTPRequest request;
        prylnetwork::SpeechTLSPolicy tls;
        prylnetwork::HTTPEventHandler event;
        std::shared_ptr<bool> cancelled;
    };

    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        auto cancelled = std::make_shared<bool>(false);
        sent.push_back(Sent { std::move(request), std::move(tls), std::move(event), cancelled });
        return prylnetwork::SpeechCancellation([cancelled] { *cancelled = true; });
    }

    void play(const prylnetwork::HTTPEvent& event) { sent.back().event(event); }
    void head(int status, std::vector<std::pair<std::string, std::string>> headers)
    {
        play(prylnetwork::HTTPEvent::response(prylnetwork::HTTPHead(status, headers)));
    }
    void body(const std::string& bytes)
    {
        play(prylnetwork::HTTPEvent::data({ bytes.begin(), bytes.end() }));
    }
    void complete(std::optional<prylnetwork::HTTPFailure> failure = std::nullopt)
    {
        play(prylnetwork::HTTPEvent::completed(failure));
    }
    // A whole JSON reply with the given status.
    void reply(int status, const std::string& json)
    {
        head(status,
            { { "Content-Type", "application/json" }, { "Content-Length", std::to_string(json.size()) } });
        body(json);
        complete();
    }

    std::vector<Sent> sent;
};

// A clock that moves only when told; timers fire when their time is reached.
class ManualScheduler final : public prylnetwork::SpeechScheduler {
public:
    double now() const override { return now_; }

    prylnetwork::SpeechCancellation schedule(double after, std::function<void()> action) override
    {
        auto id = next_++;
        timers_[id] = Timer { now_ + std::max(after, 0.0), std::move(action) };
        return prylnetwork::SpeechCancellation([this, id] { timers_.erase(id); });
    }

    void advance(double seconds)
    {
        now_ += seconds;
        // One due timer at a time: an action may cancel or schedule others.
        for (;;) {
            auto due = std::find_if(timers_.begin(), timers_.end(),
                [this](const auto& entry) { return entry.second.due <= now_; });
            if (due == timers_.end())
                return;
            auto action = std::move(due->second.action);
            timers_.erase(due);
            action();
        }
    }

    // Moves the clock without running timers, as when their turn on the event loop has not come yet.
    void jump(double seconds) { now_ += seconds; }

    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        double due;
        std::function<void()> action;
    };
    double now_ = 1000;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, Timer> timers_;
};

} // namespace prylservices::doubles
