#pragma once

// One player of the world cartridge trading through the app: a character joined on this device, its player
// model in a folder of its own with its own online save hub, and the in-game menu its screen shows. The
// model plays against the service fake at the character's server, wherever that fake runs (a kill test's
// child process plays the folder the parent made).

#include "QuorHost/savehub/OnlineSaveHub.hpp"
#include "QuorHost/screens/PrylMenuSlot.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"
#include "QuorHost/tests/WorldCartridgePlay.hpp"

#include "Platform/SettingsStore.hpp"
#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylSaveCoordinator/tests/WorldCartridgeMonsters.hpp"
#include "PrylServices/tests/FakeServiceClients.hpp"
#include "tests/support/RunTask.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace quorhost::testing {

namespace game = veskcore::worldcartridge;

inline constexpr auto tradeDeadline = std::chrono::seconds(90);

inline bool waitFor(const std::function<bool()>& condition)
{
    return testsupport::waitUntil(condition, tradeDeadline);
}

class WorldTrader {
public:
    // The player `name` whose files live under `root`.
    WorldTrader(std::string name, std::filesystem::path root)
        : name(std::move(name))
        , root(std::move(root))
    {
    }

    // Work a model started may still run after it is gone, holding its save hub and so its game: waits
    // until the hub, and the game it holds, is let go.
    ~WorldTrader() { leave(); }

    const std::string name;
    const std::filesystem::path root;
    // The character's id: its player id in the presence rooms and on the ledger.
    std::string id;
    // The keys held on the player's gamepad.
    prylcore::GBAKeys gamepad;
    std::unique_ptr<PlayerModel> model;
    PrylMenuSlot menu;

    std::filesystem::path supportDirectory() const { return root / "character"; }
    prylruntime::BatterySaveStore batteryStore() const
    {
        return prylruntime::BatterySaveStore(supportDirectory() / "Tellurim" / "Saves");
    }

