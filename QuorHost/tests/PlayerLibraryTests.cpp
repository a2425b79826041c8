/*
 * Takes a PlayerModel through importing, opening, renaming and removing games, and through leaving
 * for the library and coming back. Most operations return a task that runTask drives to its end,
 * so results can be checked straight after it. importFile hands back nothing to wait on, so those
 * tests poll until a library message appears. Along with the messages and the game list, the tests
 * check that libraryBusy is released after success and failure alike, and that a game already open
 * survives a failed open or its own removal from the list.
 */
#include "QuorHost/support/ChosenFile.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <fstream>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
namespace cartridge = veskcore::testcartridge;

class PlayerLibrary : public PlayerFixture { };

TEST_F(PlayerLibrary, AnImportedGameIsListedAndAnnounced)
{
    auto player = makePlayer();
    const auto game = importTestCartridge(*player);
    EXPECT_EQ(player->libraryMessage().toStdString(), game.title + " is in your library.");
    EXPECT_FALSE(player->libraryBusy());
}

// A file given to the player is imported and played with the image the import read: the frames on screen
// come from that very buffer, and the entry is selected and recorded as played.
TEST_F(PlayerLibrary, AGameFilePlaysTheImageItsImportRead)
{
    auto player = makePlayer();
    runTask(player->setSceneActive(true));
    runTask(player->playGameFile(cartridge::imagePath));
    ASSERT_TRUE(player->loaded()) << player->libraryMessage().toStdString();
    EXPECT_FALSE(player->libraryBusy());
    ASSERT_EQ(player->gameList()->count(), 1);
    const auto game = player->gameList()->games().front();
    EXPECT_EQ(game.romSHA1, testCartridgeROMID());
    EXPECT_TRUE(game.lastPlayedAt.has_value());
    EXPECT_EQ(player->selectedGameID().toStdString(), game.romSHA1);
    EXPECT_EQ(player->title().toStdString(), game.title);
    EXPECT_EQ(player->ownedCartridge()->rom.sha1(), game.romSHA1);
    ASSERT_TRUE(tickUntilFrame(*player));
    // The SHA-1 check above only proves equal contents; this one ties the frame on display to the
    // cartridge's own buffer.
    EXPECT_EQ(player->displayFrames().presentationPacket()->frame().memory().sharedROM(),
        player->ownedCartridge()->rom.shared());

    // The failure ends up in the library message instead of being thrown out of runTask, and the
    // game opened before stays loaded.
    runTask(player->playGameFile(folder() / "missing.gba"));
    EXPECT_EQ(player->libraryMessage().toStdString(),
        ChosenFileError(ChosenFileError::Case::missing, folder() / "missing.gba").what());
    EXPECT_FALSE(player->libraryBusy());
    EXPECT_TRUE(player->loaded());
}

// An entry whose image its caller already read plays that image: the library's copy is not read again, so
// a copy damaged since is not noticed and the frames come from the caller's buffer.
TEST_F(PlayerLibrary, AnEntryReadByItsCallerPlaysThatImage)
{
    auto player = makePlayer();
    const auto game = importTestCartridge(*player);
    const auto library = folder() / "support" / "Tellurim" / "Library";
    // Read through a second GameLibrary on the player's own folder, and before the damage below,
    // so this buffer holds the intact image.
    const auto image = prylruntime::GameLibrary(library).loadGame(game);
    const auto stored = library / game.romSHA1 / "game.gba";
    {
        // Opening for both in and out keeps the existing contents, where out alone would empty the
        // file. One byte at offset 0x200 (512) is overwritten and the length stays the same. The
        // inner block closes the stream, so the change is on disk before the game is played.
        std::fstream damage(stored, std::ios::in | std::ios::out | std::ios::binary);
        damage.seekp(0x200);
        damage.put('\x5A');
    }
    runTask(player->setSceneActive(true));
    runTask(player->playLibraryGame(prylruntime::LoadedGame { game, image }));
    ASSERT_TRUE(player->loaded()) << player->libraryMessage().toStdString();
    EXPECT_EQ(player->selectedGameID().toStdString(), game.romSHA1);
    EXPECT_EQ(player->ownedCartridge()->rom.shared(), image.shared());
    ASSERT_TRUE(tickUntilFrame(*player));
    EXPECT_EQ(player->displayFrames().presentationPacket()->frame().memory().sharedROM(), image.shared());
    EXPECT_FALSE(player->libraryBusy());
}

