#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

namespace quorhost {

// A panel's refresh loop, keyed by what the refreshes depend on: a new key ends the running loop and, when
// the loop may run, refreshes at once and then again one period after each refresh has finished. An empty
// key stops it. Main thread only.
class PollingLoop : public QObject {
public:
    using Refresh = std::function<QCoro::Task<>()>;

    PollingLoop(std::chrono::milliseconds period, Refresh refresh, QObject* parent = nullptr);

    // Restarts the loop when `key` differs from the last one; `run` says whether the new loop refreshes.
    void follow(const QString& key, bool run);
    void setPeriod(std::chrono::milliseconds period) { m_period = period; }
    const QString& key() const { return m_key; }

private:
    static QCoro::Task<> pass(QPointer<PollingLoop> loop, std::uint64_t generation);

    std::chrono::milliseconds m_period;
    Refresh m_refresh;
    QString m_key;
    std::uint64_t m_generation = 0;
    QTimer m_timer;
};

} // namespace quorhost
