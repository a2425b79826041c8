/*
 * These tests start a lobby model against a fake service, in-test keychain records and a network
 * monitor the test drives, then check what the model shows and which requests reached the service.
 * Stored records are set before the model starts, because start-up is where a sign-in is restored
 * or refused. run() drives one lobby task, while effects of a network report are awaited with
 * waitUntil. accountActions() gives the requests the service received, so it also proves that a
 * refused or repeated action sent nothing.
 */
#include "LobbyFixture.hpp"

#include "QuorHost/lobby/StoredLogin.hpp"

namespace quorhost::testing {
namespace {

using prylservices::ServiceLoginSession;

// Expected when a record exists or may exist but cannot be used: too long, not JSON, or
// unreadable. A record that has merely expired gives no message.
constexpr const char* reconnectText = "Sign in to reconnect your account. Your game profiles remain saved.";

// Only the server and the expiry vary between tests; the session itself is fixed. The result goes
// straight into a keychain record, as if an earlier launch had saved it.
std::vector<std::uint8_t> storedLoginBytes(const prylservices::ServiceProfile& server, std::int64_t expiresAt)
{
    return StoredLogin {
        server, ServiceLoginSession { "account-1", "trainer", "0123456789abcdef0123", expiresAt }
    }.encoded();
}

// The expiry is in whole seconds since the epoch, counted from the time passed in. A negative
// offset gives a moment already past: -3600 is an hour ago.
std::int64_t secondsFromNow(std::chrono::system_clock::time_point now, std::int64_t offset)
{
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() + offset;
}

TEST_F(LobbyTest, FirstLaunchWithoutAnythingStoredUsesTheDefaultServer)
{
    // The legacy record has to be cleared as well, since a server found there would take the place
    // of the default one.
    keychain(QuorProfileLobbyModel::legacyKeychainAccount)->record.reset();
    run(lobby().start(true));
    ASSERT_TRUE(lobby().server());
    EXPECT_EQ(lobby().server()->origin, "https://quor.tellurim.app");
    EXPECT_EQ(lobby().server()->pathPrefix, "/quor");
    EXPECT_EQ(lobby().server()->serverName, "Quor");
    EXPECT_FALSE(lobby().login());
    EXPECT_EQ(lobby().message(), "");
    EXPECT_FALSE(lobby().legacyAvailable());
    EXPECT_TRUE(lobby().ready());
    EXPECT_TRUE(lobby().client());
}

TEST_F(LobbyTest, TheStoredSignInIsRestoredOrRefusedAsItDeserves)
{
    auto stored = fake.serverProfile("stored-player");
    // Grows a valid record to exactly `size` bytes by putting spaces before its last byte, so the
    // closing brace stays last and the JSON still parses. `size` must be at least the length of
    // the record, as the subtraction is unsigned.
    auto padded = [&](std::size_t size) {
        auto bytes = storedLoginBytes(stored, secondsFromNow(clockNow, 3600));
        bytes.insert(bytes.end() - 1, size - bytes.size(), ' ');
        return bytes;
    };
    struct Case {
        std::string name;
        std::optional<std::vector<std::uint8_t>> record;
        bool signedIn;
        std::string message;
        std::string serverPlayer;
    };
    // A refused record also loses its server, so the device's own player is expected; the expired
    // one keeps its server and loses only the sign-in. The length limit is inclusive: 32768 bytes
    // are restored and 32769 are refused, though both hold the same valid login.
    const std::vector<Case> cases {
        { "valid", storedLoginBytes(stored, secondsFromNow(clockNow, 3600)), true, "", "stored-player" },
        { "exactly at the limit", padded(32768), true, "", "stored-player" },
        { "one byte over", padded(32769), false, reconnectText, "device-player" },
        { "not JSON", std::vector<std::uint8_t> { '{', 'x' }, false, reconnectText, "device-player" },
        { "expired an hour ago", storedLoginBytes(stored, secondsFromNow(clockNow, -3600)), false, "",
            "stored-player" },
        { "nothing", std::nullopt, false, "", "device-player" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row gets its own model, because a model that has started would not read the next
        // row's record afresh.
        QuorProfileLobbyModel model(environment);
        keychain(StoredLogin::keychainAccount)->record = entry.record;
        run(model.start(false));
        EXPECT_EQ(model.login().has_value(), entry.signedIn);
        EXPECT_EQ(model.message(), entry.message);
        ASSERT_TRUE(model.server());
        EXPECT_EQ(model.server()->playerID, entry.serverPlayer);
        EXPECT_TRUE(model.ready());
        // The record is never removed at start-up.
        EXPECT_EQ(keychain(StoredLogin::keychainAccount)->record, entry.record);
    }
}

TEST_F(LobbyTest, TheLobbySaysWhenItsSignInIsKeptOnlyUntilTheAppQuits)
{
    struct Case {
        std::string login;
        // The sign-in lives in a keychain that found no secret store.
        bool sessionOnly;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases {
        { "trainer", false, std::nullopt },
        { "rival", true, "No keychain is available: the connection is kept only until Tellurim quits." },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.login);
        // The lobby is closed before the storage factory is replaced, so that the one started
        // below takes its keychains from the new factory.
        closeLobby();
        // The factory stays in the environment after this pass of the loop, so it captures the row
        // by value. Only the sign-in account gets a keychain held in memory; the others still use
        // the fixture's.
        environment.credentialStorage
            = [this, entry](std::string service,
                  std::string account) -> std::shared_ptr<prylservices::ServiceCredentialStorage> {
            if (entry.sessionOnly && account == StoredLogin::keychainAccount)
                return std::make_shared<prylservices::KeychainServiceCredentialStorage>(
                    std::move(service), std::move(account), std::make_shared<platform::InMemoryKeychain>());
            return keychain(account);
        };
        startOnline();
        // The notice is due before anyone signs in, and signing in neither adds nor removes it.
        EXPECT_EQ(lobby().keychainNotice(), entry.notice);
        signUp(entry.login);
        ASSERT_TRUE(lobby().login()) << lobby().message();
        EXPECT_EQ(lobby().keychainNotice(), entry.notice) << "signed in";
    }
}

TEST_F(LobbyTest, AnUnreadableKeychainAsksToSignInAgain)
{
    // A failed read is not taken for an empty keychain: the lobby becomes ready without a login,
    // but with the message that an empty one would not give.
    keychain(StoredLogin::keychainAccount)->failingTurns = { 0 };
    run(lobby().start(true));
    EXPECT_EQ(lobby().message(), reconnectText);
    EXPECT_FALSE(lobby().login());
    EXPECT_TRUE(lobby().ready());
}

TEST_F(LobbyTest, OfflineStartLoadsGamesAndTheFirstConnectionRefreshesOnce)
{
    importSoulSilver();
    library->add("41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc", "FireRed");
    run(lobby().start(true));
    EXPECT_TRUE(lobby().ready());
    // games() counts one although SoulSilver was imported too; that game is checked through its
    // own flag.
    EXPECT_EQ(lobby().games().size(), 1u);
    EXPECT_TRUE(lobby().soulSilverAvailable());
    EXPECT_TRUE(accountActions().empty());

    goOnline();
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().accountCapabilities().has_value(); }));
    // The path is already satisfied, so this repeated report must not refresh again. Waiting until
    // the lobby is idle gives a wrongly started refresh time to show up as a second
    // "capabilities".
    monitor->report(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    EXPECT_EQ(accountActions(), std::vector<std::string> { "capabilities" });
    EXPECT_TRUE(QuorProfileLobbyModel::replacementRegionsLaunched());
    EXPECT_EQ(QuorProfileLobbyModel::creatableRegions().size(), 3u);
    EXPECT_EQ(QuorProfileLobbyModel::visibleRegions().size(), 6u);

    // Offline, every request is refused without reaching the service.
    monitor->report(platform::NetworkPathStatus::unsatisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().online(); }));
    run(lobby().authenticate("trainer", "a long password!", false, false, ""));
    EXPECT_EQ(lobby().message(), "Connect to the internet to access your account.");
    // The count is still the one request of the first connection, so the refused sign-in sent
    // nothing.
    EXPECT_EQ(accountActions().size(), 1u);
}

