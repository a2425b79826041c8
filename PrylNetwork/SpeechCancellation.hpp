#pragma once

#include <functional>
#include <memory>

namespace prylnetwork {

// The cancel token every asynchronous start returns. Copies share one token: cancelling any copy runs
// the action once over the token's whole life. Dropping every copy releases the action without running
// it, so the guarded operation goes on. A default-constructed token is inert. Main thread only.
class SpeechCancellation {
public:
    SpeechCancellation() = default;
    explicit SpeechCancellation(std::function<void()> action);

    // The action is taken out before it runs, so a second cancel(), even one made from inside the
    // action, finds nothing.
    void cancel() const;

private:
    struct State {
        std::function<void()> action;
    };
    std::shared_ptr<State> state_;
};

} // namespace prylnetwork
