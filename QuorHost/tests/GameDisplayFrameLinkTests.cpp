#include "QuorHost/display/DisplayDiagnostics.hpp"
#include "QuorHost/display/GameDisplay.hpp"
#include "QuorHost/tests/FakeDisplayView.hpp"
#include "QuorHost/tests/ShownDisplay.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QQuickRenderControl>
#include <QQuickWindow>

namespace quorhost::testing {
namespace {

using testsupport::waitUntil;

// A window driven by hand: nothing draws it but the test, and every render pass the window asks for is
// counted.
struct ControlledWindow {
    QQuickRenderControl control;
    QQuickWindow window { &control };
    GameDisplay display { window.contentItem() };
    int renderPasses = 0;

    ControlledWindow()
    {
        QObject::connect(&control, &QQuickRenderControl::renderRequested, [this] { ++renderPasses; });
    }
};

TEST(GameDisplayFrameLink, TicksAtTheDisplayRateWithoutAskingForARenderPass)
{
    ControlledWindow window;
    int ticks = 0;
    const auto link = window.display.makeFrameLink([&](double) { ++ticks; });
    // The link keeps time by itself: no window frame is needed for it to tick.
    ASSERT_TRUE(waitUntil([&] { return ticks >= 3; }));
    // Nothing in the scene changed: a render pass would draw the whole window again for nothing.
    EXPECT_EQ(window.renderPasses, 0);
}

// Counts the frames a window is asked for: a render loop without vsync (a software GL under X) draws the
// whole window at each such request, whether the scene changed or not.
class FrameRequestCounter : public QObject {
public:
    int requests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            ++requests;
        return QObject::eventFilter(watched, event);
    }
};

// The player's display in a shown window, with every frame the window is asked for counted too.
struct ShownDisplayWithRequests : ShownDisplay {
    FrameRequestCounter frameRequests;

    ShownDisplayWithRequests()
        : ShownDisplay(QSize(480, 320))
    {
        window.installEventFilter(&frameRequests);
    }

    std::uint64_t callbacks() const { return DisplayDiagnosticsStore::shared().metrics().displayCallbacks; }
};

TEST(GameDisplayFrameLink, TheWindowIsAskedForAFrameOncePerGameFrameAndNotWhileNothingChanges)
{
    ShownDisplayWithRequests shown;
    shown.player.displayFrames().setPresentationPacket(prylcore::PresentationPacket(testFrame(1, 1)));
    shown.player.displayFrames().setActive(true);
    ASSERT_TRUE(
        waitUntil([&] { return shown.display.submission().sequence == 1u && shown.framesSwapped > 0; }));
    const int startingRequests = shown.frameRequests.requests;
    const int startingFrames = shown.framesSwapped;

    constexpr int gameFrames = 20;
    for (std::uint64_t sequence = 2; sequence < 2 + gameFrames; ++sequence) {
        shown.player.displayFrames().setPresentationPacket(
            prylcore::PresentationPacket(testFrame(1, sequence)));
        ASSERT_TRUE(waitUntil([&] { return shown.display.submission().sequence == sequence; }));
    }
    // The clock keeps running over a picture that no longer changes.
    const std::uint64_t idleFrom = shown.callbacks();
    ASSERT_TRUE(waitUntil([&] { return shown.callbacks() >= idleFrom + 30; }));

    // One frame for each new picture, and one more for a picture still on its way at the start.
    EXPECT_LE(shown.frameRequests.requests - startingRequests, gameFrames + 1);
    EXPECT_LE(shown.framesSwapped - startingFrames, gameFrames + 1);
}

} // namespace
} // namespace quorhost::testing
