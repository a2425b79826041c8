#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {
class SerialWorker;
}

namespace quorhost {

// A failure of the haptic engine, by domain and code.
class HapticError : public std::runtime_error {
public:
    HapticError(std::string domain, long code);
    const std::string& domain() const { return m_domain; }
    long code() const { return m_code; }

    // The engine's domain; its codes for a server that went away, a stopped engine and a missing player get
    // one immediate second attempt.
    static constexpr const char* engineDomain = "com.apple.CoreHaptics";
    static constexpr long serverInterrupted = -4805;
    static constexpr long engineNotRunning = -4811;
    static constexpr long invalidPlayer = -4812;

private:
    std::string m_domain;
    long m_code;
};

class GameplayHapticPlayer {
public:
    virtual ~GameplayHapticPlayer() = default;
    virtual void play() = 0;
};

// The device that taps. Its calls run only on the haptics queue.
class GameplayHapticBackend {
public:
    virtual ~GameplayHapticBackend() = default;
    virtual void setHandlers(std::function<void(int reason)> stopped, std::function<void()> reset) = 0;
    virtual void start() = 0;
    virtual std::unique_ptr<GameplayHapticPlayer> makePlayer() = 0;
    virtual void stop() = 0;
};

// Counters of the press haptics, for inspection only; created at 0 and only ever incremented.
class GameplayHapticDiagnostics {
public:
    static GameplayHapticDiagnostics& shared();

    void count(const std::string& name);
    void error(const HapticError& error);
    void stopped(int reason);
    std::uint64_t counter(const std::string& name) const;
    std::string lastError() const;
    int lastStop() const;

private:
    mutable std::mutex m_lock;
    std::map<std::string, std::uint64_t> m_counters;
    std::string m_lastError;
    int m_lastStop = 0;
};

// One short tap for every new press of a gameplay key, played on a serial queue of its own: the engine is
// started lazily, restarted after it stops or resets, a tap later than 80 ms after its press is dropped,
// only the latest press may play, and after a failure nothing is tried for 250 ms. The main thread only
// takes a lock and queues a block.
class GameplayPressHaptics : public std::enable_shared_from_this<GameplayPressHaptics> {
public:
    using Task = std::function<void()>;

    struct Options {
        std::function<std::unique_ptr<GameplayHapticBackend>()> makeEngine;
        // Runs tasks one after another, in order, off the main thread; default: a queue of its own.
        std::function<void(Task)> enqueue;
        // Seconds of a monotonic clock; default: the steady clock.
        std::function<double()> now;
        GameplayHapticDiagnostics* diagnostics = nullptr;
    };

    static constexpr double freshness = 0.08;
    static constexpr double backoff = 0.25;

    static std::shared_ptr<GameplayPressHaptics> make(Options options);
    ~GameplayPressHaptics();

    // Main thread.
    void setActive(bool active);
    void press();

private:
    struct Gate {
        bool active = false;
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
    };
    explicit GameplayPressHaptics(Options options);
    void runActivation();
    void runDeactivation();
    void runTap(std::uint64_t generation, std::uint64_t sequence, double requestTime);
    void runStopped(int reason, std::uint64_t identity);
    void runReset(std::uint64_t identity);
    void ensureStarted();
    void recordFailure(const HapticError& error);
    bool gateActive();
    // Whether the press is still the latest and was made no later than now, and whether it is fresh.
    std::pair<bool, bool> check(std::uint64_t generation, std::uint64_t sequence, double requestTime);
    void enqueue(Task task);

    Options m_options;
    GameplayHapticDiagnostics& m_diagnostics;
    // The haptics' own serial queue ("com.tellurim.quor.press-haptics"), unless the options enqueue.
    std::unique_ptr<platform::SerialWorker> m_queue;
    std::mutex m_gateLock;
    Gate m_gate;
    // Queue only.
    std::unique_ptr<GameplayHapticBackend> m_engine;
    std::unique_ptr<GameplayHapticPlayer> m_player;
    std::uint64_t m_engineID = 0;
    bool m_running = false;
    double m_retryAfter = 0;
};

} // namespace quorhost