// The legacy credential is offered only if it has a token and no stored sign-in points elsewhere.
// Both origin and path prefix must match: the same origin with "/other" is already another server.
TEST_F(LobbyTest, TheLegacyCredentialIsProofOnlyForItsOwnServer)
{
    auto server = fake.serverProfile("legacy-player");
    auto otherPrefix = server;
    otherPrefix.pathPrefix = "/other";
    auto otherOrigin = server;
    otherOrigin.origin = "https://127.0.0.2:4000";
    struct Case {
        std::string name;
        std::optional<std::string> token;
        std::optional<prylservices::ServiceProfile> storedServer;
        bool available;
    };
    const std::vector<Case> cases {
        { "its own server", "legacy-token-0123456789", std::nullopt, true },
        { "signed in on the same server", "legacy-token-0123456789", server, true },
        { "without a token", std::nullopt, std::nullopt, false },
        { "another path prefix", "legacy-token-0123456789", otherPrefix, false },
        { "another origin", "legacy-token-0123456789", otherOrigin, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        keychain(QuorProfileLobbyModel::legacyKeychainAccount)->record
            = prylservices::ServiceAccount::Stored { server, entry.token }.encoded();
        // Rows without a stored server clear the record, or the login written by an earlier row
        // would decide their result.
        keychain(StoredLogin::keychainAccount)->record = entry.storedServer
            ? std::optional(storedLoginBytes(*entry.storedServer, secondsFromNow(clockNow, 3600)))
            : std::nullopt;
        QuorProfileLobbyModel model(environment);
        run(model.start(false));
        EXPECT_EQ(model.legacyAvailable(), entry.available);
    }
}

} // namespace
} // namespace quorhost::testing

