/*
 * Runs one game process whose file flushes and service requests are kill steps, so that a test can
 * end it at a chosen one. Building a device installs the flush hooks, starts the services with a
 * preloaded credential, loads the stored battery save into a session, creates the hub and waits
 * until the service is online. Preparation then comes before the save during play, and the settled
 * battery is admitted after that save. The flush hooks find their steps through process-wide
 * variables, and the HTTP client holds a reference to them, so the steps must outlive the device.
 */
#include "PrylSaveCoordinator/tests/GameStartKillDevice.hpp"

#include "SaveHubFixture.hpp"

#include "PrylCore/EmulatorCommand.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylNetwork/SpeechScheduler.hpp"
#include "PrylNetwork/URLSessionHTTPClient.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylRuntime/tests/profile/TestCartridgeProfile.hpp"
#include "PrylServices/tests/CredentialStorageDoubles.hpp"
#include "tests/support/RunTask.hpp"

#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <stdexcept>
#include <unistd.h>

namespace prylsavecoordinator::gamestartkill {

namespace {

namespace fs = std::filesystem;

// The steps of the device that lives now; flushes reach them through plain function pointers.
killdevice::KillSteps* flushSteps = nullptr;
// Set together with the steps, as the base that turns absolute paths into step names which stay
// the same wherever the support folder lies.
fs::path flushRoot;

// Where a descriptor's file lies, relative to the support folder.
std::string placeOf(int descriptor)
{
    std::error_code error;
    // Linux shows each open descriptor as a link to its file. With the root /tmp/d, a descriptor
    // of /tmp/d/Saves/a.tmp gives "Saves/a.tmp". The error code keeps a failed lookup from
    // throwing inside a flush.
    const fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(descriptor), error);
    return error ? "an unnamed file" : path.lexically_relative(flushRoot).string();
}

// Names the step by the file's folder alone, so "Saves/a.tmp" becomes "Saves: file written, not
// renamed". A step recorded in one process is looked up by name in another, so the name must not
// depend on the file's own name. Returning 0 reports a successful flush.
int fileFlushStep(int descriptor)
{
    flushSteps->reach(fs::path(placeOf(descriptor)).parent_path().string() + ": file written, not renamed");
    return 0;
}

// Here the descriptor is the folder itself, so its whole relative path is the name; the support
// folder comes out as ".".
int folderFlushStep(int descriptor)
{
    flushSteps->reach(placeOf(descriptor) + ": folder flushed after its change");
    return 0;
}

class SteppedHTTPClient final : public prylnetwork::SpeechHTTPClient {
public:
    explicit SteppedHTTPClient(killdevice::KillSteps& steps)
        : m_steps(steps)
    {
    }

    prylnetwork::SpeechCancellation start(prylnetwork::HTTPRequest request, prylnetwork::SpeechTLSPolicy tls,
        prylnetwork::HTTPEventHandler event) override
    {
        // Taken before the request is moved into the real client, and kept for the answer's step,
        // so both steps of one request share a name.
        const std::string name = requestName(request);
        m_steps.reach(name + " before it is sent");
        // The handler keeps a plain pointer to this object, which must therefore live until the
        // request's last event.
        return m_client->start(std::move(request), tls,
            [this, name, event = std::move(event)](const prylnetwork::HTTPEvent& happened) {
                // Only completion is a step; other events pass straight on. The step comes before
                // the event is forwarded, so a process killed here leaves a request the service
                // has answered and its sender knows nothing about.
                if (std::holds_alternative<prylnetwork::HTTPEvent::Completed>(happened.value))
                    m_steps.reach(name + " answered, not yet seen");
                event(happened);
            });
    }

private:
    // The request's path and, for the services that take one in the body, its action.
    static std::string requestName(const prylnetwork::HTTPRequest& request)
    {
        // Parsing without exceptions turns a body that is no JSON into a discarded value, which is
        // no object, so such a request is named by its path alone. A body with the action "upload"
        // sent to /v2/save gives "/v2/save upload".
        const auto body = nlohmann::json::parse(request.body, nullptr, false);
        const std::string path = request.url.path().toStdString();
        if (body.is_object() && body.contains("action") && body["action"].is_string())
            return path + " " + body["action"].get<std::string>();
        return path;
    }

