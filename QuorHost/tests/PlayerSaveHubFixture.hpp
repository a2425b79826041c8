#pragma once

#include "QuorHost/savehub/OnlineSaveHub.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"
#include "tests/service/tests/DeviceClientFixture.hpp"

#include "Platform/Digest.hpp"
#include "Platform/SettingsStore.hpp"
#include "PrylCore/EmulatorCommand.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylServices/tests/FakeServiceClients.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <algorithm>

namespace quorhost::testing {

namespace directsave = veskcore::directsavecartridge;
using Path = platform::NetworkPathStatus;

inline constexpr auto deadline = std::chrono::seconds(60);
inline constexpr const char* synchronized = "Server save synchronized";

// Service clients that reach nothing but a scripted presence.
inline prylservices::QuorServices::ClientFactories presenceClients()
{
    auto clients = quorhost::tests::quietServiceClients();
    clients.presenceSession
        = [] { return std::make_shared<prylservices::doubles::ScriptedPresenceSession>(); };
    return clients;
}

// A joined character's player model playing a test cartridge against the service fake, the direct-save
// cartridge unless a fixture overrides `rom()` and `cartridge()`. The character "red", joined on this
// device with a credential of its own, whose player model talks to the service fake and whose presence
// connects for that cartridge. Every save status line the model shows is kept in `statuses`.
class PlayerSaveHubTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        auto storage
            = std::make_shared<prylservices::KeychainServiceCredentialStorage>("app.tellurim.services",
                "game-profile-" + red.id, std::make_shared<platform::InMemoryKeychain>());
        auto credential = prylservices::ServiceAccount::create(storage);
        testsupport::runTask(credential->restore());
        const auto joined = expect<prylservices::ServiceProfileReply::Joined>(
            *profiles, prylservices::ServiceProfileAction::Join { red.id, joinModes(red) })
                                .join;
        testsupport::runTask(credential->apply(joined.provisioning(fake.serverProfile(red.id))));
        character = red;
        character.rom = rom();
        authority = joined.authorityAccount;
        credentialStorage = storage;
    }

    void TearDown() override
    {
        leave();
        DeviceClientEndToEndTest::TearDown();
    }

    // Lets the model go. The hub's requests still in flight hold it until they are answered: they end here,
    // while the service fake still answers, rather than never once the last test's event loop has stopped.
    void leave()
    {
        std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> saveHub;
        if (player && dynamic_cast<const OnlineSaveHub*>(&player->saveHub()))
            saveHub = hub().weak_from_this();
        player.reset();
        EXPECT_TRUE(testsupport::waitUntil([&] { return saveHub.expired(); }, deadline))
            << "the save hub's work went on after its model was gone";
    }

    // The character plays a nuzlocke run under the current rules, owned by whatever `owner` holds when the
    // model asks for the run's owner.
    template <typename Owner> void playNuzlockeRun(const std::shared_ptr<Owner>& owner)
    {
        character.nuzlockeFlag = true;
        character.seedVersion = 1;
        character.rulesVersion = 1;
        nuzlockeOwner
            = [&owner](const JoinedCharacter&) -> std::shared_ptr<QuorNuzlockeOwner> { return owner; };
    }

    // The folder the model keeps its settings and support files in.
    virtual std::filesystem::path root() const { return folder.path(); }
    std::filesystem::path supportDirectory() const
    {
        return withoutCharacter ? supportDirectoryWithoutCharacter(root() / "support") : root() / "character";
    }
    // The cartridge the character plays.
    virtual const std::string& rom() const { return testprofile::romSHA1(); }
    virtual prylcore::CartridgeImage cartridge() const
    {
        return prylcore::CartridgeImage(testprofile::cartridgeROM());
    }
    virtual QString title() const { return QStringLiteral("Direct save"); }
    static Bytes gameSave(std::uint32_t counter)
    {
        return savefixtures::gameSave(testprofile::saveProfile(), counter, directsave::trainerID);
    }

    // Leaves the game's save on the device, as an earlier play would have.
    void storeOnDevice(const Bytes& save) const
    {
        prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves")
            .commit({ prylruntime::BatterySaveImage(rom(), save, std::nullopt), 1, 0, std::nullopt });
    }

    // The character's model (or, `withoutCharacter`, a game's over `credentialStorage` alone) on the
    // network `path`, with its scene active once its save policy is `awaitedPolicy`.
    void makePlayer()
    {
        auto settings = std::make_shared<QSettings>(
            QString::fromStdString((root() / "settings.ini").string()), QSettings::IniFormat);
        PlayerEnvironment environment { root() / "support", settings, recordingCompanions(log, recorded), {},
            {} };
        environment.uptime = uptime;
        environment.bundleIdentifier = "com.tellurim.quor";
        environment.nuzlockeOwner = nuzlockeOwner;
        environment.console = console;
        environment.companions.ferry = std::move(ferry);
        environment.regionalHTTP = regionalHTTP;
        environment.serviceEnvironment = [this, settings] {
            auto clients
                = prylservices::doubles::withFakeServiceClients(presenceClients(), serviceHTTP, clock);
            return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                 *settings),
                nullptr, network.monitor(), { rom() }, std::move(clients), hubKeychain };
        };
        std::optional<JoinedCharacter> joined;
        if (!withoutCharacter)
            joined
                = JoinedCharacter { character, authority, 1'900'000'000, supportDirectory(), loginAccount };
        player = std::make_unique<PlayerModel>(std::move(environment), std::move(joined), credentialStorage);
        recorded->connectSaved = [model = player.get()](const std::string& romID, std::uint64_t generation) {
            model->services()->presence()->setGame(romID, generation);
        };
        QObject::connect(player.get(), &PlayerModel::saveStatusChanged, player.get(),
            [this] { statuses.push_back(player->saveStatus().toStdString()); });
        network(path);
        testsupport::runTask(player->setSceneActive(true));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return player->services()->savePolicy() == awaitedPolicy; }, deadline));
    }

    // Opens the cartridge and waits until the game plays.
    void openGame()
    {
        ASSERT_TRUE(testsupport::runTask(player->open(cartridge(), title())))
            << player->message().toStdString();
        waitUntilPlaying();
    }

    // Ticks until the game plays and the model has shown a frame of it: the game's boot has run, and
    // clears no more of what a test writes into its RAM.
    void waitUntilPlaying()
    {
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                player->tick();
                return !player->paused() && player->hasFrame();
            },
            deadline))
            << "status: " << player->saveStatus().toStdString()
            << "; message: " << player->message().toStdString();
    }

    // The game saves through its own menu as the known trainer with save counter `counter`; the model's
    // frame ticks hand the save to the hub until the service holds `revision` as its head.
    void saveInGame(std::uint32_t counter, std::int64_t revision)
    {
        // A game that stood still for its last save plays again first.
        waitUntilPlaying();
        auto& session = player->session();
        testsupport::runTask(
            session.execute(prylcore::RAMWrite(directsave::saveBlockAddress + directsave::trainerIDOffset,
                savefixtures::littleEndian(directsave::trainerID))));
        testsupport::runTask(session.execute(
            prylcore::RAMWrite(directsave::counterAddress, savefixtures::littleEndian(counter - 1))));
        testsupport::runTask(session.execute(
            prylcore::RAMWrite(directsave::saveModeAddress, { directsave::savesThirdGeneration })));
        testsupport::runTask(session.execute(
            prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::quorDirectSave, 1) }, 1)));
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                player->tick();
                return fake.devices().saves.headRevision(red.id, rom()) == revision;
            },
            deadline))
            << "status: " << player->saveStatus().toStdString()
            << "; message: " << player->message().toStdString();
    }

    const prylsavecoordinator::SaveTradeCoordinator& hub() const
    {
        return dynamic_cast<const OnlineSaveHub&>(player->saveHub()).coordinator();
    }
    bool shown(const std::string& status) const
    {
        return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
    }

    testsupport::TemporaryFolder folder;
    CallLog log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordedCompanionState> recorded = std::make_shared<RecordedCompanionState>();
    ScriptedPath network;
    prylservices::ServiceGameProfile character;
    std::string authority;
    // The account signed in when the character was joined; empty: none named.
    std::string loginAccount;
    std::shared_ptr<prylservices::ServiceCredentialStorage> credentialStorage;
    // The game is played without a character, over the credential `credentialStorage` holds.
    bool withoutCharacter = false;
    // The keychain that holds the hub's own item, the legacy character's device credential.
    std::shared_ptr<platform::Keychain> hubKeychain = std::make_shared<platform::InMemoryKeychain>();
    prylservices::QuorServices::SavePolicy awaitedPolicy = prylservices::QuorServices::SavePolicy::online;
    // The network path the model's services are told of.
    Path path = Path::satisfied;
    // The HTTPS client the model's save, trade and exchange clients send through.
    std::shared_ptr<prylnetwork::SpeechHTTPClient> serviceHTTP = http;
    // Makes the HTTPS client of the regional manifests; empty: the model's own.
    std::function<std::shared_ptr<prylnetwork::SpeechHTTPClient>()> regionalHTTP;
    // The uptime the model times its automatic saves on; empty: the system's.
    std::function<double()> uptime;
    // The owner of a nuzlocke character's run; empty: the run's own owner, made when its cartridge loads.
    std::function<std::shared_ptr<QuorNuzlockeOwner>(const JoinedCharacter&)> nuzlockeOwner;
    // What runs the game in place of the emulator; empty: the emulator.
    prylruntime::EmulatorSession::Console console;
    // The ferry and regional side the next model is given; empty: the model's own.
    std::unique_ptr<FerryCompanion> ferry;
    std::unique_ptr<PlayerModel> player;
    std::vector<std::string> statuses;
};

} // namespace quorhost::testing
