/*
 * Gives the lobby model a scripted world: a game library, running games, credential items and a
 * network path that a test sets up and later inspects. The LobbyTest constructor puts these
 * doubles into environment, and lobby() builds the model from it on first use, so a test that
 * swaps a part does so before that call. The library and game doubles log each coroutine call
 * before they act or throw, so refused work shows in calls too. The helpers go in steps: start the
 * lobby, go online, sign up, accept the policies, create a character.
 */
#include "LobbyFixture.hpp"

#include "PrylRuntime/library/LibraryError.hpp"
#include "PrylServices/ServiceAccount.hpp"

namespace quorhost::testing {

QCoro::Task<std::vector<prylruntime::LibraryGame>> ListedLibrary::games()
{
    calls.push_back("games");
    // A copy: QCoro's co_return moves its operand out, even a member.
    std::vector<prylruntime::LibraryGame> copy = listed;
    co_return copy;
}

QCoro::Task<prylruntime::LoadedGame> ListedLibrary::loadGame(prylruntime::LibraryGame game)
{
    calls.push_back("load " + game.romSHA1);
    const auto cartridge = cartridges.find(game.romSHA1);
    // Without a scripted cartridge the image is the identity's own text, so games with different
    // identities get different bytes and a test can tell whose image was loaded.
    prylcore::CartridgeImage image = cartridge == cartridges.end()
        ? prylcore::CartridgeImage(std::vector<std::uint8_t>(game.romSHA1.begin(), game.romSHA1.end()))
        : prylcore::CartridgeImage(cartridge->second);
    // Recorded before the move below, while image still holds its buffer.
    loadedImages.push_back(image.shared());
    co_return prylruntime::LoadedGame { std::move(game), std::move(image) };
}

QCoro::Task<prylruntime::LibraryGame> ListedLibrary::importGame(std::filesystem::path file)
{
    calls.push_back("import " + file.filename().string());
    const auto named = gamesByFile.find(file.filename().string());
    // A game named for the file wins over importedGame. With gamesByFile holding a.gba as A and
    // importedGame set to B, a.gba gives A and b.gba gives B; with neither set, the import throws
    // and nothing is listed.
    const auto game = named != gamesByFile.end() ? std::optional(named->second) : importedGame;
    if (!game)
        throw prylruntime::LibraryError(prylruntime::LibraryError::Case::invalidGameFile);
    add(game->romSHA1, game->title);
    co_return *game;
}

QCoro::Task<std::vector<prylruntime::LibraryGame>> ListedLibrary::prepareDerivedGames(std::string baseSHA1)
{
    calls.push_back("derive " + baseSHA1);
    std::vector<prylruntime::LibraryGame> derived;
    for (const auto& entry : prylruntime::RegionPatch::derived(baseSHA1)) {
        add(entry.targetSHA1, entry.title);
        derived.push_back(listed.back());
    }
    // The failure is thrown after the targets were listed. A base with one target and a scripted
    // failure leaves listed one entry longer, although the caller gets the exception and no
    // result.
    if (auto failure = derivationFailures.find(baseSHA1); failure != derivationFailures.end())
        std::rethrow_exception(failure->second);
    co_return derived;
}

void ListedLibrary::add(const std::string& romSHA1, const std::string& title)
{
    // Appends without looking for a duplicate, so adding the same identity twice lists it twice.
    listed.push_back(prylruntime::LibraryGame { romSHA1, title, {}, std::nullopt });
}

RecordingGame::RecordingGame(
    QuorProfileBinding joined, std::shared_ptr<prylservices::ServiceCredentialStorage> store)
    : binding(std::move(joined))
    , storage(std::move(store))
{
}

QCoro::Task<> RecordingGame::parkForProfileSwitch()
{
    calls.push_back("park");
    // A refusal throws before isLoaded changes, so a game that would not park still counts as
    // loaded.
    if (refusal)
        throw std::runtime_error(*refusal);
    isLoaded = false;
    co_return;
}

QCoro::Task<> RecordingGame::pauseForProfileRenewal()
{
    calls.push_back("pause");
    // The same refusal text blocks parking and pausing. A granted pause, unlike parking, leaves
    // the game loaded.
    if (refusal)
        throw std::runtime_error(*refusal);
    co_return;
}

QCoro::Task<> RecordingGame::applyProfileRenewal(
    prylservices::ServiceProfileJoin join, prylservices::ServiceProfile)
{
    calls.push_back("renew " + join.profile.id);
    // binding must hold a value here; the constructor gives it one. Its fields other than these
    // two stay as they were.
    binding->profile = join.profile;
    binding->expiresAt = join.expiresAt;
    co_return;
}

QCoro::Task<> RecordingGame::setSceneActive(bool active)
{
    calls.push_back(active ? "scene active" : "scene inactive");
    co_return;
}

QCoro::Task<> RecordingGame::refreshLibrary()
{
    calls.push_back("refresh library");
    co_return;
}

QCoro::Task<> RecordingGame::playLibraryGame(prylruntime::LoadedGame game)
{
    calls.push_back("play " + game.game.romSHA1);
    // Keeps the shared buffer, so a test can compare pointers with loadedImages and see whether
    // the very image that was loaded is played.
    playedImages.push_back(game.image.shared());
    isLoaded = true;
    co_return;
}

QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> RecordingGame::prepareFerryQA(
    prylferry::FerryRegion destination)
{
    calls.push_back("prepare ferry " + std::string(prylferry::rawValue(destination)));
    // Checked before holdsFerrySource is set, so a refused departure leaves the hold as it was.
    // discardHeldFerrySource ends a granted one.
    if (!ferryDeparture)
        throw std::runtime_error("The game cannot leave on the ferry.");
    holdsFerrySource = true;
    // A copy: QCoro's co_return moves its operand out, even a member.
    auto departure = ferryDeparture;
    co_return departure;
}

QCoro::Task<> RecordingGame::discardHeldFerrySource()
{
    calls.push_back("discard ferry source");
    holdsFerrySource = false;
    co_return;
}

QCoro::Task<> RecordingGame::reconcilePlayback()
{
    calls.push_back("reconcile playback");
    co_return;
}

QCoro::Task<> RecordingGame::closeFerryTicket()
{
    calls.push_back("close ferry ticket");
    co_return;
}

QCoro::Task<> RecordingGame::retireAfterServerReset(std::string profileID, bool moved)
{
    // For profile p1 the entry reads "retire p1 moved" or "retire p1 reset". The game is unloaded
    // either way, and refusal is not consulted.
    calls.push_back("retire " + profileID + (moved ? " moved" : " reset"));
    isLoaded = false;
    co_return;
}

QCoro::Task<bool> RecordingGame::prepareBattle()
{
    calls.push_back("prepare battle");
    co_return battleReady;
}

QCoro::Task<> RecordingGame::finishBattle()
{
    calls.push_back("finish battle");
    co_return;
}

QCoro::Task<QUrl> RecordingGame::battleROMURL(std::string sha)
{
    calls.push_back("battle image " + sha);
    co_return battleImage;
}

LobbyTest::LobbyTest()
{
    requiredFiles = std::make_shared<QuorRequiredGameFiles>(
        folder() / "support", folder() / "documents", readSyntheticFollowers);
    environment.applicationSupport = folder() / "support";
    environment.bundleIdentifier = "com.tellurim.quor";
    environment.credentialStorage = [this](std::string service, std::string account) {
        EXPECT_EQ(service, "com.tellurim.quor.services");
        return std::static_pointer_cast<prylservices::ServiceCredentialStorage>(keychain(account));
    };
    environment.http = [] { return std::make_shared<prylnetwork::URLSessionHTTPClient>(); };
    environment.clock = [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); };
    // The caller owns the monitor, and the fixture keeps a plain pointer to the latest one. That
    // pointer is null until the factory runs and is good for as long as the owner keeps the
    // monitor.
    environment.pathMonitor = [this] {
        auto made = std::make_unique<SteeredPathMonitor>();
        monitor = made.get();
        return made;
    };
    environment.library = library;
    environment.requiredFiles = requiredFiles;
    environment.makeGame = [this](QuorProfileBinding binding,
                               std::shared_ptr<prylservices::ServiceCredentialStorage> storage) {
        auto game = std::make_shared<RecordingGame>(std::move(binding), std::move(storage));
        // Shared ownership lets a test read the calls of a game after the lobby has let go of it.
        games.push_back(game);
        return std::static_pointer_cast<LobbyGame>(game);
    };
    // clockNow refers to this same time point, so assigning to it moves the lobby's time as well.
    environment.now = [clock = sharedClock] { return *clock; };
    // The app is provisioned with the fake's server (pinning its key) the way a device keeps its server.
    auto stored = prylservices::ServiceAccount::Stored { fake.serverProfile("device-player"), std::nullopt };
    keychain(QuorProfileLobbyModel::legacyKeychainAccount)->record = stored.encoded();
}

