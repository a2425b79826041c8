#include "PrylNetwork/SpeechCancellation.hpp"

#include <utility>

namespace prylnetwork {

SpeechCancellation::SpeechCancellation(std::function<void()> action)
    : state_(std::make_shared<State>(State { std::move(action) }))
{
}

void SpeechCancellation::cancel() const
{
    if (!state_)
        return;
    // The action may release the object that holds this token; only locals are used once it runs.
    auto action = std::exchange(state_->action, nullptr);
    if (action)
        action();
}

} // namespace prylnetwork
