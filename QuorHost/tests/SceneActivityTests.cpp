/*
 * Moves one window through hidden, shown, locked, unlocked and minimised, and checks isActive()
 * and the signals sent on the way.
 */
#include "Platform/SceneActivity.hpp"

#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace quorhost {
namespace {

TEST(SceneActivity, AVisibleUnlockedWindowIsActiveAndMinimisingOrLockingIsNot)
{
    QWindow window;
    platform::SceneActivity activity(&window);
    std::vector<bool> reported;
    QObject::connect(
        &activity, &platform::SceneActivity::activeChanged, [&](bool active) { reported.push_back(active); });
    EXPECT_FALSE(activity.isActive());

    window.show();
    ASSERT_TRUE(testsupport::waitUntil([&] { return activity.isActive(); }));
    activity.setSessionLocked(true);
    EXPECT_FALSE(activity.isActive());
    activity.setSessionLocked(false);
    EXPECT_TRUE(activity.isActive());
    window.showMinimized();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !activity.isActive(); }));
    // Four entries for four changes: the hidden start reports nothing, and a change signalled
    // twice would add a fifth.
    EXPECT_EQ(reported, (std::vector<bool> { true, false, true, false }));
}

} // namespace
} // namespace quorhost
