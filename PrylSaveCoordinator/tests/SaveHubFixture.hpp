#pragma once

#include "tests/service/tests/DeviceClientFixture.hpp"

#include "Platform/NetworkPathMonitor.hpp"
#include "Platform/SettingsStore.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"
#include "PrylServices/QuorServices.hpp"
#include "PrylServices/tests/FakeServiceClients.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QSettings>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace savehubtests {

// Reports whatever network path the test sets.
class ScriptedPath final : public platform::NetworkPathMonitor {
public:
    explicit ScriptedPath(std::function<void(platform::NetworkPathStatus)>* handler)
        : m_handler(handler)
    {
    }
    void start(std::function<void(platform::NetworkPathStatus)> handler) override
    {
        *m_handler = std::move(handler);
    }
    void cancel() override { *m_handler = nullptr; }

private:
    std::function<void(platform::NetworkPathStatus)>* m_handler;
};

class IdleTransport final : public prylservices::ServiceSpeechTransport {
public:
    void setActive(bool) override { }
    void refresh() override { }
    void resetConnection() override { }
};

// Service clients whose save, ledger and exchange clients talk to the service fake over `http`; the speech
// transport is idle and no presence session is made.
inline prylservices::QuorServices::ClientFactories fakeServiceClients(
    std::shared_ptr<prylnetwork::URLSessionHTTPClient> http,
    std::shared_ptr<prylnetwork::SystemSpeechScheduler> clock)
{
    prylservices::QuorServices::ClientFactories clients;
    clients.transport = [](auto) { return std::make_shared<IdleTransport>(); };
    return prylservices::doubles::withFakeServiceClients(
        std::move(clients), std::move(http), std::move(clock));
}

// The character "red" joined on this device, a service hub whose save, ledger and exchange clients talk
// to the service fake, and the save hub of a game session over a battery store, with its retry clock on
// `now`. The scene is active; the network path is the test's to report.
class SaveHubTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        DeviceClientEndToEndTest::SetUp();
        const auto joined = std::make_shared<prylservices::KeychainServiceCredentialStorage>(
            "app.tellurim.services", "game-profile-" + red.id, keychain);
        account = prylservices::ServiceAccount::create(joined);
        testsupport::runTask(account->restore());
        testsupport::runTask(account->apply(expect<prylservices::ServiceProfileReply::Joined>(
            *profiles, prylservices::ServiceProfileAction::Join { red.id, std::nullopt })
                                                .join.provisioning(fake.serverProfile(red.id))));
        services = makeServices(joined);
        services->start();
        services->setSceneActive(true);
        hub = makeHub(ports());
    }

    std::shared_ptr<prylservices::QuorServices> makeServices(
        std::shared_ptr<prylservices::ServiceCredentialStorage> joined)
    {
        prylservices::QuorServices::ClientFactories clients = fakeServiceClients(http, clock);
        clients.presenceSession = [this] { return presence; };
        return prylservices::QuorServices::create({ std::make_shared<platform::SettingsStore>(settings),
            std::move(joined), std::make_unique<ScriptedPath>(&path), presenceROMs, std::move(clients) });
    }

    prylsavecoordinator::SaveTradeCoordinatorPorts ports()
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made;
        made.supportDirectory = support.path();
        made.tradePresentationID = [this] { return tradeScreen; };
        made.uptime = [this] { return now; };
        return made;
    }

    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> makeHub(
        prylsavecoordinator::SaveTradeCoordinatorPorts with)
    {
        return prylsavecoordinator::SaveTradeCoordinator::create(services, session, store, std::move(with));
    }

    // Reports the network path and waits until the save policy follows.
    void reach(platform::NetworkPathStatus status, prylservices::QuorServices::SavePolicy policy)
    {
        path(status);
        ASSERT_TRUE(testsupport::waitUntil([&] { return services->savePolicy() == policy; }))
            << "save policy " << static_cast<int>(services->savePolicy());
    }

    testsupport::TemporaryFolder support;
    QSettings settings { QString::fromStdString((support.path() / "settings.ini").string()),
        QSettings::IniFormat };
    std::shared_ptr<platform::InMemoryKeychain> keychain = std::make_shared<platform::InMemoryKeychain>();
    std::function<void(platform::NetworkPathStatus)> path;
    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> presence
        = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
    std::shared_ptr<prylservices::QuorServices> services;
    std::shared_ptr<prylruntime::EmulatorSession> session = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::shared_ptr<prylruntime::BatterySaveStore> store
        = std::make_shared<prylruntime::BatterySaveStore>(support.path() / "Saves");
    std::optional<QUuid> tradeScreen;
    // The cartridges presence serves; set before SetUp.
    std::set<std::string> presenceROMs;
    double now = 1000;
    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub;
};

} // namespace savehubtests
