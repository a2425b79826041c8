#pragma once

#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"
#include "PrylSaveCoordinator/tests/SaveCoordinatorFixture.hpp"

#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryRefresh.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A running FireRed game of the character "red" whose save the service admitted, with the regional policy
// of the fake's manifest for that save installed. The emulator session is played by the game state itself:
// a save recovery step advances one frame, and the game writes its save on the third step as both the
// completed in-game save and the pending battery save. The device's battery store and ordinary journal lie
// in the fixture's folder, and the hub's admitted session is a field the ports move.
namespace prylsavecoordinator::fixtures {

class RegionalRefreshTest : public savecoordinatortests::SaveCoordinatorTest {
protected:
    using Manifests = prylregionalpolicy::RegionalManifestClient;

    static constexpr int stepsToSave = 3;

    RegionalRefreshTest();
    void SetUp() override;
    std::vector<std::uint8_t> image(std::uint32_t counter) const override;

    static const prylruntime::GameSaveProfile& profile() { return prylruntime::GameSaveProfile::fireRed10(); }
    // The session the hub admits when the game starts on the service's head `onHead`.
    ReconciledSaveSession admittedOn(const pryltrade::ServiceSaveReceipt& onHead) const;
    RegionalPolicySession session();
    RegionalInventoryRefreshPorts ports();
    // A controller for the hub's session with the policy of the manifest the fake answers for the service's
    // head installed, and a refresh of it.
    void installPolicy();
    // A Pokémon moved in from the PC since the admitted save: the installed policy demands a refresh.
    void moveInOne();
    QCoro::Task<ReconciledSaveSession> runRefresh();
    // The holdings of the newest manifest the fake answers for the hub's head.
    std::size_t servedHoldings();

    RegionalGame game;
    std::uint64_t frame = 500;
    std::optional<prylruntime::CompletedBatterySave> pending;
    std::vector<std::string> acknowledged;
    // Changes the save the game is about to write: its completion and its battery bytes.
    std::function<void(prylruntime::CompletedGameSave&, std::vector<std::uint8_t>&)> tamper;
    std::shared_ptr<prylruntime::RAMMutationPermit> watchPermit
        = std::make_shared<prylruntime::RAMMutationPermit>();
    std::shared_ptr<prylruntime::GameSaveObservation> completion;
    std::vector<RegionalPolicyController::Permit> applied;
    int recoverySteps = 0;

    std::optional<prylruntime::BatterySaveStore> store;
    std::shared_ptr<OrdinarySaveJournalWorker> ordinary;
    std::shared_ptr<Manifests> manifests;
    RegionalPolicyController::Reservation reservation;
    std::optional<ReconciledSaveSession> hub;
    std::shared_ptr<RegionalPolicyController> controller;
    std::shared_ptr<RegionalInventoryRefresh> refresh;
};

} // namespace prylsavecoordinator::fixtures
