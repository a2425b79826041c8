/*
 * Drives a signed-in lobby against a fake profile service and checks how joining, reconnecting,
 * leaving, signing out, deleting and resetting a character act on its running game. The join and
 * reset tests let the lobby build recorded games, whose `calls` lists show in what order they were
 * steered; the player-model fixture has it build real player models instead. Checks set those
 * lists beside the requests that reached the service and the keychain items left behind. Lobby
 * work is asynchronous, so a test either runs a task to its end or waits for a condition before it
 * reads the state.
 */
#include "LobbyFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"

#include "PlayerFixture.hpp"

#include "QuorHost/lobby/CharacterScope.hpp"
#include "QuorHost/lobby/PlayerModelGame.hpp"
#include "QuorHost/lobby/StoredLogin.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"

#include "Platform/Digest.hpp"
#include "Platform/SettingsStore.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceGameRegion;

class LobbyJoinTest : public LobbyTest {
protected:
    // The steps build on each other: the account comes before its policies, and SoulSilver's files
    // before the character, since the lobby asks for them before creating or joining one.
    void SetUp() override
    {
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");
    }

    // Counts the joins that reached the service, which tells a join the lobby refused by itself
    // from one it sent.
    std::size_t joins() const
    {
        auto actions = accountActions();
        return static_cast<std::size_t>(std::count(actions.begin(), actions.end(), "join"));
    }

    prylservices::ServiceGameProfile red;
};

TEST_F(LobbyJoinTest, JoiningBuildsAGameWithTheCharactersOwnCredentialAndFolder)
{
    // A copy from before the join, so that the loads made during set-up stay out of the count of
    // image loads below.
    const std::vector<std::string> callsBefore = library->calls;
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(), "");
    ASSERT_EQ(games.size(), 1u);
    auto game = games[0];
    EXPECT_EQ(lobby().player(), game);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_FALSE(lobby().busy());
    EXPECT_EQ(lobby().selected()->id, red.id);

    ASSERT_TRUE(game->binding);
    const auto& binding = *game->binding;
    EXPECT_EQ(binding.loginAccount, lobby().login()->account);
    EXPECT_EQ(binding.loginName, "trainer");
    EXPECT_EQ(binding.profile.id, red.id);
    EXPECT_EQ(binding.authorityAccount, lobby().login()->account);
    // The digest covers origin, path prefix, account and character id, one to a line, so the same
    // id under another account or server gets another item and folder. The text is spelled out
    // here rather than taken from characterScopeDigest, because a change of its format would point
    // existing characters at other folders and credentials.
    auto digest = platform::sha256Hex(
        fake.serverProfile().origin + "\n/quor\n" + binding.authorityAccount + "\n" + red.id);
    EXPECT_EQ(binding.keychainAccount, "game-profile-" + digest);
    EXPECT_EQ(binding.supportDirectory, folder() / "support" / "Tellurim" / "GameProfiles" / digest);
    EXPECT_GT(binding.expiresAt, 0);

    // The character's credential is in its own keychain item, naming the character as the player.
    auto record = keychain("game-profile-" + digest)->record;
    ASSERT_TRUE(record);
    auto stored = prylservices::ServiceAccount::Stored::decode(*record);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->profile.playerID, red.id);
    EXPECT_EQ(stored->profile.origin, fake.serverProfile().origin);
    EXPECT_TRUE(stored->token);
    // Compares pointers: the game shares the storage object of the keychain item itself, so what
    // either side writes there is seen by the other.
    EXPECT_EQ(game->storage,
        std::static_pointer_cast<prylservices::ServiceCredentialStorage>(keychain("game-profile-" + digest)));

    // The whole list is compared, so the order counts as well: the scene is active and the library
    // refreshed before play begins, and nothing else is called.
    EXPECT_EQ(
        game->calls, (std::vector<std::string> { "scene active", "refresh library", "play " + red.rom }));
    // The image is read once: the game plays the very buffer the lobby checked.
    EXPECT_EQ(std::count(library->calls.begin() + static_cast<std::ptrdiff_t>(callsBefore.size()),
                  library->calls.end(), "load " + red.rom),
        1);
    // Guards back() below, which is undefined on an empty vector.
    ASSERT_FALSE(library->loadedImages.empty());
    EXPECT_EQ(game->playedImages, decltype(game->playedImages) { library->loadedImages.back() });
}

