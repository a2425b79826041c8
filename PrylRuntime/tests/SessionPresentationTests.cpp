#include "SessionFixture.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace prylruntime;
using namespace sessiontest;

class SessionPresentation : public SessionTest {
protected:
    // Replaces the fixture's session with one that draws an overlay over each frame's whole canvas.
    void drawOverlays()
    {
        session = std::make_unique<Session>(false, FrameDeliveryPolicy::ordered, EmulationCadence::hardware,
            [](const prylcore::FrameSnapshot& frame) -> std::optional<Bytes> {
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
    session->setExtendedView(prylcore::ExtendedViewSides::off);
    EXPECT_TRUE(frameWhere([](const auto& frame) { return !frame.extendedView(); }));
}

TEST_F(SessionPresentation, handsEachFrameOnWithTheOverlayDrawnForIt)
{
    drawOverlays();
    load();
    session->setExtendedView(prylcore::ExtendedViewSides(8, 8, 0, 0));
    play();
    std::optional<prylcore::PresentationPacket> withOverlay;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        auto packet = session->takePresentationPacket();
        if (packet && packet->overlayRGBA() && packet->frame().extendedView())
            withOverlay = packet;
        return withOverlay.has_value();
    }));
    EXPECT_TRUE(withOverlay->overlayCoversCanvas());
    auto snapshot = session->presentationProcessingSnapshot();
    EXPECT_TRUE(snapshot.enabled);
    EXPECT_GE(snapshot.presentedWithOverlay, 1u);
    EXPECT_EQ(snapshot.invalidOutputs, 0u);
    EXPECT_LE(snapshot.maximumRetainedFrames, 2);
}

TEST_F(SessionPresentation, endsItsProcessingWithTheSession)
{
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

} // namespace
