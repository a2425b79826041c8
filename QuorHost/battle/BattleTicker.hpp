#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorhost {

// Calls its tick sixty times a second on a thread of its own, from now until it is destroyed (which waits for
// a tick in progress). Any thread may destroy it, except its own.
class BattleTicker {
public:
    explicit BattleTicker(std::function<void()> tick);
    ~BattleTicker();
    BattleTicker(const BattleTicker&) = delete;
    BattleTicker& operator=(const BattleTicker&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace quorhost