// The game's world session ended as the service refused its character's credential. A character the
// service still holds keeps its game as it is, for Reconnect Server; one deleted on another device has its
// game paused, retired and left at once, and the player reads why over the characters listed afresh.
TEST_F(LobbyJoinTest, ARefusedWorldSessionLeavesTheGameOnlyOfACharacterDeletedOnAnotherDevice)
{
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u);
    auto game = games[0];
    game->isLoaded = true;
    // Drops the calls of the join, so that the list from here on holds just what a refused session
    // causes.
    game->calls.clear();
    ASSERT_TRUE(game->worldSessionRefused);
    // Counts the reads of a single character, the request by which the lobby finds out whether the
    // service still holds it.
    const auto profileReads = [&] {
        const auto actions = accountActions();
        return std::count(actions.begin(), actions.end(), "profile");
    };

    const auto readsBefore = profileReads();
    game->worldSessionRefused();
    // Waiting for an idle lobby alone could succeed before the check has begun. The higher count
    // proves that the service was asked, and the idle lobby that the answer was handled.
    ASSERT_TRUE(testsupport::waitUntil([&] { return profileReads() > readsBefore && !lobby().busy(); }));
    // The character still exists, so its game is not even paused.
    EXPECT_TRUE(game->calls.empty());
    EXPECT_EQ(lobby().player(), game);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_EQ(lobby().message(), "");

    // A second client with the lobby's own login plays the other device. The deletion goes past
    // the lobby, which still lists Red until the next refusal makes it ask.
    auto elsewhere = prylservices::ServiceProfileClient::create(
        *lobby().server(), environment.http(), environment.clock(), environment.now);
    elsewhere->setSession(*lobby().login());
    elsewhere->setActive(true);
    std::optional<prylservices::ServiceProfileResult> deleted;
    elsewhere->start(prylservices::ServiceProfileAction::DeleteProfile { red.id, red.username },
        [&](prylservices::ServiceProfileResult result) { deleted = std::move(result); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return deleted.has_value(); }));
    // The result is a variant, and holding a reply means the service carried out the deletion.
    // Otherwise the second half would repeat the first.
    ASSERT_TRUE(std::holds_alternative<prylservices::ServiceProfileReply>(*deleted));
    elsewhere->shutdown();

    game->worldSessionRefused();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().player() && !lobby().busy(); }));
    // The game is retired and not parked: the list is exact, so a "park" anywhere in it would
    // fail.
    EXPECT_EQ(game->calls, (std::vector<std::string> { "pause", "pause", "retire " + red.id + " moved" }));
    EXPECT_FALSE(lobby().showingPlayer());
    EXPECT_FALSE(lobby().selected());
    // Red was the account's one character, so the list read afresh is empty.
    EXPECT_TRUE(lobby().profiles().empty());
    EXPECT_EQ(lobby().message(),
        "Red was deleted on another device, so it can no longer be played. Choose another character or "
        "create "
        "one.");
}

TEST_F(LobbyJoinTest, AGameWhoseFilesAreNotReadyIsNeverStarted)
{
    auto other = std::make_shared<ListedLibrary>();
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::string message;
    };
    // The cases run in order on one lobby, and each leaves its damage behind. The second therefore
    // imports SoulSilver again before it empties the library; otherwise the files removed by the
    // first would still be missing.
    const std::vector<Case> cases {
        { "SoulSilver gone", [&] { std::filesystem::remove_all(requiredFiles->storeFolder()); },
            "Import Pokémon SoulSilver (USA) in Manage Game Files before creating or joining a character." },
        { "region game missing",
            [&] {
                importSoulSilver();
                library->listed.clear();
            },
            "Import the game file for this profile’s region in Manage Game Files." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        entry.arrange();
        run(lobby().joinSelected());
        EXPECT_EQ(lobby().message(), entry.message);
        EXPECT_TRUE(games.empty());
        EXPECT_FALSE(lobby().showingPlayer());
        // The files are checked before the join is sent, so the service never counts a join for a
        // game that could not start.
        EXPECT_EQ(joins(), 0u);
    }
}

