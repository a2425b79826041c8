#include "SessionFixture.hpp"

#include <atomic>
#include <mutex>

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

TEST(SessionFrameObserver, seesEveryCapturedFrameInOrder)
{
    std::mutex lock;
    std::vector<std::uint64_t> sequences;
    auto mailbox = SessionMailbox::make(false, FrameDeliveryPolicy::latest, EmulationCadence::hardware);
    EmulatorSession session(mailbox, [&](const prylcore::FrameSnapshot& frame) {
        std::lock_guard guard(lock);
        sequences.push_back(frame.sequence());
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
}

} // namespace
