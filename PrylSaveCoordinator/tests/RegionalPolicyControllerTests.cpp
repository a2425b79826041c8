/*
 * Follows a policy controller through arming, installation, validation, refresh and invalidation.
 * The session callbacks answer from `game`, so a test changes what the controller sees by changing
 * that member, and it can interrupt an operation midway through `duringCapture` and `duringApply`.
 * `issue` obtains a manifest through the client with a prepared HTTP reply, and `install` passes
 * it to the controller. The permits and policies the controller hands to the session are kept in
 * order in `applied`, `retired` and `armed`.
 */
#include "PrylSaveCoordinator/tests/RegionalGameFixture.hpp"

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylRegionalPolicy/tests/RegionalFixtures.hpp"
#include "PrylRegionalPolicy/tests/RegionalManifestFixtures.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryReaders.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicyController.hpp"
#include "PrylServices/tests/SignedInClientTest.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace prylsavecoordinator {
namespace {

using prylregionalpolicy::RegionalHoldingLocation;
using prylregionalpolicy::RegionalManifestClient;
using prylregionalpolicy::RegionalManifestError;
using prylregionalpolicy::fixtures::failure;
using prylruntime::GameSaveProfile;
using Case = RegionalManifestError::Case;
using Controller = RegionalPolicyController;

// Shared by the controller, the reservation and the captured memory, which all have to speak of
// the same run of the game.
constexpr std::uint64_t policyGeneration = 7;
constexpr std::int64_t regionRevision = 2; // the one the fixtures' requests ask for

// A running FireRed game whose accepted save holds two in the party and one in a box, a manifest client
// signed in for its character, and a controller of that save over a session that answers at once with the
// game's memory as it stands and records what it is asked to install and retire.
class RegionalPolicyControllerTest
    : public prylservices::doubles::SignedInClientTest<RegionalManifestClient> {
protected:
    RegionalPolicyControllerTest()
        : SignedInClientTest(prylregionalpolicy::fixtures::bearerToken)
    {
        // The order matters: the holdings go in first, the save is made from them, the binding
        // from the save and the controller from the binding. Holdings added later are in the
        // running game only.
        game.place(RegionalHoldingLocation::party(0), 1);
        game.place(RegionalHoldingLocation::party(1), 2);
        game.place(RegionalHoldingLocation::pc(40), 3);
        accepted = game.save(profile(), 12);
        binding.emplace(fixtures::bindingOf(profile(), accepted));
        controller = std::make_unique<Controller>(session(), policyGeneration, *binding, regionRevision);
    }

    static const GameSaveProfile& profile() { return GameSaveProfile::fireRed10(); }

    RegionalPolicySession session()
    {
        return { [this](Controller::Reservation) -> QCoro::Task<prylruntime::ReservedEmulatorSnapshot> {
                    // The hook is emptied before it is called, so it runs once and a capture that
                    // it triggers itself does not call it again. It runs before the memory is
                    // built, so what it changes in `game` is part of the snapshot.
                    if (duringCapture)
                        std::exchange(duringCapture, nullptr)();
                    co_return game.memory(profile(), {}, policyGeneration, frame);
                },
            [this](Controller::Permit permit, Controller::Reservation,
                std::optional<std::uint64_t> at) -> QCoro::Task<> {
                // Recorded before the hook runs, so the permit can be examined even when the hook
                // makes the installation fail.
                applied.emplace_back(permit, at);
                if (duringApply)
                    std::exchange(duringApply, nullptr)();
                co_return;
            },
            [this](Controller::Permit permit) -> QCoro::Task<> {
                // Revokes the permit as well as recording it, so a permit in `retired` is no
                // longer active.
                permit->revoke();
                retired.push_back(permit);
                co_return;
            },
            [this](prylruntime::RegionalBattlePolicy policy) -> QCoro::Task<> {
                armed.push_back(std::move(policy));
                co_return;
            },
            {}, {}, {} };
    }

    // The manifest the service issues for the accepted save's holdings as they are now.
    Controller::Manifest issue(const fixtures::RegionalGame& held)
    {
        // Cleared so that the outcome read at the end belongs to this request and not to an
        // earlier one.
        outcomes.clear();
        const auto asked = prylregionalpolicy::fixtures::request(*binding);
        client->start(asked,
            [this](RegionalManifestClient::Outcome outcome) { outcomes.push_back(std::move(outcome)); });
        // The request has to be started first, since this reply answers it. The holdings come from
        // `held` rather than from `game`, which lets a test issue a manifest for a state the game
        // has already left.
        http->reply(200,
            prylregionalpolicy::fixtures::text(
                prylregionalpolicy::fixtures::body(prylregionalpolicy::fixtures::reply(
                    asked, prylregionalpolicy::fixtures::holdingsOf(held.areas)))));
        // Throws when no outcome arrived or when the outcome is an error, so a failed set-up
        // cannot pass as a refusal by the controller.
        return std::get<Controller::Manifest>(outcomes.at(0));
    }

    void install(const std::vector<std::uint8_t>& image, bool restrictKanto = false)
    {
        // The manifest is issued for `game` as it stands at the call, so changes meant to differ
        // from the policy have to come afterwards.
        testsupport::runTask(
            controller->install(issue(game), *client, image, reservation, false, restrictKanto));
    }

    Controller::RecoveryPermit beginRefresh()
    {
        return testsupport::runTask(controller->beginInventoryRefresh(
            prylfeatures::GameAutoSaveSession(prylfeatures::GameProfile::fireRed()), *binding, regionRevision,
            reservation));
    }

public:
    // The game as it runs now: a Pokémon caught since the save.
    void catchOne() { game.place(RegionalHoldingLocation::party(2), 9); }

    // Public because the rows' lambdas reach these members through a reference to this class,
    // which protected access from a derived test would not allow.
    fixtures::RegionalGame game;
    std::vector<std::uint8_t> accepted;
    std::optional<prylregionalpolicy::RegionalSaveBinding> binding;
    std::unique_ptr<Controller> controller;
    Controller::Reservation reservation = std::make_shared<prylruntime::EmulatorInputReservation>(
        policyGeneration, GameSaveProfile::fireRed10().romSHA1());
    // Stays the same from one capture to the next, so the frame that was checked and the frame of
    // the installation can be compared directly.
    std::uint64_t frame = 500;
    std::function<void()> duringCapture;
    std::function<void()> duringApply;
    std::vector<std::pair<Controller::Permit, std::optional<std::uint64_t>>> applied;
    std::vector<Controller::Permit> retired;
    std::vector<prylruntime::RegionalBattlePolicy> armed;
};

TEST_F(RegionalPolicyControllerTest, InstallsThePolicyOfTheManifestAtTheFrameItChecked)
{
    install(accepted);
    ASSERT_EQ(applied.size(), 1u);
    const auto& [permit, at] = applied[0];
    // The session is told the frame of the captured memory, which ties the policy to the very
    // state that was checked.
    EXPECT_EQ(at, std::optional<std::uint64_t>(frame));
    EXPECT_TRUE(permit->isActive());
    EXPECT_TRUE(controller->isCurrent());
    const prylruntime::RegionalBattlePolicy& policy = permit->policy();
    EXPECT_EQ(policy.generation(), policyGeneration);
    EXPECT_EQ(policy.revision(), 1u);
    // The expected trainer is read from the save by the reader, not taken from the fixture's
    // fields.
    EXPECT_EQ(policy.identity(), RegionalInventoryReaders::accepted(accepted, *binding).trainer);
    // One row for each of the two party members and the boxed one.
    EXPECT_EQ(policy.importedInstances().size(), 3 * prylregionalpolicy::RegionalNativeAssociation::rowBytes);
    EXPECT_FALSE(policy.allowLiquidCrystalMtSilver());
    EXPECT_TRUE(retired.empty());
}

TEST_F(RegionalPolicyControllerTest,
    AnInstallationRefusedForItsSaveOrTrainerLeavesTheControllerDeadWithNothingInForce)
{
    struct Row {
        const char* what;
        std::function<void(RegionalPolicyControllerTest&)> change;
        Case refusal;
    };
    // The first row changes the image but not the binding, and the second changes the running game
    // but not the image. The third changes no data and differs only in the flag derived below.
    const Row rows[] = {
        { "the save one counter later",
            [](auto& test) { test.accepted = test.game.save(GameSaveProfile::fireRed10(), 13); },
            Case::inventoryChanged },
        { "a live trainer one name byte apart", [](auto& test) { test.game.name[0] ^= 1; },
            Case::inventoryChanged },
        { "Kanto closed without a geography", [](auto&) {}, Case::invalidManifest },
        { "an invalidation while the game is captured",
            [](auto& test) { test.duringCapture = [&test] { test.controller->invalidate(); }; },
            Case::scopeChanged },
        { "a caught Pokémon since the save", [](auto& test) { test.catchOne(); }, Case::refreshRequired },
    };
    // One controller serves all rows. The fifth row still reaches its own refusal after the fourth
    // invalidated the controller, so an earlier failure does not bar a new attempt.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::uint8_t> saved = accepted;
        const fixtures::RegionalGame before = game;
        row.change(*this);
        // Taken from the row's text, so the description of that row has to go on beginning with
        // "Kanto".
        const bool restrictKanto = std::string_view(row.what).starts_with("Kanto");
        // Issued for the state before the change, so the manifest fits the save. With the changed
        // game, the last row's manifest would already list the caught Pokémon.
        const Controller::Manifest manifest = issue(before);
        EXPECT_EQ(failure([&] {
            testsupport::runTask(
                controller->install(manifest, *client, accepted, reservation, false, restrictKanto));
        }),
            row.refusal);
        EXPECT_FALSE(controller->isCurrent());
        EXPECT_TRUE(applied.empty());
        // Restores both the image and the game, so that the next row has just its own fault.
        accepted = saved;
        game = before;
    }
}