LobbyTest::~LobbyTest() = default;

std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage> LobbyTest::keychain(
    const std::string& account)
{
    // The reference lets the assignment below fill the map's own slot. Later calls for the account
    // return the same object, so the test and the lobby work on one record.
    auto& item = keychainItems[account];
    if (!item)
        item = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    return item;
}

QuorProfileLobbyModel& LobbyTest::lobby()
{
    if (!m_lobby)
        m_lobby = std::make_unique<QuorProfileLobbyModel>(environment);
    return *m_lobby;
}

void LobbyTest::closeLobby()
{
    // The library, keychain items and games belong to the fixture and stay, so the next lobby()
    // starts from what this one stored.
    m_lobby.reset();
}

void LobbyTest::startOnline()
{
    // Start comes first because goOnline reports through monitor, which is null until the model
    // has asked for one.
    run(lobby().start(true));
    goOnline();
}

void LobbyTest::goOnline()
{
    monitor->report(platform::NetworkPathStatus::satisfied);
    ASSERT_TRUE(testsupport::waitUntil([&] { return lobby().online() && !lobby().busy(); }));
}

void LobbyTest::importSoulSilver()
{
    // Goes straight to the store, past the lobby's importROM, so the library logs no call. It
    // fills the fixture's requiredFiles, not a store a test has put into environment instead.
    auto file = folder() / "picked" / "SoulSilver.nds";
    writeBytes(file, syntheticSoulSilver());
    requiredFiles->importSoulSilver(file);
}

