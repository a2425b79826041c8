#pragma once

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeKillDevice.hpp"
#include "PrylServices/QuorServices.hpp"

#include <QSettings>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// One process of a joined character's game on a device, for the game-start kill test: the direct-save test
// cartridge plays from the battery store under a support folder, with a service hub whose clients talk to
// the fake in the parent, and the save hub of that game. Its effects are kill steps: every flush of a file
// (written, not yet renamed) and of a folder (after a rename), and every service request before it is sent
// and once its answer arrived, before the hub sees it.
namespace prylsavecoordinator::gamestartkill {

// What a device process learns: the joined character's credential and the device's support folder.
nlohmann::json deviceOrders(
    const prylservices::ServiceAccount& credential, const std::filesystem::path& support);

// Sends through the real client, with a step before each request leaves and one once its answer arrived,
// before the client that sent it hears of it.
std::shared_ptr<prylnetwork::SpeechHTTPClient> steppedHTTPClient(killdevice::KillSteps& steps);

// An upload of the direct-save test cartridge's save with `counter`, its copy in `slot`, on `base`, under
// `operationID`, as another device of the player makes one.
pryltrade::ServiceSaveIntent otherDeviceUpload(const pryltrade::ServiceSaveReceipt& base,
    std::uint32_t counter, int slot, const std::string& operationID);

// Makes the direct-save test cartridge a game with scripted autosave for the rest of the process, as the
// supported games are: the hub watches its saves from the admission of a session, and battery admission
// proves a save by that watch. Only a child process calls it; the other tests keep the cartridge as it is.
void watchSavesAsScripted();

// While one lives, every flush of a file or folder under `root` is a step of `steps` and is then skipped:
// a SIGKILL loses nothing the kernel holds, so the test proves the order of writes and renames, not their
// durability against a power cut. One lives at a time.
class SteppedFlushes {
public:
    SteppedFlushes(killdevice::KillSteps& steps, const std::filesystem::path& root);
    ~SteppedFlushes();
    SteppedFlushes(const SteppedFlushes&) = delete;
    SteppedFlushes& operator=(const SteppedFlushes&) = delete;

private:
    platform::FlushCalls m_kept;
};

class GameStartDevice {
public:
    using Admission = SaveTradeCoordinator::BatteryAdmission;

    // Starts the cartridge from the stored battery save, with the service online.
    GameStartDevice(const nlohmann::json& orders, killdevice::KillSteps& steps);
    GameStartDevice(const GameStartDevice&) = delete;
    GameStartDevice& operator=(const GameStartDevice&) = delete;

    // Game-start preparation: whether the game may play.
    bool prepare();
    // The game saves through its own menu during play; the device stores the save, as the player model
    // does, and the hub admits it.
    Admission saveDuringPlay();
    // The game plays on until its battery settles after that save; the hub admits the save stored again, as
    // the player model has it do once the battery settled, with the game paused, and the session is told it
    // is stored.
    Admission admitSettledBattery();

    SaveTradeCoordinator& hub() { return *m_hub; }
    prylruntime::BatterySaveStore& store() { return *m_store; }
    const std::filesystem::path& support() const { return m_support; }

private:
    SaveTradeCoordinatorPorts ports();
    // Resumes the game and waits for its first frames.
    void play();
    // The running cartridge's selection, under the token of this process.
    QCoro::Task<SaveReconciliationSelection> running();

    std::filesystem::path m_support;
    SteppedFlushes m_flushes;
    std::unique_ptr<QSettings> m_settings;
    std::function<void(platform::NetworkPathStatus)> m_path;
    std::shared_ptr<prylservices::QuorServices> m_services;
    std::shared_ptr<prylruntime::EmulatorSession> m_session;
    std::shared_ptr<prylruntime::BatterySaveStore> m_store;
    QUuid m_token;
    std::shared_ptr<SaveTradeCoordinator> m_hub;
};

} // namespace prylsavecoordinator::gamestartkill
