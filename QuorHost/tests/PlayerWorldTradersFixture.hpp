#pragma once

// Two joined characters, Ash and Gary, each with its player model on the world cartridge in a folder of its
// own, playing through its own online save hub against one service fake, whose presence rooms they walk
// in. Each game continues the save the ledger holds as the character's head, with a party of two.

#include "QuorHost/savehub/OnlineSaveHub.hpp"
#include "QuorHost/screens/PrylMenuSlot.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/FakeServiceClients.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "tests/service/tests/JoinedPlayerFixture.hpp"

#include "Platform/Keychain.hpp"
#include "Platform/SettingsStore.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/saves/FireRedSavedParty.hpp"
#include "PrylSaveCoordinator/tests/WorldCartridgeMonsters.hpp"
#include "PrylWorld/meeting/PrylInteractionGate.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QSettings>

#include <array>
#include <sstream>

namespace quorhost::testing {

namespace game = veskcore::worldcartridge;

// One player: a character joined on this device, its player model and the in-game menu its screen shows.
struct WorldTrader {
    std::string name;
    // The character's id: its player id in the presence rooms and on the ledger.
    std::string id;
    testsupport::TemporaryFolder folder;
    std::shared_ptr<QSettings> settings;
    ScriptedPath network;
    CallLog log = std::make_shared<std::vector<std::string>>();
    // The keys held on the player's gamepad.
    prylcore::GBAKeys gamepad;
    std::unique_ptr<PlayerModel> model;
    PrylMenuSlot menu;

    std::filesystem::path supportDirectory() const { return folder.path() / "character"; }
    prylruntime::BatterySaveStore batteryStore() const
    {
        return prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves");
    }

    // The tile the game keeps the player on in the latest frame, once the game runs.
    std::optional<std::pair<std::int64_t, std::int64_t>> tile() const
    {
        const auto& frame = model->frame();
        if (!frame || frame->memory().read32(game::magicAddress) != game::magic)
            return std::nullopt;
        return std::pair<std::int64_t, std::int64_t> { frame->memory().read16(game::saveBlock1),
            frame->memory().read16(game::saveBlock1 + 2) };
    }
    std::uint32_t keysSeen() const
    {
        return model->frame() ? model->frame()->memory().read32(game::keysAddress) : 0;
    }

    // The species of the party in the stored battery save, slot by slot.
    std::vector<std::int64_t> storedSpecies() const
    {
        const auto stored = batteryStore().load(worldprofile::romSHA1());
        if (!stored)
            return {};
        const auto image = worldprofile::saveProfile().validate(stored->image.bytes());
        const prylruntime::FireRedSavedParty party(image, image.lineage);
        std::vector<std::int64_t> species;
        for (std::size_t slot = 0; slot < party.countByte(); ++slot)
            species.push_back(pryltrade::PartyMon(
                std::span(party.bytes()).subspan(slot * 100, 100), worldprofile::romSHA1())
                                  .species());
        return species;
    }

    // The species of the party the running game plays with, slot by slot.
    std::vector<std::int64_t> playingSpecies() const
    {
        const auto& frame = model->frame();
        if (!frame)
            return {};
        const auto& memory = frame->memory();
        std::vector<std::int64_t> species;
        const auto records = memory.readBytes(game::party, 600);
        for (std::size_t slot = 0; slot < memory.read8(game::partyCount) && slot < 6; ++slot)
            species.push_back(
                pryltrade::PartyMon(std::span(records).subspan(slot * 100, 100), worldprofile::romSHA1())
                    .species());
        return species;
    }

    // What the player sees, for failure messages.
    std::string describe() const
    {
        std::ostringstream out;
        out << name << ": save status \"" << model->saveStatus().toStdString() << "\", message \""
            << model->message().toStdString() << "\", menu \"" << menu.menu().toStdString() << "\" titled \""
            << menu.title().toStdString() << "\" saying";
        for (const auto& line : menu.info())
            out << " \"" << line.toStdString() << "\"";
        out << " with";
        for (const QVariant& option : menu.options())
            out << " [" << option.toMap().value("id").toString().toStdString()
                << (option.toMap().value("enabled").toBool() ? "" : " off") << "]";
        if (const auto notice = model->prylInteractionNotice())
            out << "; notice \"" << notice->toStdString() << "\"";
        return out.str();
    }
};

class PlayerWorldTradersTest : public fakeservice::JoinedPlayerTest {
protected:
    static constexpr auto deadline = std::chrono::seconds(90);

