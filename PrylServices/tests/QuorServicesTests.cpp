/*
 * Runs a real QuorServices hub and its account against doubles for the speech transport, service
 * clients, presence session, network monitor and credential storage. makeHub hands the hub
 * factories that note what each client was given, and hooks the hub's callbacks to vectors on the
 * fixture. A test then feeds in events (a network status, a scene or playback change, a token or
 * preference change) and compares the hub's answers with those vectors. The transport, the clients
 * and the session callback share one log, so the order of calls across them can be checked.
 * Storage work finishes asynchronously, so tests wait on a condition before reading its result.
 */
#include "PrylServices/QuorServices.hpp"

#include "CredentialStorageDoubles.hpp"
#include "PresenceDoubles.hpp"
#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace prylservices {
namespace {

using testsupport::runTask;
using testsupport::waitUntil;
using Policy = QuorServices::SavePolicy;
using Badge = GameConnectionDisplayState;
using PathStatus = platform::NetworkPathStatus;

// connectedHub stores this token and the rejected-token test passes the same one to clearToken, so
// both refer to the credential in use.
const std::string hubToken = "hub-token-0123456789";
const std::string worldROM = "41cb23d8dccc8ebd7c649cd8fbb58eeace6e2fdc";

// Every call the hub makes on the clients, in one log.
struct ClientLog {
    // Entries are appended in call order, whoever makes them. Tests clear the vector after
    // connecting so that only the calls under test remain.
    std::vector<std::string> calls;
};

class RecordingTransport final : public ServiceSpeechTransport {
public:
    explicit RecordingTransport(std::shared_ptr<ClientLog> log)
        : log_(std::move(log))
    {
    }
    void setActive(bool value) override
    {
        active = value;
        log_->calls.push_back(std::string("speech active ") + (value ? "on" : "off"));
    }
    // Counted but not logged, so a refresh does not disturb tests that compare the log exactly.
    void refresh() override { ++refreshes; }
    void resetConnection() override { log_->calls.push_back("speech reset"); }

    bool active = false;
    int refreshes = 0;

private:
    std::shared_ptr<ClientLog> log_;
};

// What the hub gave a service client and did with it.
struct ClientRecord {
    std::string name;
    std::shared_ptr<ServiceAccount> account;
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http;
    std::shared_ptr<prylnetwork::SpeechScheduler> clock;
    // Non-owning and set by the RecordingClient constructor. Use it only to compare identity,
    // because the record is shared with the fixture and may outlive the client.
    const ServiceConnectionClient* client = nullptr;
    bool active = false;
};

// Derives from the concrete client type, so the hub can hold it as the real thing. Both overrides
// replace the base behaviour without calling it, so activating or resetting a client here leaves
// only a trace in the record or log.
template <typename Client> class RecordingClient final : public Client {
public:
    // Whatever the client itself is built from follows the record and the log.
    template <typename... Base>
    RecordingClient(std::shared_ptr<ClientRecord> record, std::shared_ptr<ClientLog> log, Base&&... base)
        : Client(std::forward<Base>(base)...)
        , record_(std::move(record))
        , log_(std::move(log))
    {
        // Stored as the common base pointer, which is what lets the tests compare it with the
        // pointers from hub->saves(), trades() and socialExchanges().
        record_->client = this;
    }
    // Kept as state and not logged, unlike the transport's setActive, so client activation does
    // not appear between the resets in the log.
    void setActive(bool value) override { record_->active = value; }
    void resetConnection() override { log_->calls.push_back(record_->name + " reset"); }

private:
    std::shared_ptr<ClientRecord> record_;
    std::shared_ptr<ClientLog> log_;
};

// Places the hub's handler in a std::function owned by the fixture, so a test reports a network
// status by calling network(...). That function is empty until start runs and again after cancel,
// and calling an empty std::function throws, so tests start the hub first.
class ScriptedMonitor final : public platform::NetworkPathMonitor {
public:
    explicit ScriptedMonitor(std::function<void(PathStatus)>* handler)
        : handler_(handler)
    {
    }
    void start(std::function<void(PathStatus)> handler) override { *handler_ = std::move(handler); }
    void cancel() override { *handler_ = nullptr; }

private:
    std::function<void(PathStatus)>* handler_;
};

class QuorServicesTest : public testsupport::TemporaryFolderTest {
protected:
    QuorServicesTest()
    {
        // An INI file in the temporary folder keeps each test's preferences apart from the user's
        // own settings and from other tests.
        settings = std::make_unique<QSettings>(
            QString::fromStdString((folder() / "settings.ini").string()), QSettings::IniFormat);
        defaults = std::make_shared<platform::SettingsStore>(*settings);
    }