    killdevice::KillSteps& m_steps;
    std::shared_ptr<prylnetwork::URLSessionHTTPClient> m_client
        = std::make_shared<prylnetwork::URLSessionHTTPClient>();
};

} // namespace

std::shared_ptr<prylnetwork::SpeechHTTPClient> steppedHTTPClient(killdevice::KillSteps& steps)
{
    return std::make_shared<SteppedHTTPClient>(steps);
}

SteppedFlushes::SteppedFlushes(killdevice::KillSteps& steps, const fs::path& root)
{
    // The hooks share one pair of variables, so a second instance would redirect the first one's
    // flushes.
    if (flushSteps)
        throw std::logic_error("Another device's flushes are already steps.");
    // The steps and root are set before the hooks go in, since a hook uses the pointer unchecked.
    flushSteps = &steps;
    flushRoot = root;
    m_kept = platform::exchangeFlushCalls({ &fileFlushStep, &folderFlushStep });
}

SteppedFlushes::~SteppedFlushes()
{
    // The reverse order of the constructor: the former calls return first, so no hook can run with
    // a null pointer.
    platform::exchangeFlushCalls(m_kept);
    flushSteps = nullptr;
}

// Packs the account's profile and token into a string that the device's constructor turns back
// into the bytes of its credential record. The account must have a profile, as it is dereferenced
// here.
nlohmann::json deviceOrders(const prylservices::ServiceAccount& credential, const fs::path& support)
{
    const auto encoded = prylservices::ServiceAccount::Stored { *credential.profile(),
        credential.token(prylservices::ServiceAccount::credentialID) }
                             .encoded();
    return { { "credential", std::string(encoded.begin(), encoded.end()) }, { "support", support.string() } };
}

// The initializers follow the order of the members: the support path comes first because the flush
// hooks, settings and store are built from it. The hooks are in place before the store exists and,
// as members are destroyed in reverse, are removed only after the hub and the store are gone.
GameStartDevice::GameStartDevice(const nlohmann::json& orders, killdevice::KillSteps& steps)
    : m_support(orders.at("support").get<std::string>())
    , m_flushes(steps, m_support)
    , m_settings(std::make_unique<QSettings>(
          QString::fromStdString((m_support / "settings.ini").string()), QSettings::IniFormat))
    , m_session(std::make_shared<prylruntime::EmulatorSession>(
          false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware))
    , m_store(std::make_shared<prylruntime::BatterySaveStore>(m_support / "Saves"))
    , m_token(QUuid::createUuid())
{
    auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
    const std::string credential = orders.at("credential");
    storage->record = std::vector<std::uint8_t>(credential.begin(), credential.end());
    prylservices::QuorServices::ClientFactories clients;
    clients.transport = [](auto) { return std::make_shared<savehubtests::IdleTransport>(); };
    // Each client gets an HTTP client of its own, but all of them count on the same steps. The
    // factories copy this lambda, and the copies still refer to the caller's object.
    const auto http = [&steps] { return steppedHTTPClient(steps); };
    const auto clock = [] { return std::make_shared<prylnetwork::SystemSpeechScheduler>(); };
    clients.saves = [=](auto account, auto, auto) {
        return std::make_shared<prylservices::ServiceSaveClient>(account, http(), clock());
    };
    clients.trades
        = [=](auto account, auto, auto) -> std::shared_ptr<prylservices::ServiceLedgerTradeClient> {
        return prylservices::trade::ServiceLedgerTradeClient::create(account, http(), clock());
    };
    clients.socialExchanges
        = [=](auto account, auto, auto) -> std::shared_ptr<prylservices::ServiceSocialExchangeClient> {
        return prylservices::social::ServiceSocialExchangeClient::create(account, http(), clock());
    };
    clients.presenceSession
        = [] { return std::make_shared<prylservices::doubles::ScriptedPresenceSession>(); };
    // The scripted path is given the address of m_path, through which the constructor later
    // reports the network as reachable.
    m_services = prylservices::QuorServices::create({ std::make_shared<platform::SettingsStore>(*m_settings),
        std::move(storage), std::make_unique<savehubtests::ScriptedPath>(&m_path), { testprofile::romSHA1() },
        std::move(clients) });
    m_services->start();
    m_services->setSceneActive(true);
    // Captures a plain pointer, because a shared one would make the services' own handler keep
    // them alive.
    m_services->presence()->onChange
        = [services = m_services.get()](
              const prylservices::ServicePresenceSnapshot& snapshot) { services->presenceChanged(snapshot); };
    // Calling m_path while it is still empty would throw, so the wait comes before its use below.
    if (!testsupport::waitUntil([&] { return static_cast<bool>(m_path); }))
        throw std::runtime_error("The service hub never watched the network path.");

    const std::optional<prylruntime::LoadedBatterySave> stored = m_store->load(testprofile::romSHA1());
    if (!stored)
        throw std::runtime_error("The device holds no battery save of the cartridge.");
    testsupport::runTask(m_session->load(testprofile::cartridgeROM(), stored->image.bytes()));
    play();
    // The hub is created once the cartridge runs, since its identity port reads the running
    // session, and before the network is reported, so it is there when the service goes online.
    m_hub = SaveTradeCoordinator::create(m_services, m_session, m_store, ports());
    m_path(platform::NetworkPathStatus::satisfied);
    if (!testsupport::waitUntil(
            [&] { return m_services->savePolicy() == prylservices::QuorServices::SavePolicy::online; }))
        throw std::runtime_error("The service hub never went online.");
}

