/*
 * Imports synthetic SoulSilver images into the required game files and follows the artwork from
 * there to the player, the import object and the menu. The player starts the import and tells of
 * new artwork by a signal, while the import object adds a loading flag and an alert text for QML.
 * The store must be in place before the player is made. Refusals come in two kinds, a wrong
 * extension and wrong contents, and neither may disturb artwork already installed. Species counts
 * differ between files, so a status text shows which file won.
 */
#include "QuorHost/screens/FollowerArtworkImport.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/SyntheticSoulSilver.hpp"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <system_error>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;

constexpr const char* noArtworkStatus = "Import follower artwork to see Pokémon following players.";

class FollowerArtworkImportTest : public PlayerFixture {
protected:
    // Sets the store with the synthetic reader before `makePlayer`, so that the player is made
    // over it.
    std::unique_ptr<PlayerModel> makeArtworkPlayer()
    {
        requiredGameFiles = std::make_shared<QuorRequiredGameFiles>(
            folder() / "support" / "Tellurim", folder() / "documents", readSyntheticFollowers);
        return makePlayer();
    }

    // The contents are a valid image whatever the name, so a file named `.gba` is refused for its
    // extension alone. The default of three species is the 3 in the status texts below.
    std::filesystem::path soulSilverFile(const std::string& name, std::uint8_t species = 3)
    {
        const auto file = folder() / name;
        writeBytes(file, syntheticSoulSilver(4, species));
        return file;
    }
};

TEST_F(FollowerArtworkImportTest, AnImportedImageInstallsItsArtworkAndAnnouncesTheSpeciesCount)
{
    auto player = makeArtworkPlayer();
    EXPECT_FALSE(player->followerArtAvailable());
    EXPECT_EQ(player->followerArtStatus(), noArtworkStatus);
    // Connected before the import, so it counts every announcement; one import must make exactly
    // one.
    int announced = 0;
    QObject::connect(player.get(), &PlayerModel::followerArtChanged, [&] { ++announced; });

    // The extension is compared without regard to case.
    runTask(player->importFollowerArt(soulSilverFile("SoulSilver.NDS", 5)));
    EXPECT_TRUE(player->followerArtAvailable());
    EXPECT_EQ(player->followerArtStatus(), "Follower artwork ready for 5 Pokémon.");
    ASSERT_TRUE(player->followerArt());
    EXPECT_EQ(player->followerArt()->speciesCount, 5u);
    // The game holds the store's artwork itself, not a copy of its megabytes.
    EXPECT_EQ(player->followerArt(), requiredGameFiles->followerArtwork());
    EXPECT_EQ(announced, 1);
}

// SoulSilver imported before the game opened (from the lobby, or in an earlier game) gives the game its
// artwork from the start: the game menu and the lobby tell the same.
TEST_F(FollowerArtworkImportTest, TheArtworkAlreadyInTheStoreIsTheGamesFromTheStart)
{
    requiredGameFiles = std::make_shared<QuorRequiredGameFiles>(
        folder() / "support" / "Tellurim", folder() / "documents", readSyntheticFollowers);
    // Imported straight into the store while no player exists, so the player made next can have
    // the artwork only from there.
    requiredGameFiles->importSoulSilver(soulSilverFile("SoulSilver.nds", 6));
    auto player = makePlayer();
    // The artwork may arrive after `makePlayer` has returned, so the test waits for it.
    ASSERT_TRUE(waitUntil([&] { return player->followerArtAvailable(); }));
    EXPECT_EQ(player->followerArtStatus(), "Follower artwork ready for 6 Pokémon.");
    EXPECT_EQ(player->followerArt()->speciesCount, 6u);
}

TEST_F(FollowerArtworkImportTest, ARefusedImportKeepsTheInstalledArtwork)
{
    using ImportError = QuorRequiredGameFiles::ImportError;
    auto player = makeArtworkPlayer();
    runTask(player->importFollowerArt(soulSilverFile("SoulSilver.nds")));
    // Shares the artwork as it was before the refusals, for the comparison after each of them.
    const auto installed = player->followerArt();
    struct Case {
        const char* name;
        std::filesystem::path file;
        ImportError::Case refusal;
    };
    // The opposite of the `.gba` case: the extension is right, but three bytes are no image, so
    // the contents must be checked as well.
    writeBytes(folder() / "Truncated.nds", { 1, 2, 3 });
    for (const Case& refused : {
             Case { "not a DS image", soulSilverFile("SoulSilver.gba"),
                 ImportError::Case::unsupportedSoulSilver },
             Case { "not SoulSilver", folder() / "Truncated.nds", ImportError::Case::unsupportedSoulSilver },
         }) {
        SCOPED_TRACE(refused.name);
        try {
            runTask(player->importFollowerArt(refused.file));
            ADD_FAILURE() << "the import was not refused";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.errorCase(), refused.refusal);
        }
        // Compares the pack's bytes, so artwork altered by a refused import would show even if the
        // species count were the same.
        EXPECT_EQ(player->followerArt()->packData, installed->packData);
        EXPECT_EQ(player->followerArtStatus(), "Follower artwork ready for 3 Pokémon.");
    }
}

