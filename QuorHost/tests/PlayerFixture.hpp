#pragma once

#include "QuorHost/player/PlayerModel.hpp"

#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace quorhost::testing {

// Every call the player model makes on its companions, in order, as "companion.operation".
using CallLog = std::shared_ptr<std::vector<std::string>>;

PlayerCompanions recordingCompanions(const CallLog& log);

// A character "profile-1" playing the cartridge `rom`, with its own support folder.
JoinedCharacter joinedCharacter(std::string rom, std::filesystem::path supportDirectory);

// A player model over a folder of its own, with recording companions and no sound device.
class PlayerFixture : public testsupport::TemporaryFolderTest {
protected:
    std::unique_ptr<PlayerModel> makePlayer(std::optional<JoinedCharacter> character = std::nullopt,
        std::unique_ptr<SaveHubCompanion> saveHub = nullptr);
    // Copies the test cartridge into the library and returns its entry.
    prylruntime::LibraryGame importTestCartridge(PlayerModel& player);
    // Imports and opens the test cartridge with the window active; the game runs afterwards.
    void openTestCartridge(PlayerModel& player);
    // Ticks until the model has handed a frame to the display.
    bool tickUntilFrame(PlayerModel& player);
    std::filesystem::path writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes);
    std::vector<std::string> callsSince(std::size_t mark) const;
    // Gives the hub a stored credential for "player-1" so that its account connects once the network is up.
    void storeServiceCredential();

    CallLog log = std::make_shared<std::vector<std::string>>();
    // The service hub's side: its keychain item, its network path and the presence sessions it makes.
    std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> serviceStorage
        = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    std::function<void(platform::NetworkPathStatus)> network;
    std::set<std::string> presenceROMs;
    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> presenceSession;
};

} // namespace quorhost::testing
