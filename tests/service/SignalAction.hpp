#pragma once

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// Signals the service fake answers in its event loop rather than in a signal handler, which may do no more
// than note that one came: each time one of them arrives, its action runs once the loop next turns. One
// object per signal; from construction on, a signal that arrives before the loop runs is answered as soon as
// it starts.
namespace fakeservice {

class SignalAction {
public:
    SignalAction(std::initializer_list<int> handled, std::function<void()> action);
    // The signals take their default action again.
    ~SignalAction();
    SignalAction(const SignalAction&) = delete;
    SignalAction& operator=(const SignalAction&) = delete;

private:
    std::vector<int> signals_;
    int reader_ = -1;
    int writer_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace fakeservice
