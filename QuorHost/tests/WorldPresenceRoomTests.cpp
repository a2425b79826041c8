// Player models in one process, each with its own account, folder and battery save, playing the world
// cartridge through the presence rooms of the service fake with their own world presence and overlay: the
// players walk with the keyboard and see each other drawn where they stand; a player whose running game is
// not provably its character's saved game sends no position; a player who walks up to another and presses
// A meets that player in the menu the player screen draws over the game.

#include "QuorHost/tests/PlayerFixture.hpp"
#include "QuorHost/tests/QuietServiceClients.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylWorld/meeting/PrylInteractionGate.hpp"
#include "QuorHost/screens/PrylPanelView.hpp"
#include "QuorHost/services/AppServiceEnvironment.hpp"
#include "QuorHost/tests/OnDeviceSaveHub.hpp"
#include "QuorHost/tests/TestPictures.hpp"
#include "QuorHost/tests/WorldCartridgePlay.hpp"
#include "QuorHost/tests/WorldCartridgeSave.hpp"
#include "QuorHost/world/WorldOverlayController.hpp"
#include "tests/service/FakePresenceService.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace quorhost::testing {
namespace {

namespace game = veskcore::worldcartridge;
using fakeservice::FakePresenceService;

constexpr auto deadline = std::chrono::seconds(60);

// A battery save of the world cartridge whose trainer id is `trainerId`, four bytes in memory order.
Bytes batterySave(std::array<std::uint8_t, 4> trainerId)
{
    return quorhosttests::worldCartridgeSave(
        1, prylfeatures::GameProfile::fireRed().saveFormat.trainerIdOffset, trainerId);
}

// The running game's own trainer.
const std::array<std::uint8_t, 4> ownTrainer { 0x39, 0x30, 0x31, 0xD4 };

void describePlayers(std::ostream& out, const std::vector<prylworld::RemotePlayer>& players)
{
    if (players.empty())
        out << " none";
    for (const auto& player : players)
        out << " " << player.id() << " at (" << player.presence().x << ", " << player.presence().y << ")";
}

void describeMotions(std::ostream& out, const std::map<std::string, prylworld::PrylMotion>& motions)
{
    if (motions.empty())
        out << " none";
    for (const auto& [id, motion] : motions) {
        out << " " << id << " on (" << motion.tile().x << ", " << motion.tile().y << ") walking";
        for (const auto& tile : motion.path())
            out << " (" << tile.x << ", " << tile.y << ")";
        out << " " << motion.pixels() << " px facing " << motion.facing() << " parity " << motion.tileParity()
            << " gait " << motion.gait() << ", last sampled at "
            << motion.lastSample().value_or(std::numeric_limits<double>::quiet_NaN()) << " s of "
            << quorhost::WorldOverlayState::systemUptime() << " s";
    }
}

// One player: a joined character of the world cartridge signed in to the fake with its own account, in a
// folder of its own whose save store holds `save` as the character's battery save.
class WorldPlayer {
public:
    WorldPlayer(const FakePresenceService& fake, const std::string& playerID, const std::string& name,
        const std::optional<Bytes>& save)
    {
        const auto& rom = worldprofile::romSHA1();
        auto character = joinedCharacter(rom, m_folder.path() / "character");
        character.profile.username = name;
        if (save)
            prylruntime::BatterySaveStore(character.supportDirectory / "Tellurim" / "Saves")
                .migrateLegacy(worldprofile::saveProfile().validate(*save));

        auto storage = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
        const auto pin = QByteArray(
            reinterpret_cast<const char*>(fake.pin().data()), static_cast<qsizetype>(fake.pin().size()))
                             .toHex()
                             .toStdString();
        const auto profile
            = prylservices::ServiceProfile::make("Quor Test", fake.origin().toString().toStdString(),
                playerID, prylservices::ServiceProfile::Trust::pinnedSPKI, { pin }, "af_heart", std::nullopt);
        storage->record
            = prylservices::ServiceAccount::Stored { profile, playerID + "-token-0123456789" }.encoded();

        m_settings = std::make_shared<QSettings>(
            QString::fromStdString((m_folder.path() / "settings.ini").string()), QSettings::IniFormat);
        // The model builds its own world presence and overlay.
        PlayerEnvironment environment { m_folder.path() / "support", m_settings, recordingCompanions(m_log),
            {}, {} };
        environment.companions.worldPresence.reset();
        environment.companions.worldOverlay.reset();
        // The presence fake serves no saves: the game keeps them on the device.
        environment.companions.saveHub = std::make_unique<OnDeviceSaveHub>();
        environment.controllerKeys = [this] { return gamepad.rawValue; };
        environment.serviceEnvironment = [this, name, rom] {
            auto clients = quorhost::tests::quietServiceClients();
            clients.presenceSession = prylpresence::tlsPresenceSessionFactory(name, { rom });
            return prylservices::QuorServices::Environment { std::make_shared<platform::SettingsStore>(
                                                                 *m_settings),
                nullptr, m_network.monitor(), { rom }, std::move(clients) };
        };
        m_model = std::make_unique<PlayerModel>(std::move(environment), std::move(character), storage);
        m_network(platform::NetworkPathStatus::satisfied);
    }

