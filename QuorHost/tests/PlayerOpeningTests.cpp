/*
 * Opens GBA images through the player model and checks what it then shows, loads and leaves on
 * disk. A good image goes from the library or a path to a running cartridge whose pixels and keys
 * can be read back. A refused one reports its reason as the player's message and changes neither
 * the game list nor the stored saves. The tests read the outcome from the model's getters and from
 * the files under the fixture's folder, which players of one test share.
 */
#include "QuorHost/tests/PlayerFixture.hpp"

#include "VeskCore/tests/cartridge/TestCartridge.hpp"

#include <fstream>

namespace quorhost::testing {
namespace {

using testsupport::runTask;
namespace cartridge = veskcore::testcartridge;

class PlayerOpening : public PlayerFixture { };

TEST_F(PlayerOpening, PlaysTheTestCartridgeFromTheLibraryWithItsPicture)
{
    auto player = makePlayer();
    EXPECT_EQ(player->title(), "Quor");
    EXPECT_EQ(player->message(), "Choose a game to play.");
    EXPECT_TRUE(player->showingLibrary());
    openTestCartridge(*player);

    EXPECT_FALSE(player->showingLibrary());
    EXPECT_FALSE(player->paused());
    EXPECT_TRUE(player->wantsPlayback());
    EXPECT_TRUE(player->saveAdmissionAllowed());
    EXPECT_EQ(player->title().toStdString(), player->gameList()->games().front().title);
    EXPECT_EQ(player->selectedGameID().toStdString(), player->gameList()->games().front().romSHA1);
    EXPECT_EQ(player->saveStatus(), "Local saves ready · use the game's Save menu");
    EXPECT_EQ(player->message(), "");
    EXPECT_EQ(player->libraryMessage(), "");
    ASSERT_TRUE(tickUntilFrame(*player));

    // The red block of the first background reaches the display once the cartridge has drawn it.
    const std::size_t red = (20 * prylcore::FrameSnapshot::width + 20) * 4;
    // Reads one channel of the pixel at column 20, row 20, with four bytes to a pixel: in a frame
    // 240 pixels wide its bytes start at (20 * 240 + 20) * 4 = 19280. The packet is fetched anew
    // on each call so that the wait below sees later frames, and it is dereferenced unchecked,
    // which is why a first frame is asserted before.
    const auto displayedPixel = [&](std::size_t channel) {
        return player->displayFrames().presentationPacket()->frame().rgbx()[red + channel];
    };
    // The first frame can come before the cartridge has drawn its background, so the model is
    // ticked until the pixel turns red. The fourth byte is not compared.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        player->tick();
        return displayedPixel(0) == 0xFF && displayedPixel(1) == 0 && displayedPixel(2) == 0;
    }));

    // No tick follows, so the touch keys have to count as submitted as soon as they are set.
    player->setTouchKeys(prylcore::GBAKeys::start);
    EXPECT_EQ(player->submittedKeys(), prylcore::GBAKeys::start);
}

// One open that must fail. `image` prepares the file in the test's folder and returns its path,
// and `message` is the whole text expected. `name` becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Refusal {
    const char* name;
    std::function<std::filesystem::path(PlayerFixture&, const std::filesystem::path&)> image;
    bool boundToAnotherROM;
    const char* message;
};

// The parameter comes in through WithParamInterface because PlayerOpening is already a test
// fixture; TestWithParam would add a second ::testing::Test base.
class PlayerOpeningRefusal : public PlayerOpening, public ::testing::WithParamInterface<Refusal> { };

TEST_P(PlayerOpeningRefusal, ShowsItsMessageAndLeavesLibraryAndSavesAlone)
{
    const Refusal& refusal = GetParam();
    std::optional<JoinedCharacter> character;
    // Forty letters have the length of a SHA-1 in hex but do not name the test cartridge, so the
    // character is bound to a ROM the opened image cannot match.
    if (refusal.boundToAnotherROM)
        character = joinedCharacter(std::string(40, 'a'), folder() / "character");
    auto player = makePlayer(character);
    importTestCartridge(*player);
    // Taken after the import, so the list holds a game whose entry a refusal could disturb and
    // front() below has something to return.
    const auto gamesBefore = player->gameList()->games();
    runTask(player->setSceneActive(true));

    const bool opened = runTask(player->open(refusal.image(*this, folder())));

    EXPECT_FALSE(opened);
    EXPECT_EQ(player->message().toStdString(), refusal.message);
    // The library shows the same text as the player, since a refusal from the library leaves the
    // user there.
    EXPECT_EQ(player->libraryMessage(), player->message());
    EXPECT_TRUE(player->showingLibrary());
    EXPECT_FALSE(player->loaded());
    EXPECT_FALSE(player->busy());
    EXPECT_FALSE(player->wantsPlayback());
    EXPECT_EQ(player->gameList()->games(), gamesBefore);
    EXPECT_FALSE(std::filesystem::exists(supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim"
        / "Saves" / gamesBefore.front().romSHA1 / "current.battery"));
}

// The temporary stream creates the file with no bytes and closes it at the end of the statement,
// before the path is handed on.
std::filesystem::path emptyImage(PlayerFixture&, const std::filesystem::path& folder)
{
    std::ofstream(folder / "empty.gba");
    return folder / "empty.gba";
}

