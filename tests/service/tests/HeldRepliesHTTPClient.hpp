#pragma once

#include "PrylNetwork/SpeechHTTPClient.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace fakeservice {

// Sends every request through `inner`, and holds back what the service answers to the requests the test
// picks until it releases them: the service has acted on those, their callers have heard nothing yet. A
// caller that cancels meanwhile hears nothing, as from any client. Main thread only.
class HeldRepliesHTTPClient final : public prylnetwork::SpeechHTTPClient {
public:
    using Picks = std::function<bool(const prylnetwork::HTTPRequest&)>;

    explicit HeldRepliesHTTPClient(std::shared_ptr<prylnetwork::SpeechHTTPClient> inner)
        : m_inner(std::move(inner))
    {
    }

    // Holds the answers of the requests `picks` chooses from now on.
    void hold(Picks picks) { m_picks = std::move(picks); }

    // How many held requests the service has answered in full.
    std::size_t answered() const
    {
        return std::count_if(m_held.begin(), m_held.end(), [](const auto& held) {
            return std::any_of(
                held->events.begin(), held->events.end(), [](const prylnetwork::HTTPEvent& event) {
                    return std::holds_alternative<prylnetwork::HTTPEvent::Completed>(event.value);
                });
        });
    }

    // Hands every held answer to its caller, and holds nothing more.
    void release()
    {
        m_picks = nullptr;
        for (const std::shared_ptr<Held>& held : std::exchange(m_held, {})) {
            held->released = true;
            for (const prylnetwork::HTTPEvent& event : std::exchange(held->events, {}))
                if (!held->cancelled)
                    held->event(event);
        }
    }

    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        if (!m_picks || !m_picks(request))
            return m_inner->start(std::move(request), std::move(tls), std::move(event));
        auto held = std::make_shared<Held>();
        held->event = std::move(event);
        m_held.push_back(held);
        const prylnetwork::SpeechCancellation sent = m_inner->start(
            std::move(request), std::move(tls), [held](const prylnetwork::HTTPEvent& happened) {
                if (held->cancelled)
                    return;
                if (held->released)
                    held->event(happened);
                else
                    held->events.push_back(happened);
            });
        return prylnetwork::SpeechCancellation([held, sent] {
            held->cancelled = true;
            sent.cancel();
        });
    }

private:
    struct Held {
        prylnetwork::HTTPEventHandler event;
        std::vector<prylnetwork::HTTPEvent> events;
        bool released = false;
        bool cancelled = false;
    };

    std::shared_ptr<prylnetwork::SpeechHTTPClient> m_inner;
    Picks m_picks;
    std::vector<std::shared_ptr<Held>> m_held;
};

} // namespace fakeservice