// Connects the hub to this device. The lambdas keep a pointer to the device, which is why it can't
// be copied. The uptime stands still at 1000, so no time passes on that clock, and rebinding
// finishes at once without doing anything.
SaveTradeCoordinatorPorts GameStartDevice::ports()
{
    SaveTradeCoordinatorPorts made;
    made.supportDirectory = m_support;
    made.tradePresentationID = [] { return std::optional<QUuid>(); };
    made.uptime = [] { return 1000.0; };
    made.identity = [this] { return running(); };
    made.rebind = [](prylruntime::AuthoritativeRestoreReceipt,
                      SaveTradeCoordinatorPorts::Bytes) -> QCoro::Task<> { co_return; };
    made.connect = [this](SaveReconciliationSelection selection) -> QCoro::Task<> {
        m_services->presence()->setGame(selection.romSHA1, selection.generation);
        co_return;
    };
    return made;
}

void GameStartDevice::play()
{
    testsupport::runTask(m_session->resume());
    // The cartridge, loaded anew, sets its variables up on its first frames.
    if (!testsupport::waitUntil([&] {
            // A session that has shown no frame yet counts as 0, so the wait goes on until
            // sequence 2 is reached.
            return testsupport::runTask(m_session->cartridgeIdentity()).lastFrameSequence.value_or(0) >= 2;
        }))
        throw std::runtime_error("The cartridge never ran.");
}

// A reconciliation reloads the game with the service's save under a new generation.
QCoro::Task<SaveReconciliationSelection> GameStartDevice::running()
{
    // Read anew on each call, as a stored generation would name the game from before a reload. The
    // token stays the same for the life of the device.
    const std::uint64_t generation = (co_await m_session->cartridgeIdentity()).generation;
    co_return SaveReconciliationSelection { m_token, testprofile::romSHA1(), generation };
}

// Only builds the intent; the caller sends it or stores its image. The save carries the test
// cartridge's own trainer ID, so it counts as the same player's game, and the counter goes into
// both the image and the provenance.
pryltrade::ServiceSaveIntent otherDeviceUpload(const pryltrade::ServiceSaveReceipt& base,
    std::uint32_t counter, int slot, const std::string& operationID)
{
    return pryltrade::ServiceSaveIntent(base, operationID,
        savefixtures::gameSave(
            testprofile::saveProfile(), counter, veskcore::directsavecartridge::trainerID, slot),
        pryltrade::ServiceSaveProvenance::make(
            QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), counter));
}

// Starts from a supported game's profile and puts the test cartridge's hash in it. The features
// are assigned, not added, so scripted autosave is the only one left.
void watchSavesAsScripted()
{
    prylfeatures::GameProfile profile = prylfeatures::GameProfile::fireRed();
    profile.name = "Direct-save test cartridge with scripted autosave";
    profile.sha1 = testprofile::romSHA1();
    profile.features = prylfeatures::GameProfile::Features::autoSave;
    prylfeatures::GameProfile::add(std::move(profile));
}

bool GameStartDevice::prepare()
{
    return testsupport::runTask(m_hub->prepareForPlayback(), std::chrono::seconds(60));
}

