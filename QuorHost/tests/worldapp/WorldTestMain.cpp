// The app as the tests run it: the same app, where the world cartridge is a supported game and the cartridge
// of one region, its second region build that of the region the ferry sails to, the link battle test
// cartridge that of a third (the cartridge link battles run on), and whose player has put the cartridges and
// a SoulSilver image (a synthetic one, in the real format) into the app's folders, as a player does in Manage
// Game Files before joining a character. It tells a test where its controls show (ItemLocator), so the test
// can click them, and ends itself at a journaled step of a trade that a test names (JournaledStepKill).

#include "QuorHost/tests/worldapp/ItemLocator.hpp"
#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylRuntime/library/GameLibrary.hpp"
#include "QuorHost/app/AppMain.hpp"
#include "QuorHost/tests/SyntheticSoulSilver.hpp"

#include "Platform/Digest.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"
#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

void putGameFiles(const quorhost::AppLobbySetup& setup)
{
    prylruntime::GameLibrary library(setup.applicationSupport / "Tellurim" / "Library");
    library.importGame(veskcore::worldcartridge::imagePath);
    library.importGame(VESK_WORLD_CARTRIDGE_SECOND_REGION_PATH);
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

} // namespace

int main(int argc, char** argv)
{
    prylservices::ServiceGameRegion::standIn(quorhost::worldtestbuild::region, worldprofile::romSHA1());
    prylservices::ServiceGameRegion::standIn(
        quorhost::worldtestbuild::ferryRegion, worldprofile::secondregion::romSHA1());
    prylservices::ServiceGameRegion::standIn(quorhost::worldtestbuild::battleRegion,
        platform::sha1Hex(veskcore::linkbattlecartridge::battleImage()));
    return quorhost::runApp(argc, argv, [](const quorhost::AppLobbySetup& setup) {
        putGameFiles(setup);
        quorhost::worldtestbuild::armJournaledStepKill(setup.applicationSupport / "GameProfiles");
        new quorhost::worldtestbuild::ItemLocator(QCoreApplication::instance());
    });
}