TEST_F(RegionalPolicyControllerTest, AnInvalidationWhileThePolicyIsAppliedWithdrawsItFromTheGame)
{
    // Runs inside the apply callback, when the permit has been handed over but the installation
    // has not finished. The controller can notice it only in a check made afterwards.
    duringApply = [&] { controller->invalidate(); };
    EXPECT_EQ(failure([&] { install(accepted); }), Case::scopeChanged);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_FALSE(applied[0].first->isActive());
    EXPECT_FALSE(controller->isCurrent());
    // Once by the retirement of the failed final check, once more as the installation fails.
    ASSERT_EQ(retired.size(), 2u);
    EXPECT_EQ(retired[0], applied[0].first);
    EXPECT_EQ(retired[1], applied[0].first);
}

TEST_F(RegionalPolicyControllerTest, ASecondOperationWhileOneWaitsIsRefusedAsBusyAndLeavesItUntouched)
{
    std::optional<pryltrade::ServiceSaveError> refused;
    // Called from within the installation's capture, so the controller is in the middle of an
    // operation when the second one is asked for.
    duringCapture = [&] {
        try {
            testsupport::runTask(controller->validateCurrent(reservation));
        } catch (const pryltrade::ServiceSaveError& error) {
            // Caught inside the hook; if it escaped, it would pass through the capture and end the
            // installation that is meant to go on.
            refused = error;
        }
    };
    install(accepted);
    // Had the second operation been let through, `refused` would be empty and the comparison would
    // fail.
    EXPECT_EQ(refused, pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy));
    EXPECT_TRUE(controller->isCurrent());
}