    void SetUp() override
    {
        // The cartridge knows no trade evolution.
        fake.setTradeEvolutionPolicy(std::nullopt);
        join(ash, "ash_k", "Ash", 1, { 1, 4 }, { 0x39, 0x30, 0x31, 0xD4 });
        join(gary, "gary_o", "Gary", 2, { 7, 25 }, { 0x11, 0x22, 0x33, 0x44 });
    }

    // Work a model started may still run after it is gone, holding its save hub and so its game: the
    // test waits until each hub, and the game it holds, is let go.
    void TearDown() override
    {
        for (WorldTrader* trader : { &ash, &gary }) {
            if (!trader->model)
                continue;
            trader->menu.setPlayer(nullptr);
            std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> hub;
            if (const auto* online = dynamic_cast<const OnlineSaveHub*>(&trader->model->saveHub()))
                hub = online->coordinator().weak_from_this();
            trader->model.reset();
            EXPECT_TRUE(waitFor([&] { return hub.expired(); }))
                << trader->name << "'s save hub is never let go";
        }
    }

    // Signs `login` up, makes and joins its character, whose save (trainer `trainer`, a party of
    // `species`) the ledger holds as its head and the device as its battery save, and makes its model.
    void join(WorldTrader& trader, const std::string& login, const std::string& name, std::uint64_t seed,
        std::array<std::uint16_t, 2> species, std::array<std::uint8_t, 4> trainer)
    {
        using namespace prylservices;
        const std::string& rom = worldprofile::romSHA1();
        auto profiles = signedIn(login);
        ServiceGameProfile character = create(*profiles, login + "_trainer");
        const auto joined = expect<ServiceProfileReply::Joined>(*profiles,
            ServiceProfileAction::Join { character.id,
                {} }).join;
        auto storage = std::make_shared<KeychainServiceCredentialStorage>("app.tellurim.services",
            "game-profile-" + character.id, std::make_shared<platform::InMemoryKeychain>());
        auto credential = ServiceAccount::create(storage);
        testsupport::runTask(credential->restore());
        testsupport::runTask(credential->apply(joined.provisioning(fake.serverProfile(character.id))));
        trader.name = name;
        trader.id = character.id;
        character.rom = rom;

        const std::vector<pryltrade::PartyMon> party { prylsavecoordinator::fixtures::worldMonster(
                                                           species[0]),
            prylsavecoordinator::fixtures::worldMonster(species[1]) };
        const auto save = quorhosttests::worldCartridgeSave(
            1, prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset, trainer, party);
        const auto identity = prylruntime::GameSaveProfile::savedIdentity(rom, save);
        fake.ledger().enrol(pryltrade::ServiceSaveScope::make(joined.authorityAccount, character.id, rom,
                                fakeservice::hexID(seed), identity.lineage),
            party);
        fake.ledger().checkpoint(
            character.id, identity.imageDigest, worldprofile::saveProfile().validate(save).generation);
        fake.ledger().holdImage(character.id, identity.imageDigest, save);
        trader.batteryStore().commit(
            { prylruntime::BatterySaveImage(rom, save, std::nullopt), 1, 0, std::nullopt });

        trader.settings = std::make_shared<QSettings>(
            QString::fromStdString((trader.folder.path() / "settings.ini").string()), QSettings::IniFormat);
        // The model builds its own world presence and overlay, and its online save hub and meetings.
        PlayerEnvironment environment { trader.folder.path() / "support", trader.settings,
            recordingCompanions(trader.log), {}, {} };
        environment.companions.worldPresence.reset();
        environment.companions.worldOverlay.reset();
        environment.controllerKeys = [&trader] { return trader.gamepad.rawValue; };
        environment.serviceEnvironment = [this, &trader, name, rom] {
            auto clients = withFakeServiceClients(idleServiceClients(), http, clock);
            clients.presenceSession = prylpresence::tlsPresenceSessionFactory(name, { rom });
            return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                 *trader.settings),
                nullptr, trader.network.monitor(), { rom }, std::move(clients) };
        };
        trader.model = std::make_unique<PlayerModel>(std::move(environment),
            JoinedCharacter { character, joined.authorityAccount, 1'900'000'000, trader.supportDirectory() },
            storage);
        trader.menu.setPlayer(trader.model.get());
        trader.network(platform::NetworkPathStatus::satisfied);
    }

