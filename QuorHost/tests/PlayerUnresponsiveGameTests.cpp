#include "QuorHost/tests/PlayerFixture.hpp"

#include "PrylRuntime/session/HeldThreads.hpp"
#include "VeskCore/tests/cartridge/SpinningCartridge.hpp"

#include <filesystem>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

// Whether a battery or game save was written anywhere under `folder`.
bool anySaveUnder(const std::filesystem::path& folder)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto extension = entry.path().extension();
        if (extension == ".battery" || extension == ".sav")
            return true;
    }
    return false;
}

class PlayerUnresponsiveGame : public PlayerFixture {
protected:
    // Plays the spinning cartridge until the model finds it stopped responding, leaves it with `leave` and
    // quits; the exit status tells which step failed (0: none).
    int leaveAndQuitAStuckGame(const std::function<bool(PlayerModel&)>& leave)
    {
        auto player = makePlayer();
        runTask(player->setSceneActive(true));
        runTask(player->playGameFile(veskcore::spinningcartridge::imagePath));
        if (!player->loaded() || player->gameUnresponsive())
            return 1;
        const bool found = waitUntil(
            [&] {
                player->tick();
                return player->gameUnresponsive();
            },
            std::chrono::seconds(90));
        if (!found)
            return 2;
        if (!leave(*player) || player->busy())
            return 3;
        player->requestQuit();
        if (!waitUntil([&] { return player->readyToQuit(); }))
            return 4;
        player.reset();
        return anySaveUnder(folder()) ? 5 : 0;
    }
};

// A game whose frame never ends is found out, and the player leaves it and quits without anything waiting for
// it or writing a save. Its emulator thread, stuck inside the frame, is held rather than joined and spins on
// until the process ends, so each case runs in a child of its own.
TEST_F(PlayerUnresponsiveGame, IsLeftAndQuitWithoutWaitingForItOrSavingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::pair<const char*, std::function<bool(PlayerModel&)>>> leavings {
        { "to the library",
            [](PlayerModel& player) {
                runTask(player.returnToLibrary());
                return player.showingLibrary();
            } },
        { "to the characters",
            [](PlayerModel& player) {
                runTask(player.parkForProfileSwitch());
                return true;
            } },
    };
    for (const auto& [name, leave] : leavings) {
        SCOPED_TRACE(name);
        EXPECT_EXIT(prylruntime::heldthreads::endProcess(leaveAndQuitAStuckGame(leave)),
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace quorhost::testing
