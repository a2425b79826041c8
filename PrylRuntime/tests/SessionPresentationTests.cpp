/*
 * Runs a session with a per-frame overlay callback and a bare emulator session with a frame
 * observer, and checks what each hands out. The first group changes the view width, lets the
 * callback draw, then takes finished packets or destroys the session while a drawing is under way.
 * The second group records frames from inside the observer and compares neighbours once the
 * session is paused. Callbacks run while the test thread goes on, so what both sides touch is
 * atomic or held under a mutex.
 */
#include "SessionFixture.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace prylruntime;
using namespace sessiontest;

class SessionPresentation : public SessionTest {
protected:
    // Replaces the fixture's session with one that draws an overlay over the whole canvas of each frame
    // after sequence `drawAfter`, and nothing for earlier frames.
    void drawOverlays(std::shared_ptr<std::atomic<std::uint64_t>> drawAfter)
    {
        // The callback holds its own share of the threshold, so the counter lives as long as the
        // session may call it, even after the test's local pointer is gone. Raising or lowering
        // the value takes effect at the next call.
        session = std::make_unique<Session>(false, FrameDeliveryPolicy::ordered, EmulationCadence::hardware,
            [drawAfter](const prylcore::FrameSnapshot& frame) -> std::optional<Bytes> {
                if (frame.sequence() <= drawAfter->load())
                    return std::nullopt;
                // The overlay has to match the canvas of this very frame: a widened frame needs
                // the larger count, a plain one the fixed size. A frame captured before the view
                // changed can still arrive, so the size is asked for each time.
                auto byteCount = frame.extendedView() ? frame.extendedView()->overlayByteCount()
                                                      : prylcore::FrameSnapshot::byteCount;
                return Bytes(std::size_t(byteCount), 0x80);
            });
    }
};

TEST_F(SessionPresentation, widensTheFramesAsRequested)
{
    const prylcore::ExtendedViewSides sides(16, 16, 8, 8);
    load();
    session->setExtendedView(sides);
    play();
    auto frame = frameWhere([](const auto& frame) { return frame.extendedView().has_value(); });
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->extendedView()->sides(), sides);
    EXPECT_EQ(
        frame->extendedView()->rgbx().size(), std::size_t(sides.canvasWidth() * sides.canvasHeight() * 4));
    // Frames captured with the old sides may still be on their way, so the test waits for one
    // without an extended view instead of checking the next frame.
    session->setExtendedView(prylcore::ExtendedViewSides::off);
    EXPECT_TRUE(frameWhere([](const auto& frame) { return !frame.extendedView(); }));
}

TEST_F(SessionPresentation, handsEachFrameOnWithTheOverlayDrawnForIt)
{
    // No sequence exceeds UINT64_MAX, so the callback returns nothing until the threshold is
    // lowered below.
    auto drawAfter = std::make_shared<std::atomic<std::uint64_t>>(UINT64_MAX);
    drawOverlays(drawAfter);
    load();
    session->setExtendedView(prylcore::ExtendedViewSides(8, 8, 0, 0));
    auto identity = play();
    // Overlays are drawn only for reserved frames, which nobody takes before their overlay is attached: an
    // overlay whose frame was taken meanwhile could not be checked against it and would count as invalid.
    auto reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    auto memory = run(session->captureReservedMemory(reservation));
    // Lowering the threshold to the captured frame makes the next one the first to be drawn. If
    // the capture is frame 40, the three idle frames that follow, 41 to 43, get overlays. The
    // store must come before the advance, or those frames would pass undrawn.
    drawAfter->store(memory.frameSequence);
    run(session->advanceReservedInput(
        GuardedInputBatch(memory.frameSequence,
            { prylcore::RAMExpectation(cartridge::savingAddress, { 0, 0, 0, 0 }) },
            prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys(), 3) }, 3)),
        reservation));
    // Drawing goes on after the advance returns. Waiting until nothing is pending or executing
    // lets the packets below carry their overlays and keeps the counters still while they are
    // read.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto snapshot = session->presentationProcessingSnapshot();
        return snapshot.attached >= 1 && snapshot.pendingFrames == 0 && snapshot.executingFrames == 0;
    }));
    std::optional<prylcore::PresentationPacket> withOverlay;
    // Taking packets until none is left also passes over earlier ones without an overlay; the last
    // packet with both an overlay and a wide view is kept.
    while (auto packet = session->takePresentationPacket()) {
        if (packet->overlayRGBA() && packet->frame().extendedView())
            withOverlay = packet;
    }
    ASSERT_TRUE(withOverlay);
    EXPECT_TRUE(withOverlay->overlayCoversCanvas());
    auto snapshot = session->presentationProcessingSnapshot();
    EXPECT_TRUE(snapshot.enabled);
    EXPECT_GE(snapshot.presentedWithOverlay, 1u);
    EXPECT_EQ(snapshot.invalidOutputs, 0u);
    EXPECT_LE(snapshot.maximumRetainedFrames, 2);
}

