#pragma once

#include "SaveHubFixture.hpp"

#include "PrylSaveCoordinator/ServiceRequests.hpp"
#include "PrylSaveCoordinator/hub/SaveTradeHubPorts.hpp"
#include "PrylSaveCoordinator/request/TradePreparationCoordinator.hpp"
#include "PrylSaveCoordinator/tests/TradeBaselineFixture.hpp"
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace savehubtests {

// One player of the fake with the online save hub of its FireRed game: the hub's identity port names the
// cartridge, its battery store holds the save the ledger has as the player's head, presence is connected
// for it and the hub has admitted it. The trading screen is open. The preparation of a pair runs on a
// coordinator of its own whose save port hands over the admitted save.
struct HubTrader {
    std::string player;
    std::uint16_t firstSpecies = 1;
    testsupport::TemporaryFolder support;
    QSettings settings { QString::fromStdString((support.path() / "settings.ini").string()),
        QSettings::IniFormat };
    std::function<void(platform::NetworkPathStatus)> path;
    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> presence
        = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
    std::shared_ptr<prylservices::QuorServices> services;
    std::shared_ptr<prylruntime::EmulatorSession> session = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::shared_ptr<prylruntime::BatterySaveStore> store
        = std::make_shared<prylruntime::BatterySaveStore>(support.path() / "Saves");
    prylsavecoordinator::fixtures::BaselineInputs inputs;
    std::optional<QUuid> tradeScreen = QUuid::createUuid();
    std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub;
    std::unique_ptr<prylsavecoordinator::TradePreparationCoordinator> preparation;
    // Runs while the hub waits for its identity port.
    std::function<void()> duringIdentity;
    // The seconds the hub reads as its uptime.
    double uptime = 0;

    const prylsavecoordinator::ReconciledSaveSession& admitted() const { return *inputs.session; }
    const pryltrade::ServiceSaveReceipt& head() const { return inputs.head; }
    // The hub's trade journal, as a second process would open it.
    pryltradestorage::TradeJournal journal() const
    {
        return pryltradestorage::TradeJournal(
            QUrl::fromLocalFile(QString::fromStdString((support.path() / "Tellurim" / "Trades").string()))
                .toString()
                .toStdString());
    }
};

// "ash_k" and "gary_o", each with the hub of its own running game against the one fake.
class SaveHubTradersTest : public fakeservice::JoinedPlayerTest {
protected:
    void SetUp() override
    {
        JoinedPlayerTest::SetUp();
        // The service names what a trade delivers by the same names as the games do.
        fake.ledger().setCartridgeNames(prylsavecoordinator::fixtures::serviceNames);
        join(ash, "ash_k", 1, 25);
        join(gary, "gary_o", 2, 7);
    }

    void join(HubTrader& trader, const std::string& login, std::uint64_t seed, std::uint16_t firstSpecies)
    {
        const auto rom = prylsavecoordinator::fixtures::fireRed().romSHA1();
        const std::string authority = signIn(trader, login, rom);
        trader.firstSpecies = firstSpecies;
        trader.hub = prylsavecoordinator::SaveTradeCoordinator::create(
            trader.services, trader.session, trader.store, hubPorts(trader));
        trader.inputs.save = prylsavecoordinator::fixtures::partySave(
            2, prylsavecoordinator::fixtures::baselineCounter, firstSpecies);
        trader.inputs.storageDigest
            = trader.store
                  ->commit({ prylruntime::BatterySaveImage(rom, trader.inputs.save, std::nullopt), 1, 0,
                      std::nullopt })
                  .image.digest();
        admit(trader, authority, seed,
            { prylsavecoordinator::fixtures::monster(firstSpecies),
                prylsavecoordinator::fixtures::monster(firstSpecies + 1) },
            prylsavecoordinator::fixtures::baselineCounter);
        trader.preparation = std::make_unique<prylsavecoordinator::TradePreparationCoordinator>(
            std::make_shared<pryltradestorage::TradeJournal>(
                QUrl::fromLocalFile(QString::fromStdString((trader.support.path() / "Preparation").string()))
                    .toString()
                    .toStdString()),
            preparationPorts(trader));
    }

    // Signs `login` in, makes and joins its character and starts its services online for `rom`; the
    // character's authority account.
    std::string signIn(HubTrader& trader, const std::string& login, const std::string& rom)
    {
        using namespace prylservices;
        auto profiles = signedIn(login);
        const ServiceGameProfile character = create(*profiles, login + "_trainer");
        const auto joined
            = expect<ServiceProfileReply::Joined>(*profiles, ServiceProfileAction::Join { character.id, {} });
        const auto storage = std::make_shared<KeychainServiceCredentialStorage>("app.tellurim.services",
            "game-profile-" + character.id, std::make_shared<platform::InMemoryKeychain>());
        const auto credential = ServiceAccount::create(storage);
        testsupport::runTask(credential->restore());
        testsupport::runTask(credential->apply(joined.join.provisioning(fake.serverProfile(character.id))));
        trader.player = character.id;
        trader.services = makeServices(trader, storage, rom);
        trader.services->start();
        trader.services->setSceneActive(true);
        trader.path(platform::NetworkPathStatus::satisfied);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return trader.services->savePolicy() == QuorServices::SavePolicy::online; }));
        return joined.join.authorityAccount;
    }

    // The ledger holds the trader's stored save (`inputs.save` under `counter`, its records `party`) as
    // its head; presence is connected for it and the hub admits it.
    void admit(HubTrader& trader, const std::string& authority, std::uint64_t seed,
        const std::vector<pryltrade::PartyMon>& party, std::uint32_t counter)
    {
        auto& inputs = trader.inputs;
        const std::string& rom = inputs.selection.romSHA1;
        inputs.account = trader.hub->currentAccount();
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(
                                authority, trader.player, rom, fakeservice::hexID(seed), identity.lineage),
            party);
        inputs.head = fake.ledger().checkpoint(trader.player, identity.imageDigest, counter);
        fake.ledger().holdImage(trader.player, identity.imageDigest, inputs.save);
        const prylservices::ServicePresenceContext presence
            = testsupport::runTask(trader.hub->connectPresence(inputs.selection, trader.hub->revision()));
        inputs.session = prylsavecoordinator::ReconciledSaveSession { inputs.selection, inputs.account,
            inputs.head, fake.ledger().openSession(trader.player), presence };
        trader.hub->setAdmission(inputs.session);
    }

    std::shared_ptr<prylservices::QuorServices> makeServices(HubTrader& trader,
        std::shared_ptr<prylservices::ServiceCredentialStorage> storage, const std::string& rom)
    {
        prylservices::QuorServices::ClientFactories clients = fakeServiceClients(http, clock);
        clients.presenceSession = [&trader] { return trader.presence; };
        auto services = prylservices::QuorServices::create(
            { std::make_shared<platform::SettingsStore>(trader.settings), std::move(storage),
                std::make_unique<ScriptedPath>(&trader.path), { rom }, std::move(clients) });
        services->presence()->onChange
            = [raw = services.get()](
                  const prylservices::ServicePresenceSnapshot& snapshot) { raw->presenceChanged(snapshot); };
        return services;
    }

    static prylsavecoordinator::SaveTradeCoordinatorPorts hubPorts(HubTrader& trader)
    {
        prylsavecoordinator::SaveTradeCoordinatorPorts made;
        made.supportDirectory = trader.support.path();
        made.tradePresentationID = [&trader] { return trader.tradeScreen; };
        made.uptime = [&trader] { return trader.uptime; };
        made.identity = [&trader]() -> QCoro::Task<prylsavecoordinator::SaveReconciliationSelection> {
            if (trader.duringIdentity)
                trader.duringIdentity();
            co_return prylsavecoordinator::SaveReconciliationSelection(trader.inputs.selection);
        };
        made.connect
            = [&trader](prylsavecoordinator::SaveReconciliationSelection selection) -> QCoro::Task<> {
            trader.services->presence()->setGame(selection.romSHA1, selection.generation);
            co_return;
        };
        // The cartridge's trade session, which names the species: each goes by the name of its fixture
        // record.
        made.romData
            = [](prylsavecoordinator::SaveReconciliationSelection) { return std::vector<std::uint8_t> {}; };
        made.tradeSession
            = [](std::vector<std::uint8_t>) -> QCoro::Task<std::optional<prylfeatures::GameTradeSession>> {
            co_return prylfeatures::GameTradeSession(
                prylfeatures::GameProfile::fireRed(), prylsavecoordinator::fixtures::speciesNames());
        };
        return made;
    }

    // The game's next save of the same party, made under controlled gameplay: checkpointed on the fake,
    // stored on the device and admitted.
    prylsavecoordinator::TradeRequestBaseline freshSave(HubTrader& trader)
    {
        auto& inputs = trader.inputs;
        const auto rom = prylsavecoordinator::fixtures::fireRed().romSHA1();
        const auto counter = inputs.head.counter + 1;
        inputs.save = prylsavecoordinator::fixtures::partySave(2, counter, trader.firstSpecies);
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, inputs.save);
        inputs.head = fake.ledger().checkpoint(trader.player, identity.imageDigest, counter);
        inputs.storageDigest = trader.store
                                   ->commit({ prylruntime::BatterySaveImage(rom, inputs.save, std::nullopt),
                                       1, 0, inputs.storageDigest })
                                   .image.digest();
        inputs.session->head = inputs.head;
        trader.hub->setAdmission(inputs.session);
        return inputs.controlled();
    }

    prylsavecoordinator::TradePreparationPorts preparationPorts(HubTrader& trader)
    {
        using namespace prylsavecoordinator;
        return {
            [&trader](pryltrade::ServiceLedgerTradeAction action, std::optional<std::string> sessionID) {
                return sendLedgerTradeAction(
                    hubports::ledger(*trader.services), std::move(action), std::move(sessionID));
            },
            [&trader] { return trader.inputs.account; },
            [&trader]() -> QCoro::Task<SaveReconciliationSelection> {
                co_return SaveReconciliationSelection(trader.inputs.selection);
            },
            [&trader] { return trader.inputs.session; },
            [&trader] { return std::optional(trader.inputs.session->presence); },
            [](TradePreparationClaim) -> QCoro::Task<bool> { co_return true; },
            [this, &trader](
                TradePreparationClaim) -> QCoro::Task<TradeRequestBaseline> { co_return freshSave(trader); },
            [](TradePreparationClaim) {},
            [] {},
        };
    }

    // Both players prepared: `from` invited `to`, which answered; each hub holds its ready pair.
    void prepare(HubTrader& from, HubTrader& to)
    {
        testsupport::runTask(from.preparation->start(to.player, std::nullopt));
        const auto answered = testsupport::runTask(to.preparation->pollIncoming());
        ASSERT_TRUE(answered && answered->pair());
        to.hub->recordPreparation(*answered);
        const auto ready = testsupport::runTask(from.preparation->pollCurrent());
        ASSERT_TRUE(ready.pair());
        from.hub->recordPreparation(ready);
    }

    // `from` asks `to` for its slot 1 against its own slot 0 on their prepared pair; the sent request.
    prylsavecoordinator::TradeRequestReview request(HubTrader& from, HubTrader& to)
    {
        prepare(from, to);
        const auto quote = testsupport::runTask(from.hub->quoteTrade(to.player, 0, 1));
        return testsupport::runTask(from.hub->confirmTrade(quote));
    }

    HubTrader ash;
    HubTrader gary;
};

} // namespace savehubtests
