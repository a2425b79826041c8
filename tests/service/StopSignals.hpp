#pragma once

#include <QSocketNotifier>

#include <memory>

// SIGTERM and SIGINT (as tools/run and Ctrl-C send them) end the application's event loop once the work
// in hand is done, so that the service fake closes its store as it ends instead of dying with the log
// beside its database. One at a time; from construction on, a signal that arrives before the loop runs
// ends it as soon as it starts.
namespace fakeservice {

class StopSignals {
public:
    StopSignals();
    // The signals take their default action again.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    int reader_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace fakeservice
