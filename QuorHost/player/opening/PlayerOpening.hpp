#pragma once

#include "QuorHost/companions/NuzlockeOwner.hpp"
#include "QuorHost/player/PlayerCore.hpp"

#include "PrylCore/CartridgeImage.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/saves/LocalSaveStore.hpp"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorhost {

class PlayerStage;

// Opening a game in place of the running one: its file read off the main thread, the save found for it, its
// load and everything bound to the new cartridge; and the switch between the running game and the library.
// Main thread only. A QObject only so that its coroutines can tell whether it still exists.
class PlayerOpening : public QObject {
public:
    // What opening a game needs of the rest of the model.
    struct Surroundings {
        // The player's saves: the save on leaving the foreground, the save before leaving the running game,
        // the store of its pending save, and the automatic saves of a newly loaded cartridge.
        std::function<QCoro::Task<>()> waitForBackgroundSave;
        std::function<QCoro::Task<bool>()> saveBeforeLeavingGame;
        std::function<QCoro::Task<bool>()> storePendingSave;
        std::function<void(prylcore::CartridgeImage rom, QUuid token)> prepareAutosave;
        // The stores a new cartridge's save is looked up in.
        std::function<std::shared_ptr<prylruntime::LocalSaveStore>()> localSaves;
        std::function<std::shared_ptr<prylruntime::BatterySaveStore>()> batterySaves;
        // Closes the game's save admission and advances the lifecycle.
        std::function<void()> closeSaveAdmission;
        // Puts the running cartridge away, and everything shown of it.
        std::function<void()> clearCartridgePresentation;
        // The new cartridge becomes the owned one; then what is shown of it is bound to its load.
        std::function<void(OwnedCartridge cartridge)> ownCartridge;
        std::function<void(const OwnedCartridge& cartridge, const std::optional<Bytes>& save)>
            bindCartridgePresentation;
        std::function<QCoro::Task<>()> reconcilePlayback;
        // The nuzlocke run: whether the last open settled its interrupted events with the service instead of
        // loading, its seed of a cartridge about to load, and its owner (none without a run).
        std::function<bool()> nuzlockeRecoveredAtOpen;
        std::function<void()> forgetNuzlockeRecoveryAtOpen;
        std::function<QCoro::Task<std::optional<Bytes>>(prylcore::CartridgeImage rom, std::string romID)>
            prepareNuzlockeLoad;
        std::function<std::shared_ptr<QuorNuzlockeOwner>()> nuzlockeOwner;
        // How the new cartridge is shown: its extended view, the shell's next tone, the follower's talk and
        // art.
        std::function<void(const prylcore::CartridgeImage& rom)> installExtendedViewPainter;
        std::function<void()> advanceShellTone;
        std::function<QCoro::Task<>(prylcore::CartridgeImage rom, QUuid token)> prepareFollowerTalk;
        std::function<void()> updateFollowerArt;
        // The joined character's settings and the operator's tools applied to the loaded game.
        std::function<void()> applyCharacterSettings;
        std::function<QCoro::Task<>()> applyMigrationObedience;
        // The library beside the running game.
        std::function<bool()> libraryBusy;
        std::function<void(const QString& message)> setLibraryMessage;
        std::function<QCoro::Task<>()> refreshLibrary;
    };

    PlayerOpening(const PlayerCore& core, PlayerStage& stage, Surroundings surroundings);
    ~PlayerOpening() override;

    QCoro::Task<bool> open(std::filesystem::path file);
    // Opens an image already read, shown under `title`.
    QCoro::Task<bool> open(prylcore::CartridgeImage image, QString title);
    // Back from the library to the running game.
    QCoro::Task<> returnToGame();
    // The running game is saved and put away for the library.
    QCoro::Task<> returnToLibrary();

    // The loaded cartridge's save profile (none for a game without one) and identifier.
    const prylruntime::GameSaveProfile* saveProfile() const { return m_saveProfile; }
    const std::optional<std::string>& saveROMID() const { return m_saveROMID; }
    // The cartridge is put away: its save profile and identifier go with it.
    void unloadCartridge();

private:
    // Opens once more when the first open settled a nuzlocke run's interrupted events instead of loading.
    QCoro::Task<bool> openSettlingTheRun(std::function<prylcore::CartridgeImage()> readImage, QString title);
    // `readImage` runs off the main thread once the current game is saved.
    QCoro::Task<bool> openImage(std::function<prylcore::CartridgeImage()> readImage, QString title);

    const PlayerCore& m_core;
    PlayerStage& m_stage;
    Surroundings m_surroundings;

    const prylruntime::GameSaveProfile* m_saveProfile = nullptr;
    std::optional<std::string> m_saveROMID;
};

} // namespace quorhost
