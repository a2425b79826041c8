#pragma once

#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"
#include "PrylSaveCoordinator/tests/SaveCoordinatorFixture.hpp"

#include "PrylNetwork/SpeechHTTPClient.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace prylsavecoordinator::fixtures {

// A device running FireRed for a character whose save the service admitted: its battery store and ordinary
// journal lie in `folder`, its save and manifest clients talk to the service, and the hub's admitted
// session is a field the ports move. The emulator session is played by the game state itself: a save
// recovery step advances one frame, and the game writes its save on the third step as both the completed
// in-game save and the pending battery save.
class RegionalRefreshDevice {
public:
    using Manifests = prylregionalpolicy::RegionalManifestClient;

    static constexpr std::uint64_t generation = 7;
    static constexpr int stepsToSave = 3;

    RegionalRefreshDevice(std::shared_ptr<prylservices::ServiceAccount> account,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock, const std::filesystem::path& folder,
        ReconciledSaveSession admitted, std::int64_t regionRevision);

    static const prylruntime::GameSaveProfile& profile() { return prylruntime::GameSaveProfile::fireRed10(); }
    // The game as the character first saved it: two in the party.
    static RegionalGame admittedGame();
    static std::string journalRoot(const std::filesystem::path& folder);
    pryltradestorage::OrdinarySaveOwner owner() const;

    RegionalPolicySession session();
    RegionalInventoryRefreshPorts ports();
    // A controller for the hub's session with the policy of the manifest the service answers for its head
    // installed, and a refresh of it.
    void installPolicy();
    // A Pokémon moved in from the PC since the admitted save: the installed policy demands a refresh.
    void moveInOne();
    QCoro::Task<ReconciledSaveSession> runRefresh();
    // The holdings of the manifest the service answers for the hub's head.
    std::size_t servedHoldings();

    RegionalGame game = admittedGame();
    std::uint64_t frame = 500;
    std::optional<prylruntime::CompletedBatterySave> pending;
    std::vector<std::string> acknowledged;
    // Changes the save the game is about to write: its completion and its battery bytes.
    std::function<void(prylruntime::CompletedGameSave&, std::vector<std::uint8_t>&)> tamper;
    int recoverySteps = 0;
    std::vector<RegionalPolicyController::Permit> applied;

    std::int64_t regionRevision;
    std::string rom = profile().romSHA1();
    std::shared_ptr<prylservices::ServiceSaveClient> saves;
    std::shared_ptr<Manifests> manifests;
    prylruntime::BatterySaveStore store;
    std::shared_ptr<OrdinarySaveJournalWorker> ordinary;
    std::shared_ptr<prylruntime::RAMMutationPermit> watchPermit
        = std::make_shared<prylruntime::RAMMutationPermit>();
    std::shared_ptr<prylruntime::GameSaveObservation> completion
        = std::make_shared<prylruntime::GameSaveObservation>(generation, rom, watchPermit);
    RegionalPolicyController::Reservation reservation
        = std::make_shared<prylruntime::EmulatorInputReservation>(generation, rom);
    std::optional<ReconciledSaveSession> hub;
    std::shared_ptr<RegionalPolicyController> controller;
    std::shared_ptr<RegionalInventoryRefresh> refresh;
};

// The character "red" enrolled with the admitted game's save, with an open save session, and its device.
class RegionalRefreshTest : public savecoordinatortests::SaveCoordinatorTest {
protected:
    void SetUp() override;
    std::vector<std::uint8_t> image(std::uint32_t counter) const override;
    ReconciledSaveSession admittedOnEnrolled() const;

    std::optional<RegionalRefreshDevice> device;
};

} // namespace prylsavecoordinator::fixtures