    PlayerModel& model() { return *m_model; }
    // What the model asked of its companions, read-aloud's lines included.
    const std::vector<std::string>& calls() const { return *m_log; }

    // The keys held on the player's gamepad.
    prylcore::GBAKeys gamepad;

    // Signs in, opens the world cartridge from the library with the window active and waits for its
    // first frame.
    void play()
    {
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return m_model->services()->account()->state() == prylservices::ServiceAccount::State::connected;
        }));
        testsupport::runTask(m_model->importGame(game::imagePath));
        ASSERT_EQ(m_model->gameList()->count(), 1);
        testsupport::runTask(m_model->setSceneActive(true));
        testsupport::runTask(m_model->playLibraryGame(m_model->gameList()->games().front()));
        ASSERT_TRUE(m_model->loaded()) << m_model->message().toStdString();
    }

    std::optional<std::pair<std::int64_t, std::int64_t>> tile() const { return worldTile(*m_model); }

    bool overlayCovers(std::int64_t dx, std::int64_t dy) { return worldOverlayCovers(*m_model, dx, dy); }

    // What the player's presence reports, which players its overlay controller holds and has handed to
    // the renderer, where the renderer's walking motion stands them, and where its overlay covers the
    // picture and the picture's backgrounds hide the avatar expected `dx`, `dy` tiles away, for failure
    // messages. The held players are read before the presence, whose reading may take in a newer roster.
    std::string describe(std::int64_t dx, std::int64_t dy)
    {
        std::ostringstream out;
        const auto* controller = dynamic_cast<const WorldOverlayController*>(&m_model->worldOverlay());
        out << "overlay controller holds:";
        if (controller && controller->roster())
            describePlayers(out, controller->roster()->players());
        else
            out << " no roster";
        out << "; walking motion:";
        if (controller)
            describeMotions(out, controller->motions());
        out << "; overlay state draws:";
        describePlayers(out, m_model->worldOverlayState().players());
        out << "; peers:";
        for (const auto& peer : m_model->services()->presence()->snapshot().peers)
            out << " " << peer.id << " at (" << peer.position.x << ", " << peer.position.y << ")"
                << (peer.position.inOverworld ? "" : " nowhere");
        const auto& packet = m_model->displayFrames().presentationPacket();
        out << "; accepts input: " << m_model->acceptsInput();
        if (packet)
            out << "; frame on screen: " << packet->frame().sequence() << " of "
                << (m_model->frame() ? m_model->frame()->sequence() : 0);
        if (!packet || !packet->overlayRGBA()) {
            out << "; no overlay";
            return out.str();
        }
        int left = 240, top = 160, right = -1, bottom = -1;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 240; ++x)
                if (packet->overlayRGBA()->at(static_cast<std::size_t>((y * 240 + x) * 4 + 3)) != 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        out << "; overlay covers (" << left << ", " << top << ") to (" << right << ", " << bottom << ")";
        const auto& occlusion = packet->frame().occlusion();
        if (occlusion)
            out << "; occlusion where the avatar is expected: "
                << int { occlusion->at(static_cast<std::size_t>((104 + 16 * dy) * 240 + 120 + 16 * dx)) };
        else
            out << "; no occlusion";
        // Which tile middles the overlay covers, a row of the picture's tiles to a line, and beside it the
        // background priority of each tile middle in the occlusion map.
        for (int y = 8; y < 160; y += 16) {
            out << "\n";
            for (int x = 8; x < 240; x += 16)
                out << (packet->overlayRGBA()->at(static_cast<std::size_t>((y * 240 + x) * 4 + 3)) != 0
                        ? '#'
                        : '.');
            out << "  ";
            for (int x = 8; occlusion && x < 240; x += 16)
                out << (occlusion->at(static_cast<std::size_t>(y * 240 + x)) & 0x7);
        }
        return out.str();
    }