    // Builds a hub without starting it. The factories and callbacks capture the fixture by raw
    // this, so the hub must not outlive the test body.
    std::shared_ptr<QuorServices> makeHub()
    {
        QuorServices::ClientFactories clients;
        clients.transport = [this](std::shared_ptr<ServiceAccount> account) {
            transportAccount = account;
            transport = std::make_shared<RecordingTransport>(log);
            return transport;
        };
        // The unnamed Client* parameter only lets the compiler deduce the client type, which is
        // why the callers pass a typed null pointer. The returned lambda is the actual factory.
        auto factory = [this]<typename Client>(const char* name, Client*) {
            return [this, name](std::shared_ptr<ServiceAccount> account,
                       std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
                       std::shared_ptr<prylnetwork::SpeechScheduler> clock) {
                auto record = std::make_shared<ClientRecord>(ClientRecord { name, account, http, clock });
                // The position in this vector is the order in which the hub called the factories:
                // saves is 0, trades 1 and exchanges 2, which the first test relies on.
                serviceClients.push_back(record);
                // A client that can be built from account, HTTP client and clock receives them.
                // For others the argument pack stays empty and the base is default-constructed,
                // but the record still shows what the hub supplied.
                if constexpr (std::is_constructible_v<Client, decltype(account), decltype(http),
                                  decltype(clock)>)
                    return std::make_shared<RecordingClient<Client>>(record, log, account, http, clock);
                else
                    return std::make_shared<RecordingClient<Client>>(record, log);
            };
        };
        clients.saves = factory("saves", static_cast<ServiceSaveClient*>(nullptr));
        clients.trades = factory("trades", static_cast<ServiceLedgerTradeClient*>(nullptr));
        clients.socialExchanges = factory("exchanges", static_cast<ServiceSocialExchangeClient*>(nullptr));
        clients.presenceSession = [this] {
            session = std::make_shared<doubles::ScriptedPresenceSession>();
            return session;
        };
        auto hub = QuorServices::create(QuorServices::Environment { defaults, storage,
            std::make_unique<ScriptedMonitor>(&network), { worldROM }, std::move(clients) });
        // The callback is stored in the hub itself, so capturing a shared_ptr would form a cycle
        // and the hub would never be freed. Reading the preference here captures its value at the
        // moment of the warning.
        hub->onSessionWillChange = [this, weak = std::weak_ptr<QuorServices>(hub)] {
            log->calls.push_back("hub session will change");
            offlineWhenWarned = weak.lock()->preferences().offlineMode;
        };
        // These callbacks are attached after create has returned, so the vectors hold only what is
        // reported from then on.
        hub->onSavePolicyChanged = [this](Policy policy) { policies.push_back(policy); };
        hub->onSettingsChanged = [this](const SpeechSettings& settings) { speech.push_back(settings); };
        hub->onNetworkChanged = [this](bool usable) { networkReports.push_back(usable); };
        hub->onPresenceEligibilityChanged = [this](bool eligible) { eligibility.push_back(eligible); };
        return hub;
    }

    // A started hub whose account holds a credential, in an active scene with the network up.
    std::shared_ptr<QuorServices> connectedHub()
    {
        // The credential has to be in storage before start, since the restored account is what
        // reaches the connected state below.
        storage->record = ServiceAccount::Stored { accountProfile(), hubToken }.encoded();
        auto hub = makeHub();
        hub->start();
        network(PathStatus::satisfied);
        // EXPECT is used because a fatal ASSERT returns void and cannot appear in a function that
        // returns a hub.
        EXPECT_TRUE(waitUntil([&] { return hub->account()->state() == ServiceAccount::State::connected; }));
        // The scene becomes active last, once the account is connected. The inactive-scene test
        // counts on online being the first policy reported.
        hub->setSceneActive(true);
        return hub;
    }

