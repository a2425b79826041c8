#include "QuorHost/display/GameDisplay.hpp"

#include <gtest/gtest.h>

#include <QQuickRenderControl>
#include <QQuickWindow>

namespace quorhost::testing {
namespace {

// A window driven by hand: each polish is one window frame, and every render pass the window asks for is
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

TEST(GameDisplayFrameLink, TicksEveryWindowFrameWithoutForcingARenderPass)
{
    ControlledWindow window;
    int ticks = 0;
    const auto link = window.display.makeFrameLink([&](double) { ++ticks; });
    window.control.polishItems();
    EXPECT_EQ(ticks, 1);
    // Nothing in the scene changed: a render pass would draw the whole window again for nothing.
    EXPECT_EQ(window.renderPasses, 0);
}

} // namespace
} // namespace quorhost::testing