TEST_F(SessionPresentation, endsItsProcessingWithTheSession)
{
    // The callback uses this flag by reference, so the session must be gone before the test
    // returns. The sleep keeps the flag up long enough for the wait to see it, and makes it likely
    // that the reset falls in the middle of a drawing.
    std::atomic<bool> drawing { false };
    session = std::make_unique<Session>(false, FrameDeliveryPolicy::ordered, EmulationCadence::hardware,
        [&](const prylcore::FrameSnapshot&) -> std::optional<Bytes> {
            drawing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            drawing = false;
            return std::nullopt;
        });
    load();
    play();
    ASSERT_TRUE(testsupport::waitUntil([&] { return drawing.load(); }));
    session.reset();
    EXPECT_FALSE(drawing) << "the processor's run finished before the session was gone";
}

TEST(SessionFrameObserver, seesEveryCapturedFrameInOrderOnTheNamedEmulatorThread)
{
    std::mutex lock;
    std::vector<std::uint64_t> sequences;
    std::string threadName;
    auto mailbox = SessionMailbox::make(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    // The session is declared after the mutex and the vectors its observer uses, so it is
    // destroyed before them. The guard taken at the end of the test is declared later still and is
    // released first.
    EmulatorSession session(mailbox, [&](const prylcore::FrameSnapshot& frame) {
        std::array<char, 16> name {};
        pthread_getname_np(pthread_self(), name.data(), name.size());
        std::lock_guard guard(lock);
        sequences.push_back(frame.sequence());
        threadName = name.data();
    });
    testsupport::runTask(session.load(testROM()));
    testsupport::runTask(session.resume());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard guard(lock);
        return sequences.size() >= 5;
    }));
    testsupport::runTask(session.pause());
    std::lock_guard guard(lock);
    for (std::size_t index = 1; index < sequences.size(); ++index)
        EXPECT_EQ(sequences[index], sequences[index - 1] + 1);
    EXPECT_EQ(threadName, "Tellurim.Emulat") << "the system keeps 15 characters of the name";
}

// The frame before is carried in each frame as it was published, its memory captured once for both.
TEST(SessionFrameObserver, carriesEachFramesMemoryOnAsTheNextFramesPrevious)
{
    // Six frames give five neighbouring pairs. The observer stops adding at this count, so the
    // wait for exactly six cannot be missed, and the vector does not go on gathering memory
    // snapshots.
    constexpr std::size_t kept = 6;
    std::mutex lock;
    std::vector<prylcore::FrameSnapshot> frames;
    auto mailbox = SessionMailbox::make(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    EmulatorSession session(mailbox, [&](const prylcore::FrameSnapshot& frame) {
        std::lock_guard guard(lock);
        if (frames.size() < kept)
            frames.push_back(frame);
    });
    testsupport::runTask(session.load(testROM()));
    testsupport::runTask(session.resume());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard guard(lock);
        return frames.size() == kept;
    }));
    testsupport::runTask(session.pause());
    std::lock_guard guard(lock);
    for (std::size_t index = 1; index < frames.size(); ++index) {
        const auto& before = frames[index - 1];
        const auto& previous = frames[index].previousNativeMemory();
        ASSERT_TRUE(previous) << index;
        EXPECT_EQ(previous->sequence, before.sequence());
        EXPECT_EQ(previous->emulatorFrame, before.emulatorFrame());
        EXPECT_EQ(previous->memory, before.memory());
        // Equal contents would also pass with a second copy; the same data address shows that both
        // snapshots share one buffer.
        EXPECT_EQ(previous->memory.ewram().data(), before.memory().ewram().data()) << "captured twice";
    }
}

} // namespace