    static ServiceProfile accountProfile()
    {
        return ServiceProfile::make("Quor West", "https://play.example.org", "player-1",
            ServiceProfile::Trust::systemTrust, {}, "af_heart", std::nullopt);
    }

    // Declared before defaults, which is built over *settings, so that it is destroyed after it.
    std::unique_ptr<QSettings> settings;
    std::shared_ptr<platform::SettingsStore> defaults;
    std::shared_ptr<doubles::ScriptedCredentialStorage> storage
        = std::make_shared<doubles::ScriptedCredentialStorage>();
    std::shared_ptr<ClientLog> log = std::make_shared<ClientLog>();
    std::function<void(PathStatus)> network;
    std::shared_ptr<ServiceAccount> transportAccount;
    std::shared_ptr<RecordingTransport> transport;
    std::vector<std::shared_ptr<ClientRecord>> serviceClients;
    std::shared_ptr<doubles::ScriptedPresenceSession> session;
    std::vector<Policy> policies;
    std::vector<SpeechSettings> speech;
    std::vector<bool> networkReports;
    std::vector<bool> eligibility;
    // Empty until the hub warns, so comparing it with false also fails if no warning came at all.
    std::optional<bool> offlineWhenWarned;
};

TEST_F(QuorServicesTest, BuildsEveryClientOverTheOneAccountWithItsOwnTransport)
{
    auto hub = makeHub();
    // Fatal, because the indexes below would be out of range with fewer clients.
    ASSERT_EQ(serviceClients.size(), 3u);
    EXPECT_EQ(transportAccount, hub->account());
    for (const auto& client : serviceClients) {
        EXPECT_EQ(client->account, hub->account()) << client->name;
        EXPECT_FALSE(client->active) << client->name;
        ASSERT_TRUE(client->http && client->clock) << client->name;
    }
    EXPECT_NE(serviceClients[0]->http, serviceClients[1]->http);
    EXPECT_NE(serviceClients[1]->http, serviceClients[2]->http);
    EXPECT_NE(serviceClients[0]->clock, serviceClients[2]->clock);
    EXPECT_EQ(hub->saves().get(), serviceClients[0]->client);
    EXPECT_EQ(hub->trades().get(), serviceClients[1]->client);
    EXPECT_EQ(hub->socialExchanges().get(), serviceClients[2]->client);
    EXPECT_TRUE(session) << "the presence controller prepared its session";
    // Before start and without an active scene, saving is suspended and the connection badge still
    // says it is checking.
    EXPECT_EQ(hub->savePolicy(), Policy::suspended);
    EXPECT_EQ(hub->gameConnectionState(), Badge(Badge::checking));
}

TEST_F(QuorServicesTest, StatusFollowsTheRestore)
{
    // Parks the credential read so the loading state can be observed for as long as the test
    // needs.
    storage->hold();
    auto hub = makeHub();
    EXPECT_EQ(hub->status(), "Loading connection…");
    EXPECT_TRUE(hub->isUpdating());
    hub->start();
    network(PathStatus::satisfied);
    // A usable network alone does not end loading; the stored credential must have been read as
    // well.
    EXPECT_EQ(hub->status(), "Loading connection…");
    EXPECT_TRUE(hub->isUpdating());
    // Waits until the read has really arrived at the storage, so that release has something to let
    // go.
    ASSERT_TRUE(waitUntil([&] { return storage->waiting() == 1; }));
    storage->release();
    ASSERT_TRUE(waitUntil([&] { return !hub->isUpdating(); }));
    // No record was put in storage, so the restore ends in the not-connected status and there is
    // no connection name.
    EXPECT_EQ(hub->status(), "Connect to the AI voice server");
    EXPECT_FALSE(hub->isConnected());
    EXPECT_FALSE(hub->connectionName());
}

TEST_F(QuorServicesTest, ConnectedStatusFollowsTheRelay)
{
    auto hub = connectedHub();
    EXPECT_EQ(hub->status(), "Connecting to AI voice server…");
    EXPECT_EQ(hub->connectionName(), "Quor West");
    EXPECT_GT(transport->refreshes, 0);
    hub->account()->relayAvailabilityChanged("quor-relay", true);
    EXPECT_EQ(hub->status(), "AI voice server ready");
    hub->account()->relayAvailabilityChanged("quor-relay", false);
    EXPECT_EQ(hub->status(), "AI voice server unavailable");
    // A reported speech failure replaces the plain unavailable text with advice for the user.
    hub->speechUnavailable();
    EXPECT_EQ(hub->status(),
        "AI voice unavailable · try reading this page again, or turn on Offline Mode for on-device speech");
    // The relay governs speech only: with it unavailable, saves stay online and the service
    // clients stay active.
    EXPECT_EQ(hub->savePolicy(), Policy::online);
    for (const auto& client : serviceClients)
        EXPECT_TRUE(client->active) << client->name;
    ASSERT_FALSE(speech.empty());
    EXPECT_EQ(speech.back().remote, (RemoteSpeechVoice { "quor-relay", "af_heart", "kokoro", 2.0, true }));
}

TEST_F(QuorServicesTest, LosingTheNetworkGoesOffline)
{
    auto hub = connectedHub();
    // A save session makes presence eligible, so losing the network has something to take away.
    hub->setSaveSessionActive(true);
    ASSERT_TRUE(hub->presenceEligible());
    network(PathStatus::unsatisfied);
    EXPECT_EQ(hub->status(), "Offline mode · on-device voice");
    EXPECT_EQ(hub->savePolicy(), Policy::offline);
    for (const auto& client : serviceClients)
        EXPECT_FALSE(client->active) << client->name;
    EXPECT_FALSE(hub->presenceEligible());
    // Only changes are reported: true when the save session began, false when the network went.
    EXPECT_EQ(eligibility, (std::vector<bool> { true, false }));
    EXPECT_STREQ(hub->gameConnectionState().label(), "OFFLINE");
    EXPECT_FALSE(transport->active);
    ASSERT_FALSE(speech.empty());
    EXPECT_TRUE(speech.back().allowsLocalSpeech);
    EXPECT_EQ(networkReports.back(), false);
}

TEST_F(QuorServicesTest, AnInactiveSceneSuspendsEverything)
{
    auto hub = connectedHub();
    hub->setWorldPlaybackActive(true);
    // Fatal, so that the false expected further down proves a change and not a transport that was
    // never on.
    ASSERT_TRUE(transport->active);
    hub->setSceneActive(false);
    EXPECT_EQ(hub->savePolicy(), Policy::suspended);
    EXPECT_FALSE(transport->active);
    EXPECT_FALSE(hub->presenceEligible());
    EXPECT_EQ(policies, (std::vector<Policy> { Policy::online, Policy::suspended }));
}

TEST_F(QuorServicesTest, PresenceNeedsAConnectedAccountAndPlayOrASaveSession)
{
    auto hub = connectedHub();
    EXPECT_FALSE(hub->presenceEligible());
    hub->presence()->setGame(worldROM, 1);
    // The two reasons overlap: playback makes presence eligible, the save session joins, then
    // playback ends. Eligibility holds throughout, so a single true is reported.
    hub->setWorldPlaybackActive(true);
    hub->setSaveSessionActive(true);
    hub->setWorldPlaybackActive(false);
    EXPECT_TRUE(hub->presenceEligible());
    EXPECT_EQ(eligibility, std::vector<bool> { true }) << "the tick is not restarted";
    // Ticks come from the running presence controller, hence the generous limit; the wait ends as
    // soon as the first one is seen.
    ASSERT_TRUE(waitUntil([&] { return session->ticks >= 1; }, std::chrono::seconds(20)));

    hub->setSaveSessionActive(false);
    EXPECT_EQ(eligibility, (std::vector<bool> { true, false }));
}

TEST_F(QuorServicesTest, OfflineModeResetsConnectionsBeforeItIsPublished)
{
    auto hub = connectedHub();
    // Drops what connecting logged, so front() below is the first call caused by the preference
    // change.
    log->calls.clear();
    hub->updatePreferences([](QuorVoicePreferences& preferences) { preferences.offlineMode = true; });
    EXPECT_EQ(std::count(log->calls.begin(), log->calls.end(), "hub session will change"), 1);
    EXPECT_EQ(log->calls.front(), "speech reset");
    // Listeners were warned while the old preference was still visible; the next line sees the new
    // one. That order lets them act on the session before it changes mode.
    EXPECT_EQ(offlineWhenWarned, false);
    EXPECT_TRUE(hub->preferences().offlineMode);
    EXPECT_EQ(hub->status(), "Offline mode · on-device voice");
    EXPECT_EQ(hub->savePolicy(), Policy::offline);
    EXPECT_FALSE(transport->active);
    EXPECT_EQ(QuorVoicePreferences::load(*defaults), hub->preferences())
        << "stored under the preferences key";
}

TEST_F(QuorServicesTest, RepeatedInputsCauseNoRepeatedWork)
{
    auto hub = connectedHub();
    auto reports = networkReports.size();
    network(PathStatus::satisfied);
    EXPECT_EQ(networkReports.size(), reports);
    // requiresConnection counts as a change from satisfied, so exactly one report is added,
    // whereas the repeated satisfied above added none.
    network(PathStatus::requiresConnection);
    EXPECT_EQ(networkReports.size(), reports + 1);

    auto handed = speech.size();
    // An edit that changes nothing must not hand the same speech settings on again.
    hub->updatePreferences([](QuorVoicePreferences&) {});
    EXPECT_EQ(speech.size(), handed);
    hub->updatePreferences([](QuorVoicePreferences& preferences) { preferences.rate = 0.6f; });
    EXPECT_EQ(speech.size(), handed + 1);
}

TEST_F(QuorServicesTest, ARejectedTokenResetsEveryConnection)
{
    auto hub = connectedHub();
    hub->setSaveSessionActive(true);
    log->calls.clear();
    hub->account()->clearToken("quor-device", hubToken);
    // Compared without waiting, so the warning and the resets must happen inside clearToken, with
    // the warning first.
    EXPECT_EQ(log->calls,
        (std::vector<std::string> {
            "hub session will change", "speech reset", "saves reset", "trades reset", "exchanges reset" }));
    EXPECT_EQ(hub->status(), "Reconnect to use server voices");
    EXPECT_EQ(hub->savePolicy(), Policy::offline);
    EXPECT_FALSE(hub->presenceEligible());
    EXPECT_FALSE(hub->isConnected());
    // The write to storage follows later. The record itself must remain and decode, with only its
    // token gone.
    ASSERT_TRUE(waitUntil([&] { return !ServiceAccount::Stored::decode(*storage->record)->token; }));
}

TEST_F(QuorServicesTest, CredentialWriteFailuresAreShown)
{
    auto hub = connectedHub();
    // The turn numbers run on through the test: 1 hits the disconnect and 2 the later apply.
    storage->failingTurns = { 1 };
    runTask(hub->disconnect());
    EXPECT_EQ(hub->errorMessage(),
        "Disconnected for this session. The saved connection could not be removed; retry before closing the "
        "app.");
    // The account is disconnected for this session even though removing the stored credential
    // failed.
    EXPECT_EQ(hub->status(), "Connect to the AI voice server");

    storage->failingTurns = { 2 };
    // The caller gets the exception, and the hub shows its own message for the same failure.
    EXPECT_THROW(runTask(hub->account()->apply(ServiceProvisioning::make(accountProfile(), hubToken))),
        ServiceAccountError);
    EXPECT_EQ(hub->errorMessage(), "The secure connection could not be saved. Please try again.");
}

} // namespace
} // namespace prylservices