TEST_F(LobbyJoinTest, ACredentialThatCannotBeStoredStartsNoGame)
{
    // The item's name is worked out ahead of the join, because the failure has to be planted
    // before the join uses the item.
    auto digest = characterScopeDigest(*lobby().server(), lobby().login()->account, red.id);
    // The character's item loads, then refuses the joined credential.
    keychain(characterKeychainAccount(digest))->failingTurns = { 1 };
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(),
        "Quor could not complete this step. Your saved progress has been kept. Please retry.");
    // The credential is stored before a game is made, so a failed write leaves no half-joined game
    // to close.
    EXPECT_TRUE(games.empty());
    EXPECT_FALSE(lobby().player());
    EXPECT_FALSE(lobby().showingPlayer());
}

TEST_F(LobbyJoinTest, WithoutASelectedCharacterNothingIsSent)
{
    lobby().setSelected(std::nullopt);
    // An unchanged count after the join shows that the lobby turned it down by itself, without
    // asking the service.
    auto before = fake.requests().size();
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(), "Check your username and password. Passwords need at least 12 characters.");
    EXPECT_EQ(fake.requests().size(), before);
}

TEST_F(LobbyJoinTest, JoiningAnotherCharacterParksTheRunningGameFirst)
{
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u);
    auto first = games[0];
    // Joining needs the game file of the character's region, so Hoenn's is listed before Ruby is
    // created.
    library->add(ServiceGameRegion(ServiceGameRegion::hoenn).romSHA1());
    run(lobby().create("Ruby", ServiceGameRegion::hoenn, false));
    ASSERT_EQ(lobby().selected()->username, "Ruby");

    // The running game now refuses to be parked. Parking comes before the join request, so the
    // join count stays at the one made for Red and no second game is built. The lobby shows its
    // general message, not the game's reason.
    first->refusal = "Please let the current save finish.";
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(),
        "Quor could not complete this step. Your saved progress has been kept. Please retry.");
    EXPECT_EQ(joins(), 1u);
    EXPECT_EQ(games.size(), 1u);

    first->refusal.reset();
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(), "");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(lobby().player(), games[1]);
    EXPECT_EQ(first->calls.back(), "park");
    // The two characters differ in id, hence in digest, so their saves cannot land in one folder.
    EXPECT_NE(games[1]->binding->supportDirectory, first->binding->supportDirectory);
}

TEST_F(LobbyJoinTest, RejoiningTheLoadedCharacterRenewsItInPlace)
{
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u);
    lobby().setActive(true);
    run(lobby().reconnectProfile());
    EXPECT_EQ(lobby().message(), "");
    // Still one game: the loaded one takes the new credential, and no second one is built beside
    // it.
    EXPECT_EQ(games.size(), 1u);
    EXPECT_TRUE(lobby().showingPlayer());
    auto calls = games[0]->calls;
    // Makes sure that `calls.end() - 3` below stays inside the list.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
        (std::vector<std::string> { "pause", "pause", "renew " + red.id }));
    // A reconnect goes through a join on the service too: one for the first start and one for the
    // renewal.
    EXPECT_EQ(joins(), 2u);
}

TEST_F(LobbyJoinTest, TheLegacyCharacterKeepsTheSupportFolderItself)
{
    auto server = *lobby().server();
    auto legacy = server;
    // The legacy profile names the character as its player. When its service and player both match
    // the character asked for, the base folder is used as it is; otherwise the character gets a
    // folder named by its digest.
    legacy.playerID = "character";
    auto digest = characterScopeDigest(server, "account", "character");
    EXPECT_EQ(characterSupportDirectory("/support", legacy, server, "character", digest), "/support");
    EXPECT_EQ(characterSupportDirectory("/support", legacy, server, "other", digest),
        "/support/Tellurim/GameProfiles/" + digest);
    auto otherPrefix = legacy;
    // The same player id under another path prefix belongs to another service, so it does not
    // claim the base folder.
    otherPrefix.pathPrefix = "/elsewhere";
    EXPECT_EQ(characterSupportDirectory("/support", otherPrefix, server, "character", digest),
        "/support/Tellurim/GameProfiles/" + digest);
    auto withoutPrefix = server;
    withoutPrefix.pathPrefix.reset();
    EXPECT_NE(characterScopeDigest(withoutPrefix, "account", "character"), digest);
    // Pins the format with short values: origin "o", no prefix, account "a" and character "c" give
    // "o\n\na\nc". A missing prefix leaves its line empty, so the later fields keep their places.
    auto single = server;
    single.origin = "o";
    single.pathPrefix.reset();
    EXPECT_EQ(characterScopeDigest(single, "a", "c"), platform::sha256Hex(std::string("o\n\na\nc")));
}