// Grows a copy of the valid cartridge to one byte past the limit, so that its size is the only
// reason to refuse it.
std::filesystem::path oversizedImage(PlayerFixture&, const std::filesystem::path& folder)
{
    std::filesystem::copy_file(cartridge::imagePath, folder / "big.gba");
    std::filesystem::resize_file(folder / "big.gba", PlayerModel::maximumImageBytes + 1);
    return folder / "big.gba";
}

std::filesystem::path missingImage(PlayerFixture&, const std::filesystem::path& folder)
{
    return folder / "missing.gba";
}

std::filesystem::path testCartridgeImage(PlayerFixture&, const std::filesystem::path&)
{
    return cartridge::imagePath;
}

// The first three causes share one message. In the last, the adjacent literals join into a single
// text ending in "in the game."
INSTANTIATE_TEST_SUITE_P(Refusals, PlayerOpeningRefusal,
    ::testing::Values(Refusal { "EmptyFile", emptyImage, false,
                          "Could not open this game. Choose a GBA file under 32 MB." },
        Refusal { "OneByteOver32MB", oversizedImage, false,
            "Could not open this game. Choose a GBA file under 32 MB." },
        Refusal {
            "MissingFile", missingImage, false, "Could not open this game. Choose a GBA file under 32 MB." },
        Refusal { "AnotherCharactersROM", testCartridgeImage, true,
            "Could not open this game. This profile is bound to its current region. Travel to another region "
            "in "
            "the game." }),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted side of the size limit: maximumImageBytes opens, and one byte more is refused
// above. The title "full" is the file's name without its extension.
TEST_F(PlayerOpening, AnImageOfExactly32MBIsAccepted)
{
    std::filesystem::copy_file(cartridge::imagePath, folder() / "full.gba");
    std::filesystem::resize_file(folder() / "full.gba", PlayerModel::maximumImageBytes);
    auto player = makePlayer();
    runTask(player->setSceneActive(true));
    EXPECT_TRUE(runTask(player->open(folder() / "full.gba"))) << player->message().toStdString();
    EXPECT_TRUE(player->loaded());
    EXPECT_EQ(player->title(), "full");
}

TEST_F(PlayerOpening, ADamagedSaveRefusesTheGameAndStaysOnDisk)
{
    auto player = makePlayer();
    const auto game = importTestCartridge(*player);
    const auto saves
        = supportDirectoryWithoutCharacter(folder() / "support") / "Tellurim" / "Saves" / game.romSHA1;
    // An output stream does not create missing folders, and no game has been played yet that could
    // have made this one.
    std::filesystem::create_directories(saves);
    const std::vector<std::uint8_t> damaged(64, 0x5A);
    {
        // The stream lives for this statement only, so the bytes are flushed and the file closed
        // before the game is opened.
        std::ofstream(saves / "current.battery", std::ios::binary)
            .write(
                reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    runTask(player->setSceneActive(true));
    runTask(player->playLibraryGame(game));

    EXPECT_FALSE(player->loaded());
    // Only the start of the message is fixed here; the cause that follows it may be worded freely.
    EXPECT_TRUE(player->message().startsWith("Could not open this game. "))
        << player->message().toStdString();
    EXPECT_EQ(player->libraryMessage(), player->message());
    std::ifstream stored(saves / "current.battery", std::ios::binary);
    // Compares the whole file, so a refusal that deleted, shortened or rewrote the save would fail
    // here.
    EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stored), {}), damaged);
}

TEST_F(PlayerOpening, ARefusalKeepsTheRunningGameLoadedAndPaused)
{
    auto player = makePlayer();
    openTestCartridge(*player);
    // The token tells whether the same cartridge is still loaded after the refusal, which loaded()
    // alone would not show if the game had been opened again.
    const auto token = player->ownedCartridge()->token;

    EXPECT_FALSE(runTask(player->open(folder() / "missing.gba")));

    EXPECT_TRUE(player->loaded());
    EXPECT_TRUE(player->paused());
    EXPECT_FALSE(player->wantsPlayback());
    EXPECT_FALSE(player->showingLibrary());
    EXPECT_EQ(player->ownedCartridge()->token, token);
    EXPECT_EQ(player->message(), "Could not open this game. Choose a GBA file under 32 MB.");
}

TEST_F(PlayerOpening, ASecondOpenWhileTheFirstRunsAnswersFalseAndKeepsTheMessage)
{
    auto player = makePlayer();
    runTask(player->setSceneActive(true));
    // The task is kept without waiting for it: the coroutine runs up to its first suspension,
    // which already leaves the player busy when the second call comes.
    auto first = player->open(cartridge::imagePath);
    ASSERT_TRUE(player->busy());
    player->setMessage("kept");
    EXPECT_FALSE(runTask(player->open(cartridge::imagePath)));
    EXPECT_EQ(player->message(), "kept");
    // The refused second call must not disturb the first. Finishing it here also keeps the
    // coroutine from outliving the player.
    EXPECT_TRUE(runTask(std::move(first)));
}

TEST_F(PlayerOpening, EveryOpenGivesTheShellANewStoredColour)
{
    auto player = makePlayer();
    const HandheldShellTone before = player->shellTone();
    openTestCartridge(*player);
    EXPECT_NE(player->shellTone(), before);
    EXPECT_TRUE(player->shellTone().isValid());
    // The second player is built while the first still lives, so the colour must have been stored
    // at the open and not when the player is destroyed.
    auto reloaded = makePlayer();
    EXPECT_EQ(reloaded->shellTone(), player->shellTone());
}

} // namespace
} // namespace quorhost::testing