void LobbyTest::signUp(const std::string& login)
{
    run(lobby().authenticate(login, "a long password!", true, false, ""));
    ASSERT_TRUE(lobby().login()) << lobby().message();
}

void LobbyTest::acceptPolicies()
{
    auto review = lobby().policyReview();
    // Stops here when no review is waiting, since the next line dereferences it.
    ASSERT_TRUE(review);
    run(lobby().acceptPolicies(true, true, prylservices::ServiceBetaEligibility::adult, *review));
    ASSERT_TRUE(lobby().currentPoliciesAccepted()) << lobby().message();
}

prylservices::ServiceGameProfile LobbyTest::createOnService(
    const std::string& username, prylservices::ServiceGameRegion region)
{
    library->add(region.romSHA1());
    run(lobby().create(username, region, false));
    EXPECT_EQ(lobby().message(), "");
    EXPECT_TRUE(lobby().selected());
    // ASSERT macros need a void function, so a failed creation is reported by the EXPECT lines and
    // answered with an empty profile.
    return lobby().selected().value_or(prylservices::ServiceGameProfile {});
}

std::vector<std::string> LobbyTest::accountActions() const
{
    std::vector<std::string> actions;
    for (const auto& request : fake.requests()) {
        // With exceptions off, an empty or non-JSON body parses to a discarded value, which is no
        // object and is skipped. The actions keep the order of the requests.
        auto body = nlohmann::json::parse(request.body, nullptr, false);
        if (body.is_object() && body.contains("action"))
            actions.push_back(body["action"].get<std::string>());
    }
    return actions;
}

void LobbyTest::storeLegacyCredential(const prylservices::ServiceProfile& server, const std::string& token)
{
    auto stored = prylservices::ServiceAccount::Stored { server, token };
    // Replaces the record the constructor stored without a token, so call this before the lobby
    // reads its credentials.
    keychain(QuorProfileLobbyModel::legacyKeychainAccount)->record = stored.encoded();
}

} // namespace quorhost::testing