TEST_F(LobbyJoinTest, ReturningToTheCharactersParksTheGameAndClearsTheSelection)
{
    run(lobby().joinSelected());
    auto game = games[0];
    // While the game refuses to park, it stays open and in view, and the explanation is set on the
    // game, since the player is what is showing.
    game->refusal = "Finish or cancel the current trade first.";
    run(lobby().returnToProfiles());
    EXPECT_EQ(lobby().player(), game);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_EQ(
        game->message(), "Finish the current save or trade recovery before returning to your characters.");

    game->refusal.reset();
    // A message standing on the game does not hold the return back; a refusal does.
    game->setMessage("Saving…");
    run(lobby().returnToProfiles());
    EXPECT_FALSE(lobby().player());
    EXPECT_FALSE(lobby().selected());
    EXPECT_FALSE(lobby().showingPlayer());
    EXPECT_EQ(game->calls.back(), "park");
    // The lobby may still be busy when the return itself has finished, so the list is read once it
    // is idle.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    EXPECT_EQ(lobby().profiles().size(), 1u);
}

TEST_F(LobbyJoinTest, SigningOutEndsTheServiceSessionAndForgetsTheStoredSignIn)
{
    run(lobby().joinSelected());
    run(lobby().logout());
    EXPECT_EQ(lobby().message(), "");
    EXPECT_FALSE(lobby().login());
    EXPECT_TRUE(lobby().profiles().empty());
    EXPECT_FALSE(lobby().selected());
    EXPECT_FALSE(lobby().showingPlayer());
    // The stored sign-in is gone, so a later start finds no login in this item to restore.
    EXPECT_FALSE(keychain(StoredLogin::keychainAccount)->record);
    EXPECT_EQ(games[0]->calls.back(), "park");
    EXPECT_EQ(accountActions().back(), "logout");
    // The character's own credential stays.
    EXPECT_TRUE(keychain(games[0]->binding->keychainAccount)->record);
}

TEST_F(LobbyJoinTest, SigningOutWithAnExpiredSessionKeepsThePausedGame)
{
    run(lobby().joinSelected());
    // Moves the clock an hour past the session's lifetime, so the login has expired by the time of
    // the logout.
    clockNow += std::chrono::seconds(fakeservice::FakeProfileService::defaultSessionLifetime)
        + std::chrono::hours(1);
    auto before = fake.requests().size();
    run(lobby().logout());
    EXPECT_EQ(lobby().message(), "Sign in again to reconnect the open game before switching accounts.");
    // An expired session is not sent to the service. The login is dropped locally, while the game
    // is paused instead of parked and stays the lobby's player.
    EXPECT_EQ(fake.requests().size(), before);
    EXPECT_FALSE(lobby().login());
    EXPECT_EQ(lobby().player(), games[0]);
    EXPECT_EQ(games[0]->calls.back(), "pause");

    // Without a login the reconnect is refused as well, but Red stays selected and the game stays
    // open.
    run(lobby().reconnectProfile());
    EXPECT_EQ(lobby().message(), "Sign in again to reconnect this profile. Your game is retained.");
    EXPECT_EQ(lobby().selected()->id, red.id);
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

// The lobby handing its joins to real player models.
class LobbyPlayerModelTest : public LobbyTest {
protected:
    void SetUp() override
    {
        // The factory is replaced before startOnline(), so the lobby is started with it in place.
        environment.makeGame = playerModelGames([this] {
            auto settings = std::make_shared<QSettings>(
                QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
            PlayerEnvironment player { folder() / "support", settings, recordingCompanions(log), {}, {} };
            // Capturing the pointer by value keeps the settings object alive as long as this
            // factory, which hands out a reference to it after the outer lambda has returned.
            player.serviceEnvironment = [settings] {
                auto clients = quorhost::tests::quietServiceClients();
                clients.presenceSession
                    = [] { return std::make_shared<prylservices::doubles::ScriptedPresenceSession>(); };
                return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                     *settings),
                    nullptr, std::make_unique<SteeredPathMonitor>(), {}, std::move(clients) };
            };
            return player;
        });
        startOnline();
        signUp("trainer");
        acceptPolicies();
        importSoulSilver();
        red = createOnService("Red");
    }

    CallLog log = std::make_shared<std::vector<std::string>>();
    prylservices::ServiceGameProfile red;
};