private:
    testsupport::TemporaryFolder m_folder;
    CallLog m_log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<QSettings> m_settings;
    ScriptedPath m_network;
    std::unique_ptr<PlayerModel> m_model;
};

class WorldPresenceRoomTest : public ::testing::Test {
protected:
    // A fresh fake, with nobody in its rooms, that accepts the players' tokens.
    void openService()
    {
        players.clear();
        fake = std::make_unique<FakePresenceService>();
        for (const auto& [id, name] :
            { std::pair("ash", "Ash"), std::pair("misty", "Misty"), std::pair("gary", "Gary") })
            fake->acceptToken(std::string(id) + "-token-0123456789", { id, name });
    }

    WorldPlayer& join(const std::string& playerID, const std::string& name, const std::optional<Bytes>& save)
    {
        players.push_back(std::make_unique<WorldPlayer>(*fake, playerID, name, save));
        players.back()->play();
        return *players.back();
    }

    // Lets the models run, each ticked by its own display clock as in the app, until `condition` holds.
    static bool waitFor(const std::function<bool()>& condition)
    {
        return testsupport::waitUntil(condition, deadline);
    }

    static bool press(WorldPlayer& player, Qt::Key key, prylcore::GBAKeys pad)
    {
        return pressWorldKey(player.model(), key, pad, deadline);
    }

    // Whether the player sent a place in the world; a game that may not be shown sends "nowhere".
    bool sentPlace(const std::string& playerID) const
    {
        return std::ranges::any_of(fake->framesFrom(playerID), [](const nlohmann::json& frame) {
            return frame.value("t", "") == "p" && frame.value("o", false);
        });
    }

    bool seesInTheWorld(WorldPlayer& player, const std::string& peer)
    {
        const auto peers = player.model().services()->presence()->snapshot().peers;
        return std::ranges::any_of(
            peers, [&](const auto& seen) { return seen.id == peer && seen.position.inOverworld; });
    }

    std::unique_ptr<FakePresenceService> fake;
    std::vector<std::unique_ptr<WorldPlayer>> players;
};