GameStartDevice::Admission GameStartDevice::saveDuringPlay()
{
    namespace directsave = veskcore::directsavecartridge;
    // The player model resumes the game once it may play; the ordinary autosave watches through the
    // hub's own watch of the admitted session.
    play();
    // Watching starts before the key is pressed, so the completion can't slip by unseen.
    const std::shared_ptr<prylruntime::GameSaveObservation> watch
        = testsupport::runTask(m_hub->observeOrdinaryAutosave(testsupport::runTask(running())));
    const std::optional<prylruntime::LoadedBatterySave> previous = m_store->load(testprofile::romSHA1());
    // The counter of the stored save is the base for the new one: if the battery holds 5, the game
    // is set to 5 below and its save must complete as 6.
    const std::uint32_t held
        = prylruntime::GameSaveProfile::savedIdentity(testprofile::romSHA1(), previous.value().image.bytes())
              .generation;
    // The trainer ID, counter and save mode go into memory after the first frames, when the
    // cartridge has set up its variables, and before the key press that starts the save.
    testsupport::runTask(
        m_session->execute(prylcore::RAMWrite(directsave::saveBlockAddress + directsave::trainerIDOffset,
            savefixtures::littleEndian(directsave::trainerID))));
    testsupport::runTask(
        m_session->execute(prylcore::RAMWrite(directsave::counterAddress, savefixtures::littleEndian(held))));
    testsupport::runTask(m_session->execute(
        prylcore::RAMWrite(directsave::saveModeAddress, { directsave::savesThirdGeneration })));
    // Holds the direct-save key for a single frame, which requests one save.
    testsupport::runTask(m_session->execute(
        prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::quorDirectSave, 1) }, 1)));
    std::optional<prylruntime::CompletedGameSave> completed;
    if (!testsupport::waitUntil([&] {
            completed = watch->latestCompletion();
            // An earlier completion may still be the latest one, so only the next counter ends the
            // wait.
            return completed && completed->image.generation == held + 1;
        }))
        throw std::runtime_error("The game's save never completed.");
    testsupport::runTask(m_session->pause());
    // The battery settles only after two seconds of quiet game time, holding the image the watch saw
    // complete: the device stores that image at once, so that each process spares the wait.
    const prylruntime::CompletedBatterySave saved { prylruntime::BatterySaveImage(testprofile::romSHA1(),
                                                        completed->image.bytes, std::nullopt),
        completed->sessionGeneration, completed->frameSequence, previous->image.digest() };
    // Stored before the hub hears of it, so a process killed during admission leaves the save on
    // disk for the next start. The previous image's digest names the save this one replaces.
    m_store->commit(saved);
    return testsupport::runTask(
        m_hub->admitBattery(saved, QUuid::createUuid(), previous->image, nullptr), std::chrono::seconds(60));
}

// Relies on the save made during play, which leaves the game paused with its battery still to
// settle. The settled save supplies the generation and frame, and the store supplies the image.
GameStartDevice::Admission GameStartDevice::admitSettledBattery()
{
    testsupport::runTask(m_session->resume());
    std::optional<prylruntime::CompletedBatterySave> settled;
    if (!testsupport::waitUntil([&] {
            settled = m_session->pendingBatterySave();
            return settled.has_value();
        }))
        throw std::runtime_error("The game's battery never settled.");
    testsupport::runTask(m_session->pause());
    // The device stored the image the watch saw complete in place of the settled battery.
    const prylruntime::LoadedBatterySave stored = m_store->load(testprofile::romSHA1()).value();
    // The stored image is passed both as the new save and as the one before it, since the store
    // already holds it and nothing is replaced.
    const Admission admission = testsupport::runTask(
        m_hub->admitBattery(
            { stored.image, settled->sessionGeneration, settled->frameSequence, stored.image.digest() },
            QUuid::createUuid(), stored.image, nullptr),
        std::chrono::seconds(60));
    // Acknowledges the settled image's digest, not the stored one's, because the session's pending
    // save is the settled one. This happens whatever the hub answered, as the save is on disk
    // either way.
    testsupport::runTask(
        m_session->acknowledgeBatterySave(settled->image.digest(), settled->sessionGeneration));
    return admission;
}

} // namespace prylsavecoordinator::gamestartkill