TEST_F(LobbyPlayerModelTest, AJoinedCharacterPlaysInAPlayerModelOfItsOwn)
{
    run(lobby().joinSelected());
    EXPECT_EQ(lobby().message(), "");
    auto* model = lobby().playerModel();
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->joinedProfile());
    const auto& binding = *lobby().player()->joinedProfile();
    EXPECT_EQ(model->joinedProfile()->profile.id, red.id);
    EXPECT_EQ(model->joinedProfile()->supportDirectory, binding.supportDirectory);
    EXPECT_EQ(binding.supportDirectory.parent_path(), folder() / "support" / "Tellurim" / "GameProfiles");
    // The player's hub reads the credential the join stored in the character's own item.
    ASSERT_TRUE(model->services());
    // The hub restores its account asynchronously, so the profile can be missing at first.
    ASSERT_TRUE(testsupport::waitUntil([&] { return model->services()->account()->profile().has_value(); }));
    EXPECT_EQ(model->services()->account()->profile()->playerID, red.id);
    EXPECT_EQ(model->sceneActive(), true);
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

class LobbyResetTest : public LobbyJoinTest { };

TEST_F(LobbyResetTest, AResetNuzlockeRunClosesItsGameAndLeavesTheList)
{
    library->add(ServiceGameRegion(ServiceGameRegion::kanto).romSHA1());
    // The last argument asks for a Nuzlocke run, which the check of nuzlocke() below confirms.
    run(lobby().create("Misty", ServiceGameRegion::kanto, true));
    ASSERT_TRUE(lobby().selected()) << lobby().message();
    auto misty = *lobby().selected();
    ASSERT_TRUE(misty.nuzlocke());
    run(lobby().joinSelected());
    ASSERT_EQ(games.size(), 1u) << lobby().message();
    auto game = games[0];

    // The reset happens on the service alone; the lobby learns of it from the reconnect that
    // follows.
    fake.resetCharacter(misty.id);
    run(lobby().reconnectProfile());
    EXPECT_EQ(lobby().message(),
        "This Nuzlocke run was reset for the wild encounter update. Your account and character name are "
        "kept. Select "
        "the fresh character to begin again.");
    // The reason passed along is "reset", where a character deleted elsewhere is retired as
    // "moved".
    EXPECT_EQ(game->calls.back(), "retire " + misty.id + " reset");
    EXPECT_FALSE(lobby().player());
    EXPECT_FALSE(lobby().showingPlayer());
    EXPECT_FALSE(lobby().selected());
    // The list was reloaded after the reset.
    EXPECT_EQ(accountActions().back(), "profiles");
}

TEST_F(LobbyResetTest, AResetOfAnOrdinaryCharacterLeavesItsGameAlone)
{
    run(lobby().joinSelected());
    auto game = games[0];
    // Red is no Nuzlocke run. The lobby still shows the reset message and clears the selection,
    // but the open game stays.
    fake.resetCharacter(red.id);
    lobby().setSelected(red);
    run(lobby().select(red));
    EXPECT_EQ(lobby().message(),
        "This Nuzlocke run was reset for the wild encounter update. Your account and character name are "
        "kept. Select "
        "the fresh character to begin again.");
    EXPECT_EQ(lobby().player(), game);
    EXPECT_TRUE(lobby().showingPlayer());
    EXPECT_FALSE(lobby().selected());
    // rfind with position 0 tests for a prefix: it gives 0 for "retire ..." and npos for any other
    // text, so a value other than 0 means that the last call was no retirement.
    EXPECT_NE(game->calls.back().rfind("retire", 0), 0u);
}

TEST_F(LobbyResetTest, RequestsWaitForTheForeground)
{
    lobby().setActive(false);
    run(lobby().select(red));
    EXPECT_EQ(lobby().message(), "Connect to the internet to access your account.");
    lobby().setActive(true);
    // Coming back to the foreground can set off work of the lobby's own, so the next request waits
    // until that is done.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    run(lobby().select(red));
    EXPECT_EQ(lobby().message(), "");
}

} // namespace
} // namespace quorhost::testing
