#include "SessionFixture.hpp"

#include "Platform/CancellationError.hpp"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stop_token>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using namespace std::chrono_literals;
using Reset = NativeFrameObservationReset;

// Holds the emulator thread inside a frame until released, so that requests queue up behind it and are
// then served back to back, before the caller's side has seen any answer.
class FrameGate {
public:
    // Emulator thread, after every frame.
    void pass()
    {
        std::unique_lock lock(m_lock);
        if (!m_closed)
            return;
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_closed; });
        m_held = false;
    }
    // Returns once the thread is held, or false after a generous limit.
    bool holdNextFrame()
    {
        std::unique_lock lock(m_lock);
        m_closed = true;
        return m_changed.wait_for(lock, 60s, [&] { return m_held; });
    }
    void release()
    {
        std::lock_guard lock(m_lock);
        m_closed = false;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_held = false;
};

class SessionCancellation : public SessionTest {
protected:
    SessionCancellation()
    {
        session = std::make_unique<Session>(mailbox, [this](const prylcore::FrameSnapshot&) { gate.pass(); });
    }
    ~SessionCancellation() override
    {
        gate.release();
        session.reset();
    }

    // Queues `operation` straight into the mailbox; the future is ready once the thread has answered it.
    std::future<void> enqueue(SessionOperation operation)
    {
        auto answered = std::make_shared<std::promise<void>>();
        auto future = answered->get_future();
        mailbox->enqueue(std::move(operation), [answered](const SessionOutcome&) { answered->set_value(); });
        return future;
    }

    std::shared_ptr<SessionMailbox> mailbox
        = SessionMailbox::make(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    FrameGate gate;
};

TEST_F(SessionCancellation, aCallerThatAskedToStopIsRefusedBeforeAnythingIsSent)
{
    auto identity = load();
    std::stop_source stopped;
    stopped.request_stop();
    auto observe = [&] {
        run(session->beginNativeFrameObservation(identity.generation, identity.romSHA1, stopped.get_token()));
    };
    EXPECT_TRUE(errorOf<platform::CancellationError>(observe)) << "the thread would answer cancelled";
    run(session->stop());
    EXPECT_TRUE(errorOf<platform::CancellationError>(observe)) << "the mailbox would answer stopped";
}

TEST_F(SessionCancellation, aNativeFrameObservationIsRefusedAsCancelledOnlyWhenItsCallerCancelled)
{
    enum class Meanwhile { nothing, unload, cancelWhileQueued, cancelOnceAccepted };
    struct Row {
        const char* name;
        Meanwhile meanwhile;
        bool refused;
        std::optional<Reset> endedWith; // of an observation handed over; none: still active
    };
    const std::vector<Row> rows {
        { "left alone", Meanwhile::nothing, false, std::nullopt },
        { "ended by a cartridge change", Meanwhile::unload, false, Reset::cartridgeChanged },
        { "cancelled while queued", Meanwhile::cancelWhileQueued, true, std::nullopt },
        { "cancelled once accepted", Meanwhile::cancelOnceAccepted, true, std::nullopt },
    };
    for (const auto& row : rows) {
        auto identity = load();
        play();
        ASSERT_TRUE(gate.holdNextFrame()) << row.name;
        std::stop_source caller;
        auto begun
            = session->beginNativeFrameObservation(identity.generation, identity.romSHA1, caller.get_token());
        if (row.meanwhile == Meanwhile::cancelWhileQueued)
            caller.request_stop();
        if (row.meanwhile == Meanwhile::unload)
            enqueue(sessionoperation::Unload {});
        auto served = enqueue(sessionoperation::CartridgeIdentity {});
        gate.release();
        // The caller's side sees its answer only after this, when everything queued above has been served.
        ASSERT_EQ(served.wait_for(60s), std::future_status::ready) << row.name;
        if (row.meanwhile == Meanwhile::cancelOnceAccepted)
            caller.request_stop();

        std::shared_ptr<NativeFrameObservation> observation;
        auto error = errorOf<NativeFrameObservationError>([&] { observation = run(std::move(begun)); });
        if (row.refused) {
            EXPECT_EQ(error, NativeFrameObservationError(NativeFrameObservationError::Case::cancelled))
                << row.name;
            continue;
        }
        ASSERT_FALSE(error) << row.name;
        EXPECT_EQ(observation->isActive(), !row.endedWith) << row.name;
        if (row.endedWith) {
            EXPECT_EQ(observation->drain().back(), NativeFrameObservationEvent { *row.endedWith })
                << row.name;
        }
    }
}

} // namespace