TEST_F(PlayerLibrary, ASecondImportWhileOneRunsIsRefused)
{
    auto player = makePlayer();
    // The library is busy as soon as the call returns, before runTask drives the task. Keeping the
    // task in a variable leaves this import unfinished while the second one is tried.
    auto first = player->importGame(cartridge::imagePath);
    ASSERT_TRUE(player->libraryBusy());
    try {
        runTask(player->importGame(cartridge::imagePath));
        // Reached only if nothing was thrown; without it, an accepted second import would slip
        // past the catch.
        ADD_FAILURE() << "The second import was not refused.";
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "An import is already in progress.");
    }
    // The refused call must not clear the busy state that belongs to the first import, which still
    // finishes normally and leaves one entry.
    EXPECT_TRUE(player->libraryBusy());
    runTask(std::move(first));
    EXPECT_FALSE(player->libraryBusy());
    EXPECT_EQ(player->gameList()->count(), 1);
}

TEST_F(PlayerLibrary, AFileThatIsNotACartridgeIsRefusedWithTheLibrarysText)
{
    auto player = makePlayer();
    // The name ends in .gba and the file is not empty, so the refusal has to come from its
    // contents: 4096 bytes of 0x20.
    const auto junk = writeFile("notes.gba", std::vector<std::uint8_t>(4096, 0x20));
    player->importFile(QUrl::fromLocalFile(QString::fromStdString(junk.string())));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->libraryMessage().isEmpty(); }));
    EXPECT_EQ(player->libraryMessage(), "Choose a valid Game Boy Advance (.gba) game file.");
    EXPECT_TRUE(player->libraryMessageIsError()) << "shown as an error";
    EXPECT_EQ(player->gameList()->count(), 0);
    EXPECT_FALSE(player->libraryBusy());
}

TEST_F(PlayerLibrary, AFolderOrAMissingFileIsNamedWithWhatToDoInsteadOfTheSystemsText)
{
    auto player = makePlayer();
    std::filesystem::create_directories(folder() / "Games");
    // A folder with a game file's extension must be recognised as a folder, not judged by its
    // name.
    std::filesystem::create_directories(folder() / "Saves.gba");
    struct Case {
        std::filesystem::path file;
        QString text;
    };
    const std::vector<Case> cases {
        { folder() / "Games", "“Games” is a folder. Choose a game file inside it." },
        { folder() / "Saves.gba", "“Saves.gba” is a folder. Choose a game file inside it." },
        { folder() / "Gone.gba",
            "“Gone.gba” could not be found. Check that it still exists, then choose it again." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file.string());
        // Without this, the wait below would end at once on the text left by the previous case.
        player->setLibraryMessage({});
        player->importFile(QUrl::fromLocalFile(QString::fromStdString(entry.file.string())));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player->libraryMessage().isEmpty(); }));
        EXPECT_EQ(player->libraryMessage(), entry.text);
        EXPECT_EQ(player->gameList()->count(), 0);
        EXPECT_FALSE(player->libraryBusy());
    }
}

TEST_F(PlayerLibrary, RenamingTheOpenGameRetitlesItWithoutBlanks)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // Blanks and the line break are trimmed from both ends, while the space between the words
    // stays. Both the open game's title and its list entry must change.
    runTask(player->renameGame(player->gameList()->games().front(), "  My Adventure \n"));
    EXPECT_EQ(player->title(), "My Adventure");
    EXPECT_EQ(player->gameList()->games().front().title, "My Adventure");
}

// Removal takes away the list entry and the selection, but the cartridge already loaded does not
// depend on either.
TEST_F(PlayerLibrary, RemovingTheOpenGameKeepsItRunning)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    runTask(player->removeGame(player->gameList()->games().front()));
    EXPECT_EQ(player->selectedGameID(), "");
    EXPECT_TRUE(player->loaded());
    EXPECT_EQ(player->gameList()->count(), 0);
    EXPECT_EQ(player->libraryMessage(), "Game removed. Its save data is kept on this device.");
    EXPECT_FALSE(player->libraryMessageIsError());
}

TEST_F(PlayerLibrary, LeavingForTheLibraryPausesAndPlayingTheSameEntryOnlyReturns)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // Remembered so that the check at the end can tell the same opened cartridge from a newly
    // opened one.
    const auto token = player->ownedCartridge()->token;
    runTask(player->returnToLibrary());
    EXPECT_TRUE(player->showingLibrary());
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->busy());

    // Choosing the entry that is already open goes back to the running game and also lifts the
    // pause that leaving put on it.
    runTask(player->playLibraryGame(player->gameList()->games().front()));
    EXPECT_FALSE(player->showingLibrary());
    EXPECT_FALSE(player->paused());
    EXPECT_EQ(player->ownedCartridge()->token, token);
}

} // namespace
} // namespace quorhost::testing
