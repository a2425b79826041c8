// The app as the tests run it: the same app, where the world cartridge is a supported
// game and the cartridge of one region, with the region ferry's clerk (and, when a test asks for the durable
// ferry, of Kanto, with its ticket in the clerk's place), its second region build that of the region the
// ferry sails to, with a clerk of its own (and then of Johto, with a ticket of its own), its nuzlocke build
// that of the region whose runs the nuzlocke tests play, the link battle test cartridge that of a fourth (the
// cartridge link battles run on), and whose player has put the cartridges and a SoulSilver image (a synthetic
// one, in the real format) into the app's folders, as a player does in Manage Game Files before joining a
// character. It tells a test that asks where its controls show (ItemLocator), so the test can click them, and
// ends itself at a journaled step of a trade or a ferry journey (JournaledStepKill) or of a nuzlocke run
// (NuzlockeStepKill) that a test names.

#include "QuorHost/tests/worldapp/ItemLocator.hpp"
#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"
#include "QuorHost/tests/worldapp/NuzlockeStepKill.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/GameFerryDockSession.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "PrylRuntime/session/HeldThreads.hpp"
#include "PrylRuntime/session/RegionalBattlePolicy.hpp"
#include "QuorHost/app/AppMain.hpp"
#include "QuorHost/tests/SyntheticSoulSilver.hpp"

#include "VeskCore/policies/Regional.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "VeskCore/tests/cartridge/WorldTables.hpp"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <filesystem>

#include <stdexcept>

namespace {

void putGameFiles(const quorhost::AppLobbySetup& setup)
{
    prylruntime::GameLibrary library(setup.applicationSupport / "Tellurim" / "Library");
    library.importGame(veskcore::worldcartridge::imagePath);
    library.importGame(VESK_WORLD_CARTRIDGE_SECOND_REGION_PATH);
    library.importGame(VESK_WORLD_CARTRIDGE_NUZLOCKE_PATH);
    library.importGame(veskcore::linkbattlecartridge::battleImageFile());
    const auto files = quorhost::appRequiredGameFiles(setup);
    if (files->soulSilverReady())
        return;
    const QTemporaryDir picked;
    if (!picked.isValid())
        throw std::runtime_error(
            "No temporary folder for the SoulSilver image: " + picked.errorString().toStdString());
    const auto image = std::filesystem::path(picked.path().toStdString()) / "SoulSilver.nds";
    quorhost::testing::writeBytes(image, quorhost::testing::soulSilverImage());
    files->importSoulSilver(image);
}

// The harbours of the ferry `service` on two cartridges, one on each map: a ticket figure drawn as the
// person the players are drawn as (the boy's frames are test patterns, the one facing south a two-pixel
// dash), met within two tiles, Kanto's on the world cartridge's pond and that of `second` (the durable
// ferry's Johto, the region ferry's Hoenn) on its second region build's cave.
void openHarbours(prylfeatures::FerryService service, prylfeatures::FerryRegion second)
{
    namespace build = quorhost::worldtestbuild;
    namespace tables = veskcore::testcartridge::world;
    using prylfeatures::FerryRegion;
    const auto open = [](const std::string& romSHA1, prylfeatures::FerryDock dock) {
        prylfeatures::GameFerryDockSession::standIn(romSHA1,
            { { .dock = std::move(dock),
                .graphics = static_cast<std::uint8_t>(tables::personId),
                .ticket = std::pair { build::harbourTicketX, build::harbourTicketY },
                .palette = tables::personPalette,
                .radius = 2 } });
    };
    open(worldprofile::romSHA1(),
        { "pond", "Pond Harbor", FerryRegion::kanto, veskcore::worldcartridge::mapGroup,
            veskcore::worldcartridge::mapNum, 1, build::harbourTicketX, build::harbourTicketY, service });
    open(worldprofile::secondregion::romSHA1(),
        { "cave", "Cave Harbor", second, veskcore::worldcartridge::secondregion::mapGroup,
            veskcore::worldcartridge::secondregion::mapNum, 1, build::harbourTicketX, build::harbourTicketY,
            service });
}

// The durable ferry's cartridges are regional ones, as the retail games are; Johto's takes the Liquid Crystal
// rules, whose rival binding needs a rival site in its native regional row, and Kanto's FireRed's, whose row
// binds no rival. Neither build fights a battle, so the rows' sites are never run: their policies install
// and are held as a retail game's are.
void takeRegionalRules()
{
    prylruntime::addRegionalCartridge(worldprofile::romSHA1());
    veskcore::addRegionalRow(veskcore::testcartridge::regionalRowOf(worldprofile::cartridgeROM(), false));
    prylruntime::addLiquidCrystalCartridge(worldprofile::secondregion::romSHA1());
    veskcore::addRegionalRow(
        veskcore::testcartridge::regionalRowOf(worldprofile::secondregion::cartridgeROM()));
}

// The data folder and the settings of the tests' build in place of the user's own (see WorldTestBuild.hpp).
// A process this build starts of itself (the renderer probe) inherits the data folder already set apart, and
// keeps to it.
void keepApart()
{
    const auto own = [](QStandardPaths::StandardLocation location) {
        const QString folder = QStandardPaths::writableLocation(location);
        const QString apart = QLatin1Char('/') + QLatin1String(quorhost::worldtestbuild::ownFolderName);
        return folder.endsWith(apart) ? folder : folder + apart;
    };
    const QString data = own(QStandardPaths::GenericDataLocation);
    std::error_code error;
    std::filesystem::create_directories(data.toStdString(), error);
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // Only the app's settings: the configuration folder itself stays the desktop's, which fonts, speech and
    // the keychain read theirs from.
    QSettings::setPath(
        QSettings::NativeFormat, QSettings::UserScope, own(QStandardPaths::GenericConfigLocation));
}

} // namespace

int main(int argc, char** argv)
{
    namespace build = quorhost::worldtestbuild;
    keepApart();
    for (auto& [region, romSHA1] : build::cartridgeStandIns())
        prylservices::ServiceGameRegion::standIn(region, std::move(romSHA1));
    if (qEnvironmentVariable(build::durableFerryVariable) == QLatin1String("1")) {
        for (auto& [region, romSHA1] : build::durableFerryStandIns())
            prylservices::ServiceGameRegion::standIn(region, std::move(romSHA1));
        takeRegionalRules();
        openHarbours(prylfeatures::FerryService::retail, prylfeatures::FerryRegion::johto);
    } else {
        // The replacement regions' stand-ins have the region ferry's clerk, as those games have.
        openHarbours(prylfeatures::FerryService::region, prylfeatures::FerryRegion::hoenn);
    }
    prylservices::ServiceGameRegion::standIn(
        quorhost::worldtestbuild::battleRegion, veskcore::linkbattlecartridge::battleImageSHA1Hex());
    const int status = quorhost::runApp(argc, argv, [](const quorhost::AppLobbySetup& setup) {
        putGameFiles(setup);
        quorhost::worldtestbuild::armJournaledStepKill(setup.applicationSupport);
        quorhost::worldtestbuild::armNuzlockeStepKill(setup.applicationSupport / "Tellurim" / "GameProfiles");
        const auto commands = qEnvironmentVariable(build::commandChannelVariable);
        if (commands == QLatin1String("1"))
            new build::ItemLocator(QCoreApplication::instance());
        else if (!commands.isEmpty())
            new build::ItemLocator(QCoreApplication::instance(),
                commands + QLatin1Char('/') + QString::number(QCoreApplication::applicationPid()));
    });
    return prylruntime::heldthreads::endProcess(status);
}