TEST_F(WorldPresenceRoomTest, TwoPlayersSeeEachOtherWhereTheyWalkedAndAnUnprovenGameSendsNothing)
{
    struct Unproven {
        const char* what;
        std::optional<Bytes> save;
    };
    // The cartridge continues whatever save its flash holds, so a save of another trainer becomes the
    // running game's own: only a game without a battery save is left unproven.
    const Unproven unproven[] { { "no battery save", std::nullopt } };
    for (const auto& gary : unproven) {
        SCOPED_TRACE(gary.what);
        openService();
        auto& ash = join("ash", "Ash", batterySave(ownTrainer));
        auto& misty = join("misty", "Misty", batterySave(ownTrainer));
        auto& stranger = join("gary", "Gary", gary.save);
        ASSERT_TRUE(waitFor([&] { return ash.tile() && misty.tile() && stranger.tile(); }));
        ASSERT_EQ(ash.tile(), (std::pair<std::int64_t, std::int64_t> { game::startX, game::startY }));

        // The stranger walks first; Ash turns east and steps; Misty steps south twice and turns west.
        ASSERT_TRUE(press(stranger, Qt::Key_Left, prylcore::GBAKeys::left));
        ASSERT_TRUE(press(stranger, Qt::Key_Left, prylcore::GBAKeys::left));
        ASSERT_TRUE(press(ash, Qt::Key_Right, prylcore::GBAKeys::right));
        ASSERT_TRUE(press(ash, Qt::Key_Right, prylcore::GBAKeys::right));
        ASSERT_TRUE(press(misty, Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(misty, Qt::Key_Down, prylcore::GBAKeys::down));
        ASSERT_TRUE(press(misty, Qt::Key_Left, prylcore::GBAKeys::left));
        ASSERT_EQ(ash.tile(), (std::pair<std::int64_t, std::int64_t> { 5, 4 }));
        ASSERT_EQ(misty.tile(), (std::pair<std::int64_t, std::int64_t> { 4, 6 }));
        ASSERT_EQ(stranger.tile(), (std::pair<std::int64_t, std::int64_t> { 3, 4 }));

        // Misty stands one tile west and two south of Ash, where she arrived, no longer where she started.
        EXPECT_TRUE(waitFor([&] { return ash.overlayCovers(-1, 2) && !ash.overlayCovers(-1, 0); }))
            << "Ash's overlay does not show Misty where she stands; " << ash.describe(-1, 2);
        EXPECT_TRUE(waitFor([&] { return misty.overlayCovers(1, -2) && !misty.overlayCovers(0, -2); }))
            << "Misty's overlay does not show Ash where he stands; " << misty.describe(1, -2);

        EXPECT_TRUE(sentPlace("ash") && sentPlace("misty"));
        EXPECT_FALSE(sentPlace("gary")) << "a game not proven to be the character's saved game was published";
        EXPECT_FALSE(seesInTheWorld(ash, "gary"));
        EXPECT_FALSE(seesInTheWorld(misty, "gary"));
        // Nothing stands where the stranger walked to, one tile west of Misty's start and two north of her.
        EXPECT_FALSE(misty.overlayCovers(-1, -2));
    }
}

// Ash's player screen over his model, in a window of its own.
const QByteArray screenWindow = R"(
import QtQuick
import Quor
Window {
    id: window
    required property PlayerModel player
    width: 420
    height: 820
    visible: true
    PlayerScreen {
        anchors.fill: parent
        player: window.player
    }
}
)";

// Every item drawn under `root`, depth first.
std::vector<QQuickItem*> drawnItems(QQuickItem* root)
{
    std::vector<QQuickItem*> items;
    for (QQuickItem* child : root->childItems()) {
        items.push_back(child);
        const auto below = drawnItems(child);
        items.insert(items.end(), below.begin(), below.end());
    }
    return items;
}

QQuickItem* shownItem(QQuickItem* root, const QString& name)
{
    for (QQuickItem* item : drawnItems(root))
        if (item->objectName() == name && item->isVisible() && item->width() > 0)
            return item;
    return nullptr;
}