TEST_F(FollowerArtworkImportTest, TheMenusImportShowsLoadingAndLeavesTheAlertTextOnFailure)
{
    auto player = makeArtworkPlayer();
    FollowerArtworkImport import;
    import.setPlayer(player.get());

    import.importChosen(QUrl("https://example.invalid/SoulSilver.nds"));
    // Checked without waiting: a URL that is not a local file is refused within the call and
    // starts no import.
    EXPECT_FALSE(import.loading());
    EXPECT_EQ(import.error(), FollowerArtworkImport::openFailure);
    import.dismissError();
    EXPECT_EQ(import.error(), "");

    import.importChosen(
        QUrl::fromLocalFile(QString::fromStdString(soulSilverFile("SoulSilver.gba").string())));
    ASSERT_TRUE(waitUntil([&] { return !import.loading(); }));
    // The file could be reached but was refused by the import, which has a text of its own, apart
    // from the one for a file that could not be opened.
    EXPECT_EQ(import.error(), FollowerArtworkImport::importFailure);
    EXPECT_FALSE(player->followerArtAvailable());
    import.dismissError();

    import.importChosen(
        QUrl::fromLocalFile(QString::fromStdString(soulSilverFile("SoulSilver.nds").string())));
    // Loading is set before `importChosen` returns, so the menu can react at once.
    EXPECT_TRUE(import.loading());
    ASSERT_TRUE(waitUntil([&] { return !import.loading(); }));
    EXPECT_EQ(import.error(), "");
    EXPECT_TRUE(player->followerArtAvailable());
}

TEST_F(FollowerArtworkImportTest, ASecondImportWhileOneRunsIsCancelledAndTheFirstCompletes)
{
    auto player = makeArtworkPlayer();
    // Started and not awaited, so it is still running when the second import is asked for.
    auto first = player->importFollowerArt(soulSilverFile("SoulSilver.nds"));
    // The second file has six species and the first three, so the 3 in the final status shows that
    // the refused import left nothing behind.
    EXPECT_THROW(runTask(player->importFollowerArt(soulSilverFile("Other.nds", 6))), std::system_error);
    runTask(std::move(first));
    EXPECT_EQ(player->followerArtStatus(), "Follower artwork ready for 3 Pokémon.");
}

TEST_F(FollowerArtworkImportTest, InTheMenuTheImportRowWaitsForTheImportAndAFailureRaisesTheAlert)
{
    auto player = makeArtworkPlayer();
    // Declared after the player and so destroyed before it: no QML item outlives the player it is
    // bound to.
    QQmlApplicationEngine application;
    // Connected before the load, so that a warning from a binding fails the test, even one raised
    // while the page is being built.
    QObject::connect(&application, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    // Must be set before the load, which creates the root object with these properties.
    application.setInitialProperties({ { "player", QVariant::fromValue(player.get()) } });
    application.load(QUrl("qrc:/Quor/qml/Main.qml"));
    ASSERT_FALSE(application.rootObjects().isEmpty());
    auto* window = qobject_cast<QQuickWindow*>(application.rootObjects().first());
    runTask(player->setMenuPresented(true));
    FollowerArtworkImport* import = nullptr;
    // The menu's items may appear some time after it is presented, so the search is repeated until
    // it finds the import object.
    ASSERT_TRUE(waitUntil(
        [&] { return (import = window->findChild<FollowerArtworkImport*>("follower-artwork-import")); }));
    auto* row = window->findChild<QQuickItem*>("import-follower-artwork");
    auto* status = window->findChild<QQuickItem*>("follower-artwork-status");
    auto* alert = window->findChild<QObject*>("follower-artwork-alert");
    // The lookups give null for a name that is missing, and the lines below use all three.
    ASSERT_TRUE(row && status && alert);
    EXPECT_TRUE(row->isEnabled());

    import->importChosen(
        QUrl::fromLocalFile(QString::fromStdString(soulSilverFile("SoulSilver.nds").string())));
    // Checked straight after the call, with no wait, so a second press on the row finds it already
    // disabled.
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(status->property("text").toString(), "Importing artwork…");
    ASSERT_TRUE(waitUntil([&] { return row->isEnabled(); }));
    EXPECT_EQ(status->property("text").toString(), "✓ Follower artwork ready for 3 Pokémon.");
    EXPECT_FALSE(alert->property("visible").toBool());

    import->importChosen(
        QUrl::fromLocalFile(QString::fromStdString(soulSilverFile("SoulSilver.gba").string())));
    ASSERT_TRUE(waitUntil([&] { return alert->property("visible").toBool(); }));
    EXPECT_EQ(alert->property("title").toString(), "Follower artwork");
    EXPECT_EQ(alert->property("contentItem").value<QQuickItem*>()->property("text").toString(),
        FollowerArtworkImport::importFailure);
    // A failed import must free the row again, or the user could not try another file.
    EXPECT_TRUE(row->isEnabled());
    // Accepting the alert must also clear the import's error, which is what raised it.
    QMetaObject::invokeMethod(alert, "accept");
    ASSERT_TRUE(waitUntil([&] { return import->error().isEmpty(); }));
}

} // namespace
} // namespace quorhost::testing
