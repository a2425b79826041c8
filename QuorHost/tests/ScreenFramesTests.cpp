// How the frames of a real window are numbered: a word counts as seen by the frames that drew it, so a frame
// must count as shown only once the window swapped it to the screen, under the number of the scene it took.

#include "QuorHost/display/ScreenFrames.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace quorhost::testing {
namespace {

using testsupport::waitUntil;

TEST(ScreenFrames, AFrameCountsAsShownOnceSwappedAndDrawsTheSceneHeldWhenTakenSaidLess)
{
    // What the main thread holds: read by the render thread as it takes a frame, while the main thread waits.
    std::atomic<int> scene = 0;
    // Kept by the render thread: the scene each numbered frame took, and the frames swapped.
    std::mutex lock;
    std::map<std::uint64_t, int> taken;
    std::set<std::uint64_t> swapped;
    std::vector<std::uint64_t> shown;
    ScreenFrames frames([&](std::uint64_t frame) {
        const std::lock_guard held(lock);
        EXPECT_TRUE(swapped.contains(frame)) << "frame " << frame << " counted as shown before its swap";
        shown.push_back(frame);
    });
    // The render thread stops with the window, before the frames it counts go.
    QQuickWindow window;
    window.resize(64, 64);
    // Connected before the frames are watched, so called before they hear of a swap; the other after, so
    // called once they numbered the frame taken.
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            const std::lock_guard held(lock);
            swapped.insert(frames.taken());
        },
        Qt::DirectConnection);
    frames.watch(&window);
    QObject::connect(
        &window, &QQuickWindow::afterSynchronizing, &window,
        [&] {
            const std::lock_guard held(lock);
            taken[frames.taken()] = scene;
        },
        Qt::DirectConnection);
    EXPECT_EQ(frames.window(), &window);
    window.show();

    for (int change = 1; change <= 3; ++change) {
        scene = change;
        const std::uint64_t before = frames.taken();
        window.update();
        ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back() > before; }))
            << "no frame taken after change " << change << " was shown";
        const std::uint64_t first = *std::ranges::upper_bound(shown, before);
        const std::lock_guard held(lock);
        EXPECT_EQ(first, before + 1) << "a frame was not counted as shown";
        EXPECT_EQ(taken[first], change)
            << "frame " << first << " drew another scene than the one it is numbered by";
    }
    for (std::size_t index = 1; index < shown.size(); ++index)
        EXPECT_EQ(shown[index], shown[index - 1] + 1) << "each frame swapped is told once, in order";
    EXPECT_LE(shown.back(), frames.taken());

    // Watching no window, the frames follow none.
    frames.watch(nullptr);
    EXPECT_EQ(frames.window(), nullptr);
}

} // namespace
} // namespace quorhost::testing