TEST_F(WorldPresenceRoomTest, WalkingUpToAnotherPlayerAndPressingAOpensTheMeetingMenuForThatPlayerOnce)
{
    openService();
    auto& ash = join("ash", "Ash", batterySave(ownTrainer));
    auto& misty = join("misty", "Misty", batterySave(ownTrainer));
    ASSERT_TRUE(waitFor([&] { return ash.tile() && misty.tile(); }));
    // Every meeting Ash's menu opened for, in order.
    std::vector<QUuid> opened;
    QObject::connect(&ash.model(), &PlayerModel::prylInteractionChanged, [&] {
        const auto& met = ash.model().prylInteraction();
        if (met && (opened.empty() || opened.back() != met->id))
            opened.push_back(met->id);
    });

    // Misty steps south twice and turns north, so she stands facing Ash; Ash steps south once and then faces
    // her on the next tile.
    ASSERT_TRUE(press(misty, Qt::Key_Down, prylcore::GBAKeys::down));
    ASSERT_TRUE(press(misty, Qt::Key_Down, prylcore::GBAKeys::down));
    ASSERT_TRUE(press(misty, Qt::Key_Up, prylcore::GBAKeys::up));
    ASSERT_TRUE(press(ash, Qt::Key_Down, prylcore::GBAKeys::down));
    ASSERT_EQ(ash.tile(), (std::pair<std::int64_t, std::int64_t> { game::startX, game::startY + 1 }));
    ASSERT_EQ(misty.tile(), (std::pair<std::int64_t, std::int64_t> { game::startX, game::startY + 2 }));
    ASSERT_TRUE(waitFor([&] { return ash.overlayCovers(0, 1); }))
        << "Ash's overlay does not show Misty in front of him; " << ash.describe(0, 1);
    EXPECT_FALSE(ash.model().prylInteractionOpen()) << "the menu opened before A was pressed";
    // A meeting needs the overworld calm for a while before A: Ash finishes his step and stands.
    ASSERT_TRUE(pressAToMeet(ash.model(), deadline))
        << "Ash's meeting menu did not open; save policy "
        << static_cast<int>(ash.model().services()->savePolicy()) << "; " << ash.describe(0, 1);
    const auto& met = ash.model().prylInteraction();
    ASSERT_TRUE(met);
    EXPECT_EQ(met->peerID, "misty");
    EXPECT_EQ(ash.model().prylInteractionName(), QStringLiteral("Misty"));
    EXPECT_EQ(met->romID, worldprofile::romSHA1());
    EXPECT_TRUE(ash.model().paused()) << "the game runs on under the menu";
    EXPECT_FALSE(misty.model().prylInteractionOpen()) << "the player who was met has a menu open too";
    EXPECT_TRUE(std::ranges::count(
        ash.calls(), "readAloud.announceInteraction:Misty. Trade, Give or Exchange, Battle, Card, or Exit."))
        << "the ready menu did not introduce the met player and the actions";
    // The world cartridge trades, but these players play without the hub's trade side: the menu stays on
    // its actions and refuses nothing.
    ash.model().choosePrylOption(QStringLiteral("TRADE"));
    EXPECT_FALSE(ash.model().prylInteractionNotice());
    EXPECT_EQ(ash.model().prylInteractionPage(), PrylInteractionPage::actions);
    // Without a lobby no challenge can start; the card shows Misty's balance as far as it is known.
    ash.model().choosePrylOption(QStringLiteral("BATTLE"));
    EXPECT_EQ(ash.model().prylInteractionNotice(), QStringLiteral("Battle connection is not available yet."));
    ash.model().choosePrylOption(QStringLiteral("CARD"));
    ASSERT_TRUE(ash.model().prylInteractionNotice());
    EXPECT_TRUE(ash.model().prylInteractionNotice()->startsWith(QStringLiteral("Misty · ")))
        << ash.model().prylInteractionNotice()->toStdString();
    EXPECT_EQ(ash.model().prylInteractionInfo().last(), *ash.model().prylInteractionNotice());

    // The player screen draws the menu in the window panel over Ash's game.
    QQmlEngine engine;
    QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
        for (const QQmlError& warning : warnings)
            ADD_FAILURE() << warning.toString().toStdString();
    });
    QQmlComponent component(&engine);
    component.setData(screenWindow, QUrl("qrc:/Quor/qml/MeetingScreenTest.qml"));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({ { "player", QVariant::fromValue(&ash.model()) } })));
    ASSERT_TRUE(window);
    QQuickItem* root = window->contentItem();
    ASSERT_TRUE(
        waitFor([&] { return shownItem(root, "pryl-window") && shownItem(root, "pryl-choice-EXIT"); }));
    QQuickItem* panel = shownItem(root, "pryl-menu");
    ASSERT_TRUE(panel);
    const auto* view = panel->findChild<PrylPanelView*>();
    ASSERT_TRUE(view);
    std::vector<QString> rows;
    for (const auto& option : view->options())
        rows.push_back(option.id);
    EXPECT_EQ(rows, (std::vector<QString> { "TRADE", "GIVE / EXCHANGE", "BATTLE", "CARD", "EXIT" }));

    const QImage picture = window->grabWindow();
    keepPicture(picture, "QuorHostWorldTests-meeting-menu.png");
    const QQuickItem* frame = shownItem(root, "pryl-window");
    const QRect box = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())).toRect();
    const qreal scale = picture.devicePixelRatio();
    const auto at = [&](int x, int y) { return picture.pixel(QPointF(x * scale, y * scale).toPoint()); };
    // The outermost border (one pixel unit wide), the title bar under the met player's name, the white body.
    EXPECT_EQ(at(box.x() + int(view->pixelUnit()) / 2, box.center().y()), qRgb(41, 49, 49));
    EXPECT_EQ(at(box.x() + 14, box.y() + 12), qRgb(115, 106, 131));
    // Around the window the game shows through, dimmed.
    // The handheld's screen, where the map is drawn; the canvas around it may be the extended view's black.
    const QQuickItem* core = shownItem(root, "game-overlays");
    ASSERT_TRUE(core);
    const QRect game = core->mapRectToScene(QRectF(0, 0, core->width(), core->height())).toRect();
    // A spot of the map above the window.
    const QPoint spot(game.center().x(), (game.y() + box.y()) / 2);
    ASSERT_GT(box.y(), game.y());
    const QRgb dimmedSpot = at(spot.x(), spot.y());
    int names = 0;
    for (const QQuickItem* item : drawnItems(panel)) {
        if (!item->inherits("QQuickText"))
            continue;
        EXPECT_EQ(item->property("textFormat").toInt(), Qt::PlainText)
            << item->property("text").toString().toStdString();
        names += item->property("text").toString() == QStringLiteral("Misty") ? 1 : 0;
    }
    EXPECT_GE(names, 1) << "the window's title is not the met player's name";

    // The gamepad walks the answers as they are drawn, in one column as in every window, down to EXIT and
    // chooses it with A, which is still held when the game plays on.
    ASSERT_EQ(view->layout().columns, 1);
    struct Step {
        prylcore::GBAKeys keys;
        int row;
    };
    // Each step a new key, so each is a new press: Down and Right both step to the next answer.
    for (const Step& step : { Step { prylcore::GBAKeys::down, 1 }, Step { prylcore::GBAKeys::right, 2 },
             Step { prylcore::GBAKeys::down, 3 }, Step { prylcore::GBAKeys::right, 4 } }) {
        ash.gamepad = step.keys;
        ASSERT_TRUE(waitFor([&] { return view->highlightedIndex() == step.row; })) << "row " << step.row;
    }
    EXPECT_TRUE(std::ranges::count(ash.calls(), "readAloud.announceInteraction:EXIT"))
        << "the highlighted option was not read out";
    ash.gamepad = prylcore::GBAKeys::a;
    ASSERT_TRUE(waitFor([&] { return !ash.model().prylInteractionOpen() && !ash.model().paused(); }));
    EXPECT_FALSE(shownItem(root, "pryl-menu"));
    // The still picture shows again undimmed where it was dimmed under the menu.
    QRgb shown = 0;
    EXPECT_TRUE(waitFor([&] {
        const QImage undimmed = window->grabWindow();
        shown = undimmed.pixel(QPointF(spot.x() * scale, spot.y() * scale).toPoint());
        return std::abs(qRed(shown) * 0.55 - qRed(dimmedSpot)) <= 3
            && std::abs(qGreen(shown) * 0.55 - qGreen(dimmedSpot)) <= 3
            && std::abs(qBlue(shown) * 0.55 - qBlue(dimmedSpot)) <= 3 && qGray(shown) > 20;
    })) << "the game around the menu was not dimmed: "
        << QColor(dimmedSpot).name().toStdString() << " under the menu, "
        << QColor(shown).name().toStdString() << " without it, at (" << spot.x() << ", " << spot.y()
        << ") above the window at " << box.y();
    const auto resumedAt = ash.model().frame()->sequence();
    ASSERT_TRUE(waitFor([&] { return ash.model().frame()->sequence() > resumedAt + 60; }));
    EXPECT_FALSE(ash.model().prylInteractionOpen()) << "the A that closed the menu reached the game";
    EXPECT_EQ(opened.size(), 1u);
    ash.gamepad = {};
}

} // namespace
} // namespace quorhost::testing
