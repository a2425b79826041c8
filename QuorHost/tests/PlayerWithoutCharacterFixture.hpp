#pragma once

// A game played without a character on the world cartridge, through the online save hub as every game is,
// under the device credential of "red" or without one.

#include "QuorHost/tests/PlayerOnlineWorldFixture.hpp"

#include "PrylServices/tests/CredentialStorageDoubles.hpp"

namespace quorhost::testing {

inline constexpr const char* newGameStatus = "New game · save in the game to replace your previous adventure";

// The game played without a character, its device credential that of `red` when `authorised`.
class PlayerWithoutCharacter : public PlayerOnlineWorldTest {
protected:
    using Policy = prylservices::QuorServices::SavePolicy;

    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        withoutCharacter = true;
        credentialStorage = deviceKeychain;
        if (authorised())
            authoriseDevice(credentialStorage);
        beforePlaying();
        path = pathAtStart();
        awaitedPolicy = authorised() && path == Path::satisfied ? Policy::online : Policy::offline;
        startPlaying();
    }
    virtual bool authorised() const = 0;
    virtual Path pathAtStart() const { return Path::satisfied; }
    virtual void beforePlaying() { }

    // Stores a device credential of `red` that the service fake accepts in `storage`.
    void authoriseDevice(const std::shared_ptr<prylservices::ServiceCredentialStorage>& storage)
    {
        auto device = prylservices::ServiceAccount::create(storage);
        testsupport::runTask(device->restore());
        testsupport::runTask(device->apply(
            prylservices::ServiceProvisioning { fake.serverProfile(red.id), fake.authoriseDevice(red.id) }));
    }

    // The game's soft reset begins a new game over its save; once its introduction runs, a key ends it,
    // and the new game then stands in the overworld, unsaved, until the hub has asked for its first save.
    ::testing::AssertionResult beginNewGame()
    {
        namespace game = veskcore::worldcartridge;
        const auto callback = [&] { return player->frame()->memory().read32(game::main + 4); };
        const auto wait = [&](const std::function<bool()>& holds) { return tickUntil(*player, holds); };
        if (!softResetWorld(*player, wait) || !wait([&] { return callback() == game::newGameCallback; }))
            return ::testing::AssertionFailure() << "the game began no new game";
        const auto stands = [&] {
            return ::testing::AssertionFailure() << "the game stands at callback " << std::hex << callback()
                                                 << (player->paused() ? ", paused" : "") << "; statuses "
                                                 << ::testing::PrintToString(statuses);
        };
        if (!goOnFromIntroduction())
            return stands() << "; the introduction saw no key";
        if (!wait([&] { return callback() == game::overworldCallback && shown(newGameStatus); }))
            return stands();
        return ::testing::AssertionSuccess();
    }

    // The player saves through the game's start menu, as the hub asks for a new game's first save.
    bool saveThroughStartMenu()
    {
        return saveWorldInGame(
            *player, [&](const std::function<bool()>& holds) { return tickUntil(*player, holds); });
    }

    // The campaigns the service holds of the cartridge.
    nlohmann::json heldCampaigns() { return fake.devices().saves.state().at("cartridges"); }

    // The keychain item of the device credential.
    std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> deviceKeychain
        = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
};

class PlayerUnderDeviceCredential : public PlayerWithoutCharacter {
protected:
    bool authorised() const override { return true; }
    Bytes deviceSave() const override { return earlierPlaySave(); }
};

} // namespace quorhost::testing
