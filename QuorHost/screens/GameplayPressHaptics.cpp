/*
 * Plays short taps for key presses through an engine that is driven from one serial queue, and
 * drops taps that have become stale. setActive() and press() change m_gate under its lock and
 * queue a task, which later compares the values it captured with the gate as it is by then. The
 * engine, its player and the running state have no lock, since only queue tasks and the destructor
 * use them. Tasks hold weak pointers, so waiting work neither keeps the object alive nor runs
 * after it is gone.
 */
#include "GameplayPressHaptics.hpp"

#include "Platform/SerialWorker.hpp"

#include <chrono>

namespace quorhost {

// The base class is initialized before the members, so the message reads the domain before it is
// moved from. A stopped engine reads "com.apple.CoreHaptics:-4811".
HapticError::HapticError(std::string domain, long code)
    : std::runtime_error(domain + ":" + std::to_string(code))
    , m_domain(std::move(domain))
    , m_code(code)
{
}

GameplayHapticDiagnostics& GameplayHapticDiagnostics::shared()
{
    static GameplayHapticDiagnostics diagnostics;
    return diagnostics;
}

void GameplayHapticDiagnostics::count(const std::string& name)
{
    std::lock_guard lock(m_lock);
    ++m_counters[name];
}

void GameplayHapticDiagnostics::error(const HapticError& error)
{
    std::lock_guard lock(m_lock);
    ++m_counters["errors"];
    m_lastError = error.domain() + ":" + std::to_string(error.code());
}

void GameplayHapticDiagnostics::stopped(int reason)
{
    std::lock_guard lock(m_lock);
    ++m_counters["stops"];
    m_lastStop = reason;
}

std::uint64_t GameplayHapticDiagnostics::counter(const std::string& name) const
{
    std::lock_guard lock(m_lock);
    // A lookup with find() leaves the map unchanged, so asking for a name that was never counted
    // gives 0 without creating it.
    const auto found = m_counters.find(name);
    return found == m_counters.end() ? 0 : found->second;
}

std::string GameplayHapticDiagnostics::lastError() const
{
    std::lock_guard lock(m_lock);
    return m_lastError;
}

int GameplayHapticDiagnostics::lastStop() const
{
    std::lock_guard lock(m_lock);
    return m_lastStop;
}

std::shared_ptr<GameplayPressHaptics> GameplayPressHaptics::make(Options options)
{
    // The constructor is private, which rules out std::make_shared. The object must be owned by a
    // shared_ptr, or weak_from_this() would give the tasks an empty pointer and none of them would
    // run.
    return std::shared_ptr<GameplayPressHaptics>(new GameplayPressHaptics(std::move(options)));
}

// m_diagnostics reads m_options, so m_options has to stay declared before it.
GameplayPressHaptics::GameplayPressHaptics(Options options)
    : m_options(std::move(options))
    , m_diagnostics(m_options.diagnostics ? *m_options.diagnostics : GameplayHapticDiagnostics::shared())
{
    if (!m_options.enqueue)
        m_queue = std::make_unique<platform::SerialWorker>();
    if (!m_options.now) {
        m_options.now = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

GameplayPressHaptics::~GameplayPressHaptics()
{
    // The queue goes before the engine that its tasks use. The handlers are then emptied before
    // stop(), so that this stop is not reported back.
    m_queue.reset();
    if (m_engine) {
        m_engine->setHandlers([](int) {}, [] {});
        m_engine->stop();
    }
}

void GameplayPressHaptics::enqueue(Task task)
{
    if (m_queue)
        m_queue->post(std::move(task));
    else
        m_options.enqueue(std::move(task));
}

void GameplayPressHaptics::setActive(bool active)
{
    {
        std::lock_guard lock(m_gateLock);
        if (m_gate.active == active)
            return;
        m_gate.active = active;
        // The generation tells apart two active periods. A press made in generation 1 is dropped
        // after a quick off and on, as the gate is then at 3.
        ++m_gate.generation;
    }
    // Queued after the lock is released: the task takes the same lock, which is not recursive, and
    // would deadlock under an enqueue option that ran it on the spot.
    enqueue([weak = weak_from_this(), active] {
        if (auto self = weak.lock())
            active ? self->runActivation() : self->runDeactivation();
    });
}

void GameplayPressHaptics::press()
{
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
    double requestTime = 0;
    {
        std::lock_guard lock(m_gateLock);
        requestTime = m_options.now();
        if (!m_gate.active)
            return;
        generation = m_gate.generation;
        // Each accepted press outdates those still waiting: with presses 4 and 5 queued, 4 finds
        // the gate at 5 and is dropped.
        sequence = ++m_gate.sequence;
    }
    m_diagnostics.count("core_requests");
    enqueue([weak = weak_from_this(), generation, sequence, requestTime] {
        if (auto self = weak.lock())
            self->runTap(generation, sequence, requestTime);
    });
}

bool GameplayPressHaptics::gateActive()
{
    std::lock_guard lock(m_gateLock);
    return m_gate.active;
}

std::pair<bool, bool> GameplayPressHaptics::check(
    std::uint64_t generation, std::uint64_t sequence, double requestTime)
{
    std::lock_guard lock(m_gateLock);
    const double now = m_options.now();
    // A press stamped later than the clock's present reading counts as not current. For a press at
    // 10.00 s, a check at 10.05 s finds it fresh and one at 10.10 s does not.
    const bool current = m_gate.active && m_gate.generation == generation && m_gate.sequence == sequence
        && requestTime <= now;
    return { current, now - requestTime <= freshness };
}

// Keeps the engine but forgets that it runs and drops its player, so the next ensureStarted()
// starts the same engine again and makes a new player.
void GameplayPressHaptics::recordFailure(const HapticError& error)
{
    m_diagnostics.error(error);
    m_running = false;
    m_player.reset();
}

void GameplayPressHaptics::runActivation()
{
    // The gate may have closed while this task waited. Starting now spares the first tap the wait
    // for the engine.
    if (!gateActive())
        return;
    try {
        ensureStarted();
    } catch (const HapticError& error) {
        recordFailure(error);
        m_retryAfter = m_options.now() + backoff;
    }
}

void GameplayPressHaptics::runDeactivation()
{
    m_running = false;
    m_player.reset();
    // A new number makes stop and reset reports of the old engine that are still queued fail their
    // identity check.
    ++m_engineID;
    if (m_engine) {
        m_engine->setHandlers([](int) {}, [] {});
        m_engine->stop();
        m_engine.reset();
    }
    m_diagnostics.count("lifecycle_stops");
}

// Does only the steps still missing, so it can pick up after a failure at any of them. If start()
// throws, the engine is kept and the next call begins with start(). Failures are left to the
// caller to catch.
void GameplayPressHaptics::ensureStarted()
{
    if (!m_engine) {
        auto engine = m_options.makeEngine();
        const std::uint64_t identity = ++m_engineID;
        // The handlers only queue their work, so the engine's state stays on the queue whichever
        // thread reports. They hold weak pointers because this object owns the engine, and a
        // strong one would keep both alive forever.
        engine->setHandlers(
            [weak = weak_from_this(), identity](int reason) {
                if (auto self = weak.lock()) {
                    self->enqueue([weak, reason, identity] {
                        if (auto self = weak.lock())
                            self->runStopped(reason, identity);
                    });
                }
            },
            [weak = weak_from_this(), identity] {
                if (auto self = weak.lock()) {
                    self->enqueue([weak, identity] {
                        if (auto self = weak.lock())
                            self->runReset(identity);
                    });
                }
            });
        m_engine = std::move(engine);
        m_diagnostics.count("engine_creations");
    }
    if (!m_running) {
        m_engine->start();
        m_running = true;
        m_diagnostics.count("starts");
    }
    if (!m_player) {
        m_player = m_engine->makePlayer();
        m_diagnostics.count("player_creations");
    }
}

// Leaves the engine stopped; the next tap or activation starts it again. A reset, in contrast,
// restarts it at once while active.
void GameplayPressHaptics::runStopped(int reason, std::uint64_t identity)
{
    if (identity != m_engineID)
        return;
    m_diagnostics.stopped(reason);
    m_running = false;
    m_player.reset();
}

void GameplayPressHaptics::runReset(std::uint64_t identity)
{
    if (identity != m_engineID)
        return;
    m_diagnostics.count("resets");
    m_running = false;
    m_player.reset();
    if (!gateActive())
        return;
    try {
        ensureStarted();
    } catch (const HapticError& error) {
        recordFailure(error);
        m_retryAfter = m_options.now() + backoff;
    }
}

void GameplayPressHaptics::runTap(std::uint64_t generation, std::uint64_t sequence, double requestTime)
{
    // Asked again before each slow step, since starting the engine can outlast the 80 ms in which
    // a tap is still wanted.
    const auto stillWanted = [&] {
        const auto [current, fresh] = check(generation, sequence, requestTime);
        if (!current || !fresh)
            m_diagnostics.count("expired_or_cancelled");
        return current && fresh;
    };
    if (!stillWanted())
        return;
    // A tap during the pause is dropped, not postponed: after a failure at 5.00 s, presses handled
    // before 5.25 s stay silent.
    if (m_options.now() < m_retryAfter) {
        m_diagnostics.count("recovery_backoff");
        return;
    }
    // The second pass is for recoverable failures. On engineNotRunning, recordFailure() clears the
    // running state, so the next ensureStarted() restarts the engine and makes a new player.
    // Another error code, a second failure or a press that has expired meanwhile begins the pause
    // instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!stillWanted())
            return;
        try {
            ensureStarted();
            if (!stillWanted())
                return;
            if (!m_player)
                throw HapticError(HapticError::engineDomain, HapticError::invalidPlayer);
            m_player->play();
            m_diagnostics.count("submitted");
            return;
        } catch (const HapticError& error) {
            recordFailure(error);
            const bool recoverable = error.domain() == HapticError::engineDomain
                && (error.code() == HapticError::serverInterrupted
                    || error.code() == HapticError::engineNotRunning
                    || error.code() == HapticError::invalidPlayer);
            const auto [current, fresh] = check(generation, sequence, requestTime);
            if (attempt == 0 && recoverable && current && fresh) {
                m_diagnostics.count("recovery_attempts");
                continue;
            }
            m_retryAfter = m_options.now() + backoff;
            return;
        }
    }
}

} // namespace quorhost