TEST_F(RegionalPolicyControllerTest, AnImportedPokemonMovedToABoxStillMatchesThePolicy)
{
    install(accepted);
    // The party is emptied before it is rebuilt, so that slot 1 is really vacant. Personality 1
    // returns to the party, 2 goes to box slot 100 and 3 stays at 40: the same three holdings in
    // other places.
    game.areas.party = std::vector<std::uint8_t>(prylregionalpolicy::RegionalNativeInventory::partyBytes);
    game.areas.partyCount = 0;
    game.place(RegionalHoldingLocation::party(0), 1);
    game.place(RegionalHoldingLocation::pc(100), 2);
    testsupport::runTask(controller->validateCurrent(reservation));
    EXPECT_TRUE(controller->isCurrent());
}

TEST_F(RegionalPolicyControllerTest, ChangedHoldingsDemandARefreshWhoseRecoveryIsTheControllersUntilFinished)
{
    install(accepted);
    EXPECT_EQ(failure([&] { beginRefresh(); }), Case::scopeChanged); // no refresh demanded yet

    catchOne();
    // The validation does not just report the difference. As the next checks show, it also
    // withdraws the policy and records that a refresh is due.
    EXPECT_EQ(failure([&] { testsupport::runTask(controller->validateCurrent(reservation)); }),
        Case::refreshRequired);
    EXPECT_FALSE(controller->isCurrent());
    EXPECT_FALSE(applied[0].first->isActive());
    EXPECT_TRUE(controller->inventoryRefreshRequired());

    const Controller::RecoveryPermit recovery = beginRefresh();
    // The recovery counts from the frame of the capture, so a save completed earlier can be told
    // from one that it brought about.
    EXPECT_EQ(recovery->firstFrame(), frame);
    EXPECT_TRUE(controller->isCurrentRecovery(recovery));
    EXPECT_EQ(failure([&] { beginRefresh(); }), Case::scopeChanged); // one recovery at a time

    // Built from the same policy permit, reservation and frame as the real recovery, with a check
    // that answers true. It is still refused, so a matching content is not enough: the controller
    // wants the permit it issued.
    const auto foreign = std::make_shared<prylruntime::RegionalSaveRecoveryPermit>(
        applied[0].first, reservation, frame, [] { return true; },
        [](const auto&) -> prylruntime::GuardedInputBatch { throw std::logic_error("unused"); });
    EXPECT_FALSE(controller->isCurrentRecovery(foreign));
    EXPECT_FALSE(foreign->isActive());
    EXPECT_EQ(failure([&] { controller->finishInventoryRefresh(foreign); }), Case::scopeChanged);

    // Finishing clears the demand but brings no policy back, so the controller is not current
    // until another installation.
    controller->finishInventoryRefresh(recovery);
    EXPECT_FALSE(recovery->isActive());
    EXPECT_FALSE(controller->inventoryRefreshRequired());
    EXPECT_FALSE(controller->isCurrent());
}

