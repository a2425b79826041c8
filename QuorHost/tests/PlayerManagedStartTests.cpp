// A new character of a region cartridge: once the service reports its profile as initializing, the model
// plays the game from power-on through its introduction to its first save by itself, proves that the save
// the flash holds is exactly the game's own first save, stores it on the device and has the service take
// it as the campaign's first revision. A save it cannot prove reaches neither, and the game is let go.

#include "QuorHost/tests/AutosaveTicks.hpp"
#include "QuorHost/tests/PlayerSaveHubFixture.hpp"
#include "QuorHost/tests/ScriptedIntroConsole.hpp"

#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

struct ManagedGame {
    const char* name;
    const prylfeatures::GameProfile& (*profile)();
    ServiceGameRegion::Case region;
};

struct ManagedStart {
    ManagedGame game;
    ScriptedFlash flash;
};

std::string managedStartName(const ManagedStart& start)
{
    constexpr const char* flashes[] = { "FirstSave", "StrayWriteAfterSave", "SecondSave", "HalfFlash" };
    return std::string(start.game.name) + flashes[static_cast<int>(start.flash)];
}

void PrintTo(const ManagedStart& start, std::ostream* out)
{
    *out << managedStartName(start);
}

class PlayerManagedStartTest : public PlayerSaveHubTest, public ::testing::WithParamInterface<ManagedStart> {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        console = scriptedIntroConsole(profile(), GetParam().flash, record);
        makePlayer();
        ASSERT_TRUE(testsupport::runTask(player->open(cartridge(), title())))
            << player->message().toStdString();
    }

    const prylfeatures::GameProfile& profile() const { return GetParam().game.profile(); }
    ServiceGameRegion redRegion() const override { return GetParam().game.region; }
    const std::string& rom() const override { return profile().sha1; }
    prylcore::CartridgeImage cartridge() const override { return prylcore::ClaimedCartridgeImage::of(rom()); }
    QString title() const override { return QString::fromUtf8(GetParam().game.name); }

    std::optional<std::int64_t> headRevision() { return fake.devices().saves.headRevision(red.id, rom()); }
    std::optional<prylruntime::LoadedBatterySave> storedBattery() const
    {
        return prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves").load(rom());
    }
    prylruntime::CartridgeSaveBoundary boundary()
    {
        const auto running = testsupport::runTask(player->session().cartridgeIdentity());
        return testsupport::runTask(
            player->session().cartridgeSaveBoundary(running.generation, running.romSHA1));
    }
    bool tickUntil(const std::function<bool()>& condition) { return testing::tickUntil(*player, condition); }
    std::shared_ptr<ScriptedConsoleRecord> record = std::make_shared<ScriptedConsoleRecord>();

    std::string state()
    {
        return "status: " + player->saveStatus().toStdString()
            + "; message: " + player->message().toStdString();
    }
};

using PlayerManagedFirstSaveTest = PlayerManagedStartTest;
using PlayerManagedUnprovenSaveTest = PlayerManagedStartTest;

// The hub, with the first save admitted, goes on to reload the game from the service's copy of it, which the
// scripted game cannot do: the start has done its part once that reload is asked for.
TEST_P(PlayerManagedFirstSaveTest, TheIntroductionIsPlayedToTheFirstSaveWhichIsStoredAndAdmitted)
{
    ASSERT_TRUE(tickUntil([&] { return record->restoredImage().has_value(); })) << state();

    EXPECT_EQ(headRevision(), 1) << "the service holds no first save of the campaign";
    const auto stored = storedBattery();
    ASSERT_TRUE(stored.has_value()) << "the first save is not on the device";
    const Bytes& bytes = stored->image.bytes();
    const prylruntime::ValidatedSaveImage save
        = prylruntime::GameSaveProfile::matching(rom())->validate(bytes);
    EXPECT_EQ(save.generation, 1u) << "the device holds another save than the game's first";
    // The introduction named the player after the character.
    EXPECT_EQ(prylfeatures::NativeTrainerName(save.logicalPayload(0, 0, 8)).display(), red.username);
    const auto onService = fake.devices().saves.headImage(red.id, rom());
    ASSERT_TRUE(onService.has_value());
    EXPECT_EQ(Bytes(onService->begin(), onService->end()), bytes) << "the service holds another save";
    EXPECT_EQ(record->restoredImage(), bytes) << "the game was to be reloaded from another save";

    const auto now = boundary();
    EXPECT_FALSE(now.hasPendingSave) << "the first save was never acknowledged";
    EXPECT_FALSE(now.hasInputReservation) << "the game was not let go";
}

TEST_P(PlayerManagedUnprovenSaveTest, ASaveThatIsNotTheGamesOwnFirstSaveIsNeitherStoredNorAdmitted)
{
    // The save waits unacknowledged while the start, refused, lets go of the game; a start that took the save
    // ends the wait as well.
    const auto letGo = [&] {
        const auto now = boundary();
        return now.hasPendingSave && now.isPaused && !now.hasInputReservation && !player->message().isEmpty();
    };
    ASSERT_TRUE(tickUntil([&] { return letGo() || storedBattery() || record->restoredImage(); })) << state();
    EXPECT_TRUE(letGo()) << state();

    EXPECT_EQ(headRevision(), std::nullopt) << "the service took the save";
    EXPECT_FALSE(hub().tradeAdmission().has_value());
    EXPECT_FALSE(storedBattery().has_value()) << "the save reached the device";
    EXPECT_FALSE(record->restoredImage().has_value()) << "the hub went on as if the start had succeeded";
}

const ManagedGame fireRed { "FireRed", &prylfeatures::GameProfile::fireRed, ServiceGameRegion::kanto };
const ManagedGame emerald { "Emerald", &prylfeatures::GameProfile::emerald, ServiceGameRegion::hoenn };
const ManagedGame liquidCrystal { "LiquidCrystal", &prylfeatures::GameProfile::liquidCrystal,
    ServiceGameRegion::johto };
const ManagedGame radicalRed { "RadicalRed", &prylfeatures::GameProfile::radicalRed,
    ServiceGameRegion::kantoRadical };
const ManagedGame inclementEmerald { "InclementEmerald", &prylfeatures::GameProfile::inclementEmerald,
    ServiceGameRegion::hoennInclement };
const ManagedGame redux { "Redux", &prylfeatures::GameProfile::redux, ServiceGameRegion::johtoRedux };

INSTANTIATE_TEST_SUITE_P(Games, PlayerManagedFirstSaveTest,
    ::testing::Values(ManagedStart { fireRed, ScriptedFlash::firstSave },
        ManagedStart { emerald, ScriptedFlash::firstSave },
        ManagedStart { liquidCrystal, ScriptedFlash::firstSave },
        ManagedStart { radicalRed, ScriptedFlash::firstSave },
        ManagedStart { inclementEmerald, ScriptedFlash::firstSave },
        ManagedStart { redux, ScriptedFlash::firstSave }),
    [](const auto& info) { return managedStartName(info.param); });
INSTANTIATE_TEST_SUITE_P(Flashes, PlayerManagedUnprovenSaveTest,
    ::testing::Values(ManagedStart { fireRed, ScriptedFlash::strayWriteAfterSave },
        ManagedStart { emerald, ScriptedFlash::secondSave }),
    [](const auto& info) { return managedStartName(info.param); });

} // namespace
} // namespace quorhost::testing