    // The model of `character`, joined with `authority` under the credential `storage` holds while the
    // account `loginAccount` was signed in (none named when empty), whose service clients reach the fake over
    // `http`.
    void makeModel(prylservices::ServiceGameProfile character, const std::string& authority,
        std::shared_ptr<prylservices::ServiceCredentialStorage> storage,
        std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
        std::shared_ptr<prylnetwork::SpeechScheduler> clock, std::string loginAccount = {})
    {
        const std::string& rom = worldprofile::romSHA1();
        id = character.id;
        character.rom = rom;
        m_settings = std::make_shared<QSettings>(
            QString::fromStdString((root / "settings.ini").string()), QSettings::IniFormat);
        // The model builds its own world presence and overlay, and its online save hub and meetings.
        PlayerEnvironment environment { root / "support", m_settings, recordingCompanions(m_log), {}, {} };
        environment.companions.worldPresence.reset();
        environment.companions.worldOverlay.reset();
        environment.controllerKeys = [this] { return gamepad.rawValue; };
        environment.serviceEnvironment = [this, rom, http, clock] {
            auto clients = prylservices::doubles::withFakeServiceClients(
                quorhost::tests::quietServiceClients(), http, clock);
            clients.presenceSession = prylpresence::tlsPresenceSessionFactory(name, { rom });
            return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                 *m_settings),
                nullptr, m_network.monitor(), { rom }, std::move(clients) };
        };
        model = std::make_unique<PlayerModel>(std::move(environment),
            JoinedCharacter {
                std::move(character), authority, 1'900'000'000, supportDirectory(), std::move(loginAccount) },
            std::move(storage));
        menu.setPlayer(model.get());
        m_network(platform::NetworkPathStatus::satisfied);
    }

    // Signs in, opens the world cartridge from the library with the window active and waits until the game
    // the save hub admitted runs and its save stands synchronized: a save still under way when the player
    // offers a trade or an exchange would hold up the saves made for it.
    void play()
    {
        ASSERT_TRUE(waitFor([&] {
            return model->services()->account()->state() == prylservices::ServiceAccount::State::connected;
        }));
        if (model->gameList()->count() == 0)
            testsupport::runTask(model->importGame(game::imagePath));
        ASSERT_EQ(model->gameList()->count(), 1);
        testsupport::runTask(model->setSceneActive(true));
        testsupport::runTask(model->playLibraryGame(model->gameList()->games().front()));
        ASSERT_TRUE(model->loaded()) << describe();
        ASSERT_TRUE(waitFor([&] { return tile().has_value() && !model->paused(); })) << describe();
        ASSERT_TRUE(waitFor([&] {
            return model->saveStatus() == QStringLiteral("Server save synchronized");
        })) << describe();
    }

    bool press(Qt::Key key, prylcore::GBAKeys pad) { return pressWorldKey(*model, key, pad, tradeDeadline); }

    // Steps south twice and turns north, to stand facing a player who steps south once from the start.
    void walkToBeMet()
    {
        ASSERT_TRUE(press(Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(Qt::Key_Up, prylcore::GBAKeys::up));
    }

    // The first option of the menu whose id starts with `prefix` once one is shown enabled; empty if none.
    QString firstOption(const QString& prefix) const
    {
        QString found;
        waitFor([&] {
            for (const QVariant& option : menu.options()) {
                const auto map = option.toMap();
                if (map.value("id").toString().startsWith(prefix) && map.value("enabled").toBool()) {
                    found = map.value("id").toString();
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // The title of the menu's option `id`; empty while it shows none.
    QString optionTitle(const QString& id) const
    {
        for (const QVariant& option : menu.options())
            if (option.toMap().value("id").toString() == id)
                return option.toMap().value("title").toString();
        return {};
    }

    // Whether the menu takes choices and shows the option `id` enabled.
    bool offers(const QString& id) const
    {
        return menu.takesChoices() && std::ranges::any_of(menu.options(), [&](const QVariant& option) {
            const auto map = option.toMap();
            return map.value("id").toString() == id && map.value("enabled").toBool();
        });
    }

    // Chooses the option `id` of the menu once it takes it.
    void choose(const QString& id)
    {
        ASSERT_TRUE(waitFor([&] { return offers(id); }))
            << "no " << id.toStdString() << " to choose; " << describe();
        menu.choose(id);
    }

    const prylsavecoordinator::SaveTradeCoordinator& hub() const
    {
        return dynamic_cast<const OnlineSaveHub&>(model->saveHub()).coordinator();
    }

    std::optional<std::pair<std::int64_t, std::int64_t>> tile() const { return worldTile(*model); }

    // The species of the party in the stored battery save, slot by slot.
    std::vector<std::int64_t> storedSpecies() const
    {
        auto store = batteryStore();
        return prylsavecoordinator::fixtures::storedWorldSpecies(store);
    }

    // The species of the party the running game plays with, slot by slot.
    std::vector<std::int64_t> playingSpecies() const
    {
        return model->frame() ? prylsavecoordinator::fixtures::playingWorldSpecies(model->frame()->memory())
                              : std::vector<std::int64_t> {};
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

    // Lets the model go and waits until its save hub is gone too.
    void leave()
    {
        if (!model)
            return;
        menu.setPlayer(nullptr);
        std::weak_ptr<const prylsavecoordinator::SaveTradeCoordinator> held;
        if (const auto* online = dynamic_cast<const OnlineSaveHub*>(&model->saveHub()))
            held = online->coordinator().weak_from_this();
        model.reset();
        EXPECT_TRUE(waitFor([&] { return held.expired(); })) << name << "'s save hub is never let go";
    }

private:
    std::shared_ptr<QSettings> m_settings;
    ScriptedPath m_network;
    CallLog m_log = std::make_shared<std::vector<std::string>>();
};

} // namespace quorhost::testing