namespace quorhost::testing {
namespace {

TEST_F(LobbyTest, TheClientMaySendOnlyWhileActiveAndOnline)
{
    run(lobby().start(false));
    monitor->report(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online(); }));
    // Inactive: the first connection refreshes nothing that reaches the service.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !lobby().busy(); }));
    EXPECT_TRUE(accountActions().empty());

    // A second start only forwards the activity.
    run(lobby().start(true));
    // The same refresh is tried active and then inactive: the first adds "capabilities", the
    // second leaves the count at one. Being online is not enough.
    run(lobby().refreshAccountAvailability());
    EXPECT_EQ(accountActions(), std::vector<std::string> { "capabilities" });
    run(lobby().start(false));
    run(lobby().refreshAccountAvailability());
    EXPECT_EQ(accountActions().size(), 1u);
}

TEST_F(LobbyTest, ASatisfiedPathWhileBusyQueuesNoRefresh)
{
    run(lobby().start(true));
    // The keychain is held only after start-up, whose own read of the sign-in would otherwise wait
    // here.
    keychain(StoredLogin::keychainAccount)->hold();
    // Sign-in holds the lobby busy at the keychain while the network comes and goes.
    monitor->report(platform::NetworkPathStatus::satisfied);
    // The first connection's refresh has to finish first, so that the busy state checked below
    // belongs to the sign-in alone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online() && !lobby().busy(); }));
    auto task = lobby().authenticate("trainer", "a long password!", true, false, "");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return keychain(StoredLogin::keychainAccount)->waiting() == 1; }));
    ASSERT_TRUE(lobby().busy());
    monitor->report(platform::NetworkPathStatus::unsatisfied);
    monitor->report(platform::NetworkPathStatus::satisfied);
    // Counted while the sign-in is still held at the keychain and after the path has dropped and
    // returned, so that what follows is just what the release set off. A queued refresh would
    // appear there as extra requests.
    auto before = accountActions().size();
    keychain(StoredLogin::keychainAccount)->release();
    run(std::move(task));
    ASSERT_TRUE(lobby().login()) << lobby().message();
    // Only the sign-in's own profile and security requests followed.
    auto actions = accountActions();
    EXPECT_EQ(std::vector<std::string>(actions.begin() + static_cast<std::ptrdiff_t>(before), actions.end()),
        (std::vector<std::string> { "profiles", "security_status" }));
}

TEST_F(LobbyTest, TheSelectionFollowsTheServersList)
{
    startOnline();
    signUp("trainer");
    acceptPolicies();
    importSoulSilver();
    auto red = createOnService("Red");
    // The copy has the same id and an outdated name. The refresh matches by id and puts the
    // service's entry in its place, so "Old copy" becomes "Red"; an id the service does not list
    // clears the selection.
    auto stale = red;
    stale.username = "Old copy";
    lobby().setSelected(stale);
    run(lobby().refreshAccountAvailability());
    ASSERT_TRUE(lobby().selected());
    EXPECT_EQ(lobby().selected()->username, "Red");

    auto gone = red;
    gone.id = "gone";
    lobby().setSelected(gone);
    run(lobby().refreshAccountAvailability());
    EXPECT_FALSE(lobby().selected());
}

// A message that says the service could not be reached lasts until the service answers again, whichever
// request that is; a refusal or a missing file keeps its message.
TEST_F(LobbyTest, AnAnswerOfTheServiceEndsTheMessageThatItCouldNotBeReached)
{
    startOnline();
    signUp("trainer");
    acceptPolicies();
    importSoulSilver();
    auto red = createOnService("Red");

    // The refresh loses its reply to "profiles", which sets the message. The request for saved
    // statistics is a different one, yet its answer is enough to clear it.
    fake.dropNextReply("profiles");
    run(lobby().refreshAccountAvailability());
    ASSERT_EQ(lobby().message(), "The account service is unavailable right now. Please retry.");
    run(lobby().refreshSavedStats(false));
    EXPECT_EQ(lobby().message(), "") << "the saved statistics came from the service";

    // The service's refusal is an answer with a cause of its own: a later answer does not end it.
    run(lobby().create(red.username, red.region, false));
    const std::string taken = "That username is already in use. Choose another username.";
    ASSERT_EQ(lobby().message(), taken);
    run(lobby().refreshSavedStats(false));
    EXPECT_EQ(lobby().message(), taken);
}

} // namespace
} // namespace quorhost::testing