TEST_F(
    RegionalPolicyControllerTest, HoldingsThatMatchAgainLeaveNothingToRefreshAndAnInvalidationEndsTheRecovery)
{
    install(accepted);
    // A copy of the running state, kept so that the catch can be undone without touching the save
    // or the binding.
    const fixtures::RegionalGame saved = game;
    catchOne();
    EXPECT_EQ(failure([&] { testsupport::runTask(controller->validateCurrent(reservation)); }),
        Case::refreshRequired);
    game = saved;
    // The demand alone is not enough: the holdings are compared again, and with the three saved
    // ones back there is nothing to recover.
    EXPECT_EQ(failure([&] { beginRefresh(); }), Case::scopeChanged);

    catchOne();
    // Succeeds without another validation, so the demand from the first catch outlived the refusal
    // above.
    const Controller::RecoveryPermit recovery = beginRefresh();
    // The recovery permit depends on the controller's state and ends with it, although nobody
    // finished the refresh.
    controller->invalidate();
    EXPECT_FALSE(controller->isCurrentRecovery(recovery));
    EXPECT_FALSE(recovery->isActive());
}

TEST_F(RegionalPolicyControllerTest, TheContinuePolicyIsArmedOnlyForLiquidCrystalBeforeAnyInstallation)
{
    // The fixture's own controller is bound to a FireRed save and is therefore refused, even
    // before an installation.
    EXPECT_EQ(failure([&] { testsupport::runTask(controller->armLiquidCrystalContinue(accepted)); }),
        Case::scopeChanged);

    const GameSaveProfile& liquidCrystal = GameSaveProfile::liquidCrystal();
    const std::vector<std::uint8_t> image = game.save(liquidCrystal, 12);
    // A second controller over the same recording members, so what it arms lands in the same
    // `armed`.
    Controller continuing(
        session(), policyGeneration, fixtures::bindingOf(liquidCrystal, image), regionRevision);
    // Arming twice is allowed, and the second policy gets the next revision rather than repeating
    // 1.
    testsupport::runTask(continuing.armLiquidCrystalContinue(image));
    testsupport::runTask(continuing.armLiquidCrystalContinue(image));
    ASSERT_EQ(armed.size(), 2u);
    EXPECT_EQ(armed[0].revision(), 1u);
    EXPECT_EQ(armed[1].revision(), 2u);
    EXPECT_TRUE(armed[0].restrictLiquidCrystalKanto());
    EXPECT_TRUE(armed[0].bindLiquidCrystalRival());
    // No manifest is involved at this stage, so the policy lists no imported Pokémon; its trainer
    // comes from the save alone.
    EXPECT_TRUE(armed[0].importedInstances().empty());
    EXPECT_EQ(armed[0].identity(),
        RegionalInventoryReaders::accepted(image, fixtures::bindingOf(liquidCrystal, image)).trainer);

    install(accepted);
    EXPECT_EQ(failure([&] { testsupport::runTask(controller->armLiquidCrystalContinue(accepted)); }),
        Case::scopeChanged);
}

} // namespace
} // namespace prylsavecoordinator
