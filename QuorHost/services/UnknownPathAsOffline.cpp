/*
 * Wraps a network path monitor and passes its reports on through a lambda that turns unknown into
 * unsatisfied.
 */
#include "QuorHost/services/UnknownPathAsOffline.hpp"

namespace quorhost {

namespace {

class UnknownPathAsOffline final : public platform::NetworkPathMonitor {
public:
    explicit UnknownPathAsOffline(std::unique_ptr<platform::NetworkPathMonitor> monitor)
        : m_monitor(std::move(monitor))
    {
    }

    void start(std::function<void(platform::NetworkPathStatus)> handler) override
    {
        // The lambda owns the handler and does not capture this object, so delivering a report
        // touches no member of the wrapper.
        m_monitor->start([handler = std::move(handler)](platform::NetworkPathStatus status) {
            handler(status == platform::NetworkPathStatus::unknown ? platform::NetworkPathStatus::unsatisfied
                                                                   : status);
        });
    }
    void cancel() override { m_monitor->cancel(); }

private:
    // Must not be null: start() and cancel() forward to it without a check.
    std::unique_ptr<platform::NetworkPathMonitor> m_monitor;
};

} // namespace

std::unique_ptr<platform::NetworkPathMonitor> unknownPathAsOffline(
    std::unique_ptr<platform::NetworkPathMonitor> monitor)
{
    return std::make_unique<UnknownPathAsOffline>(std::move(monitor));
}

} // namespace quorhost
