// Two players on two machines: the service fake and two processes of the tests' build of the app, each on a
// display, with a keychain and folders of its own, driven by the keys a player presses and judged by what
// their screens show and the files they leave.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorhost::twoapps {
namespace {

// Whether the picture shows anything but one colour.
bool showsSomething(const QImage& picture)
{
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

class TwoPlayersTest : public testsupport::TemporaryFolderTest {
protected:
    ServiceFakeProcess service { folder() / "service" };
};

TEST_F(TwoPlayersTest, EachAppRunsOnItsOwnDisplayAndFoldersWithTheWorldCartridgeAmongItsGames)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    PlayerMachine first(folder() / "first", *service.profile());
    PlayerMachine second(folder() / "second", *service.profile());
    EXPECT_NE(first.display().name(), second.display().name());
    for (auto* player : { &first, &second }) {
        ASSERT_FALSE(player->window().isEmpty()) << "no window: " << player->errors().toStdString();
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return showsSomething(player->display().screenshot()); }, deadline));
        const auto games = prylruntime::GameLibrary(player->dataFolder() / "Tellurim" / "Library").games();
        EXPECT_TRUE(std::ranges::any_of(
            games, [](const auto& game) { return game.romSHA1 == worldprofile::romSHA1(); }));
        EXPECT_TRUE(std::filesystem::exists(player->dataFolder() / "RequiredGameFiles" / "SoulSilver"));
    }
}

} // namespace
} // namespace quorhost::twoapps
