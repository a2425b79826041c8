/*
 * Checks how the lobby takes in game files: it imports or prepares a game, then compares the
 * message, the listed games and the calls that reached the library. Most cases script
 * ListedLibrary's answer first, since that double goes by the file's name and ignores its bytes.
 * SoulSilver images go to a separate store that does check the content. Failures are tested for
 * what they leave behind as well as for their text.
 */
#include "LobbyFixture.hpp"

#include "QuorHost/lobby/SoulSilverFollowerArtwork.hpp"

#include "PrylRuntime/library/RegionPatch.hpp"

namespace quorhost::testing {
namespace {

using prylruntime::RegionPatch;
using prylservices::ServiceGameRegion;

// Reduces entries to their identities, so a whole list can be compared in order with one
// EXPECT_EQ.
std::vector<std::string> targets(const std::vector<RegionPatch>& entries)
{
    std::vector<std::string> games;
    for (const auto& entry : entries)
        games.push_back(entry.targetSHA1);
    return games;
}

TEST_F(LobbyTest, ImportingFireRedDerivesItsRegionGames)
{
    run(lobby().start(true));
    library->importedGame
        = prylruntime::LibraryGame { RegionPatch::fireRedSHA1(), "FireRed", {}, std::nullopt };
    library->add(RegionPatch::fireRedSHA1());
    library->listed.clear();
    // With no base game listed, there is nothing to derive from, so nothing counts as missing.
    EXPECT_TRUE(lobby().missingPreparedGames().empty());

    // The content does not matter to the library double, but the file must exist, because the
    // lobby turns away a missing path before it asks the library.
    writeBytes(folder() / "FireRed.gba", { 1 });
    run(lobby().importROM(folder() / "FireRed.gba"));
    EXPECT_EQ(lobby().message(), "");
    EXPECT_TRUE(
        std::find(library->calls.begin(), library->calls.end(), "derive " + RegionPatch::fireRedSHA1())
        != library->calls.end());
    // Empty for another reason than above: FireRed is listed now, and so are its derived games.
    EXPECT_TRUE(lobby().missingPreparedGames().empty());
    EXPECT_TRUE(lobby().hasRegionFile(ServiceGameRegion::johto));
    EXPECT_TRUE(lobby().hasRegionFile(ServiceGameRegion::kantoRadical));
    EXPECT_FALSE(lobby().hasRegionFile(ServiceGameRegion::hoenn));
}

TEST_F(LobbyTest, AnImportedGameThatIsNoRegionsCartridgeStaysAndIsNamedWithWhy)
{
    run(lobby().start(true));
    // Forty letters have the shape of an identity but match no region's game.
    library->importedGame = prylruntime::LibraryGame { std::string(40, 'a'), "My Hack", {}, std::nullopt };
    writeBytes(folder() / "Hack.gba", { 1 });
    // The import still succeeds: the message explains why the game fits no region, and the game
    // stays listed.
    EXPECT_TRUE(run(lobby().importROM(folder() / "Hack.gba")));
    EXPECT_EQ(lobby().message(), "“My Hack”: This version is not supported for a Quor region.");
    ASSERT_EQ(lobby().games().size(), 1u);
    EXPECT_FALSE(QuorProfileLobbyModel::gameRegion(lobby().games().front().romSHA1));
}

TEST_F(LobbyTest, AFailedDerivationShowsItsTextAndKeepsWhatWasBuilt)
{
    run(lobby().start(true));
    library->importedGame
        = prylruntime::LibraryGame { RegionPatch::emeraldSHA1(), "Emerald", {}, std::nullopt };
    library->derivationFailures[RegionPatch::emeraldSHA1()]
        = std::make_exception_ptr(RegionPatch::Failure::result("Inclement Emerald"));
    writeBytes(folder() / "Emerald.GBA", { 1 });
    run(lobby().importROM(folder() / "Emerald.GBA"));
    EXPECT_EQ(lobby().message(),
        "The patched game did not match Quor’s supported Inclement Emerald version. No game was replaced.");
    // Emerald itself and the one game derived from it. The double lists the derived game before it
    // throws, and the lobby must not drop it because of the failure.
    EXPECT_EQ(lobby().games().size(), 2u);
}

TEST_F(LobbyTest, PreparingRegionGamesShowsTheFirstFailure)
{
    library->add(RegionPatch::fireRedSHA1());
    library->add(RegionPatch::emeraldSHA1());
    run(lobby().start(true));
    EXPECT_EQ(targets(lobby().missingPreparedGames()),
        (std::vector<std::string> { RegionPatch::liquidCrystal().targetSHA1,
            RegionPatch::radicalRed().targetSHA1, RegionPatch::crystalAdvanceRedux().targetSHA1,
            RegionPatch::inclementEmerald().targetSHA1 }));
    // Both bases fail with different texts, so the message shows which failure was kept:
    // FireRed's, and not the later one from Emerald.
    library->derivationFailures[RegionPatch::fireRedSHA1()]
        = std::make_exception_ptr(RegionPatch::Failure::patch("Radical Red 4.1"));
    library->derivationFailures[RegionPatch::emeraldSHA1()]
        = std::make_exception_ptr(RegionPatch::Failure::patch("Inclement Emerald"));
    run(lobby().prepareRegionGames());
    EXPECT_EQ(lobby().message(),
        "The Radical Red 4.1 patch could not be verified. Reinstall the current Quor app and retry.");
    // Empty only if the work went on to Emerald after FireRed had failed, since each base adds its
    // own targets.
    EXPECT_TRUE(lobby().missingPreparedGames().empty());
}

TEST_F(LobbyTest, PreparingWithoutABaseGameOnlyReloadsTheList)
{
    library->add(RegionPatch::liquidCrystal().targetSHA1);
    run(lobby().start(true));
    run(lobby().prepareRegionGames());
    EXPECT_EQ(lobby().message(), "");
    // One read comes from start and one from prepareRegionGames. The exact comparison also rules
    // out a "derive" call for a derived game listed without its base.
    EXPECT_EQ(library->calls, (std::vector<std::string> { "games", "games" }));
}

TEST_F(LobbyTest, ImportingSoulSilverFromTheLobby)
{
    // Replaces the fixture's synthetic reader with readSoulSilverFollowerArtwork, and does so
    // before lobby() first builds the model.
    environment.requiredFiles = std::make_shared<QuorRequiredGameFiles>(
        folder() / "support", folder() / "documents", readSoulSilverFollowerArtwork);
    run(lobby().start(true));
    EXPECT_EQ(lobby().gameFileRequirement(ServiceGameRegion::kanto),
        "Import Pokémon SoulSilver (USA) to continue.");

    auto broken = soulSilverImage();
    // One changed byte in an otherwise accepted image is enough for the refusal.
    broken[30] = 1;
    writeBytes(folder() / "Revision1.nds", broken);
    run(lobby().importROM(folder() / "Revision1.nds"));
    EXPECT_EQ(lobby().message(),
        "This .nds file is not Pokémon SoulSilver USA, revision 0, and was not imported. Choose Pokémon "
        "SoulSilver USA, revision 0 (.nds).");
    EXPECT_FALSE(lobby().soulSilverAvailable());
    // A refused image must leave no trace, not even the store's folder.
    EXPECT_FALSE(std::filesystem::exists(environment.requiredFiles->storeFolder()));

    // The upper-case extension must be recognised as well.
    writeBytes(folder() / "SoulSilver.NDS", soulSilverImage());
    run(lobby().importROM(folder() / "SoulSilver.NDS"));
    EXPECT_EQ(lobby().message(), "");
    EXPECT_TRUE(lobby().soulSilverAvailable());
    // The requirement names one missing file at a time: with SoulSilver in place, the region's own
    // game is next.
    EXPECT_EQ(lobby().gameFileRequirement(ServiceGameRegion::kanto),
        "Import FireRed 1.0 to play in Classic Kanto.");
    EXPECT_EQ(lobby().gameFileRequirement(ServiceGameRegion::kantoRadical),
        "Import Radical Red 4.1 to play in Kanto.");
    library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    // add changes the library behind the lobby's back. Importing the same image again gives the
    // lobby the occasion to notice the new game, and then no requirement is left.
    run(lobby().importROM(folder() / "SoulSilver.NDS"));
    EXPECT_FALSE(lobby().gameFileRequirement(ServiceGameRegion::kanto));
}

TEST_F(LobbyTest, AFileThatIsNoGameShowsTheLibrarysText)
{
    run(lobby().start(true));
    writeBytes(folder() / "game.gba.zip", { 1 });
    // Neither gamesByFile nor importedGame is set, so the library double throws invalidGameFile
    // and the lobby shows that error's text.
    run(lobby().importROM(folder() / "game.gba.zip"));
    EXPECT_EQ(lobby().message(), "Choose a valid Game Boy Advance (.gba) game file.");
    // The import is the last call, so the list was not read again after the failure.
    EXPECT_EQ(library->calls.back(), "import game.gba.zip");
}

TEST_F(LobbyTest, AFolderOrAMissingFileIsNamedWithWhatToDoAndNothingIsImported)
{
    run(lobby().start(true));
    std::filesystem::create_directories(folder() / "Games");
    // Folders with game extensions show that the folder check comes before the extension decides
    // where a file goes.
    std::filesystem::create_directories(folder() / "Saves.gba");
    std::filesystem::create_directories(folder() / "Pokemon.nds");
    struct Case {
        std::filesystem::path file;
        std::string text;
    };
    // The path ending in a separator has an empty filename(), yet the message must still name the
    // folder.
    const std::vector<Case> cases {
        { folder() / "Games", "“Games” is a folder. Choose a game file inside it." },
        { folder() / "Saves.gba", "“Saves.gba” is a folder. Choose a game file inside it." },
        { folder() / "Pokemon.nds" / "", "“Pokemon.nds” is a folder. Choose a game file inside it." },
        { folder() / "Gone.gba",
            "“Gone.gba” could not be found. Check that it still exists, then choose it again." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file.string());
        // Taken anew for each case, so the comparison below covers this import alone.
        const auto calls = library->calls;
        run(lobby().importROM(entry.file));
        EXPECT_EQ(lobby().message(), entry.text);
        EXPECT_EQ(library->calls, calls) << "nothing reached the library";
        EXPECT_FALSE(lobby().soulSilverAvailable());
        // A refused file must also end the busy state.
        EXPECT_FALSE(lobby().busy());
    }
}

} // namespace
} // namespace quorhost::testing