    // Signs in, opens the world cartridge from the library with the window active and waits until the game
    // the save hub admitted runs.
    void play(WorldTrader& trader)
    {
        auto& model = *trader.model;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return model.services()->account()->state() == prylservices::ServiceAccount::State::connected;
        }));
        testsupport::runTask(model.importGame(game::imagePath));
        ASSERT_EQ(model.gameList()->count(), 1);
        testsupport::runTask(model.setSceneActive(true));
        testsupport::runTask(model.playLibraryGame(model.gameList()->games().front()));
        ASSERT_TRUE(model.loaded()) << trader.describe();
        ASSERT_TRUE(waitFor([&] { return trader.tile().has_value() && !model.paused(); }))
            << trader.describe();
    }

    static bool waitFor(const std::function<bool()>& condition)
    {
        return testsupport::waitUntil(condition, deadline);
    }

    // Presses and releases an arrow key on the player's keyboard, each held until the game has seen it.
    static bool press(WorldTrader& trader, Qt::Key key, prylcore::GBAKeys pad)
    {
        trader.model->keyboardKey(key, true);
        const bool held = waitFor([&] { return trader.keysSeen() == pad.rawValue; });
        trader.model->keyboardKey(key, false);
        return held && waitFor([&] { return trader.keysSeen() == 0; });
    }

    // Gary steps south twice and turns north to face Ash, who steps south once; once Ash's game stood calm
    // for a while, he presses A until his meeting menu opens for Gary.
    void meet()
    {
        ASSERT_TRUE(press(gary, Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(gary, Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(gary, Qt::Key_Up, prylcore::GBAKeys::up));
        ASSERT_TRUE(press(ash, Qt::Key_Down, prylcore::GBAKeys::down));
        auto& model = *ash.model;
        const auto framesPast = [&](std::uint64_t frames) {
            const auto from = model.frame()->sequence();
            return waitFor([&] { return model.frame()->sequence() > from + frames; });
        };
        ASSERT_TRUE(framesPast(3 * prylworld::PrylInteractionGate::settleObservations));
        for (int attempt = 0; attempt < 10 && !model.prylInteractionOpen(); ++attempt) {
            model.keyboardKey(Qt::Key_X, true);
            const auto pressed = model.frame()->sequence();
            waitFor([&] { return model.prylInteractionOpen() || model.frame()->sequence() > pressed + 60; });
            model.keyboardKey(Qt::Key_X, false);
            if (!model.prylInteractionOpen())
                ASSERT_TRUE(framesPast(3 * prylworld::PrylInteractionGate::settleObservations));
        }
        ASSERT_TRUE(waitFor([&] { return model.prylInteractionReady(); })) << ash.describe();
        ASSERT_EQ(model.prylInteraction()->peerID, gary.id);
    }

    // Chooses the option `id` of the trader's in-game menu once it shows it enabled.
    static void choose(WorldTrader& trader, const QString& id)
    {
        const auto offered = [&] {
            for (const QVariant& option : trader.menu.options())
                if (option.toMap().value("id").toString() == id && option.toMap().value("enabled").toBool())
                    return true;
            return false;
        };
        ASSERT_TRUE(waitFor(offered)) << "no " << id.toStdString() << " to choose; " << trader.describe();
        trader.menu.choose(id);
    }

    WorldTrader ash;
    WorldTrader gary;
};

} // namespace quorhost::testing
