/*
 * Drives the voice settings QML view over a PlayerModel and checks both directions: edits reach
 * the stored preferences, and preferences and connection state reach the controls. Tests build a
 * player, then a view over it, and find controls by object name. The view holds a plain pointer to
 * the player, so the player must outlive it.
 */
#include "PrylServices/QuorServices.hpp"
#include "QuorHost/tests/PlayerFixture.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

namespace quorhost::testing {
namespace {

using prylservices::QuorVoicePreferences;
using testsupport::waitUntil;

// The "Reading & Voice" screen over a player whose hub holds a connected account; its preferences live in
// the fixture's settings file, so a second player is the app after a restart.
class VoiceSettingsViewTest : public PlayerFixture {
protected:
    std::unique_ptr<PlayerModel> connectedPlayer()
    {
        // The credential is in storage before the player exists, and the network is reported only
        // to a player already made; tests then start from an established connection.
        storeServiceCredential();
        auto player = makePlayer();
        network(platform::NetworkPathStatus::satisfied);
        EXPECT_TRUE(waitUntil([&] { return player->services()->isConnected(); }));
        return player;
    }

    // Every warning of the engine fails the test.
    std::unique_ptr<QQuickItem> makeView(PlayerModel& player)
    {
        // Connected before the component loads, so warnings raised while the view is being created
        // count too.
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        QQmlComponent component(&engine, QUrl("qrc:/Quor/qml/VoiceSettingsView.qml"));
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({ { "player", QVariant::fromValue(&player) } }));
        // ASSERT macros cannot be used in a function that returns a value, so this only records
        // the failure and each test asserts the view itself.
        EXPECT_TRUE(view) << component.errorString().toStdString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(view.release()));
    }

    static QQuickItem* control(const QQuickItem& item, const QString& name)
    {
        // Depth first through the visual children, so the first match in that order wins; null
        // when no item below has the name.
        for (QQuickItem* child : item.childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = control(*child, name))
                return found;
        }
        return nullptr;
    }

    // A user's edit: the control's own action, then the signal its handler answers.
    static void act(QQuickItem& view, const char* name, const char* action, const char* signal,
        std::optional<QString> text = std::nullopt)
    {
        QQuickItem* item = control(view, name);
        ASSERT_TRUE(item) << name;
        // With a text the action is ignored and may be null. Changes made from code do not emit
        // moved, textEdited or toggled, which Qt keeps for user input, so the signal is emitted by
        // hand afterwards.
        if (text)
            item->setProperty("text", *text);
        else
            QMetaObject::invokeMethod(item, action);
        QMetaObject::invokeMethod(item, signal);
    }

    static double number(const QQuickItem& view, const char* name)
    {
        return control(view, name)->property("value").toDouble();
    }
    static QString text(const QQuickItem& view, const char* name)
    {
        return control(view, name)->property("text").toString();
    }

    // As a fixture member it outlives the views, which are locals of the test bodies.
    QQmlEngine engine;
};

bool near(double value, double expected)
{
    // Absorbs float rounding: 0.53f widened to double differs from 0.53 by less than 1e-7.
    return std::abs(value - expected) < 1e-6;
}

TEST_F(VoiceSettingsViewTest, EveryControlStoresItsPreferenceAndTheyOutliveARestart)
{
    auto player = connectedPlayer();
    auto view = makeView(*player);
    ASSERT_TRUE(view);
    ASSERT_TRUE(control(*view, "voice-server-section")->isVisible()) << "connected";
    EXPECT_EQ(control(*view, "voice-name")->property("placeholderText").toString(), "af_heart");

    act(*view, "voice-reading-speed", "increase", "moved");
    act(*view, "voice-game-volume", "decrease", "moved");
    act(*view, "voice-ducked-volume", "increase", "moved");
    act(*view, "voice-boost", "increase", "moved");
    act(*view, "voice-name", nullptr, "textEdited", QStringLiteral("bf_emma \n"));
    act(*view, "voice-model", nullptr, "textEdited", QString());
    act(*view, "voice-offline-mode", "toggle", "toggled");

    // A copy, since it is compared again after this player is gone.
    const QuorVoicePreferences stored = player->services()->preferences();
    EXPECT_TRUE(near(stored.rate, 0.53f));
    EXPECT_TRUE(near(stored.gameVolume, 0.95f));
    EXPECT_TRUE(near(stored.duckedVolume, 0.35f));
    EXPECT_TRUE(near(stored.voiceBoost, 2.25));
    EXPECT_EQ(stored.voiceName, "bf_emma");
    EXPECT_EQ(stored.model, "kokoro");
    EXPECT_TRUE(stored.offlineMode);
    EXPECT_EQ(text(*view, "voice-name"), "bf_emma") << "the trimmed name shows at once";
    // This edit trims to the name already stored, so the preference does not change; a field
    // refreshed only on a change would keep the trailing space.
    act(*view, "voice-name", nullptr, "textEdited", QStringLiteral("bf_emma "));
    EXPECT_EQ(text(*view, "voice-name"), "bf_emma") << "also when the stored name stays as it was";
    EXPECT_EQ(text(*view, "voice-model"), "kokoro") << "a cleared model shows the default at once";
    EXPECT_EQ(text(*view, "voice-status"), "Offline mode · on-device voice");

    // The view goes before the player it points to, and the first player is gone before the second
    // one reads the same settings.
    view.reset();
    player.reset();
    auto restarted = makePlayer();
    auto again = makeView(*restarted);
    ASSERT_TRUE(again);
    EXPECT_EQ(restarted->services()->preferences(), stored);
    EXPECT_TRUE(control(*again, "voice-offline-mode")->property("checked").toBool());
    EXPECT_TRUE(near(number(*again, "voice-reading-speed"), 0.53f));
    EXPECT_TRUE(near(number(*again, "voice-game-volume"), 0.95f));
    EXPECT_TRUE(near(number(*again, "voice-ducked-volume"), 0.35f));
    EXPECT_TRUE(near(number(*again, "voice-boost"), 2.25));
}

TEST_F(VoiceSettingsViewTest, ServerVoiceAndConnectionShowOnlyWithAConnection)
{
    // No credential is stored and no network reported, unlike in connectedPlayer.
    auto player = makePlayer();
    auto view = makeView(*player);
    ASSERT_TRUE(view);
    EXPECT_FALSE(control(*view, "voice-server-section")->isVisible());
    EXPECT_FALSE(control(*view, "voice-connection-section")->isVisible());
    EXPECT_FALSE(control(*view, "voice-error")->isVisible());
}

TEST_F(VoiceSettingsViewTest, AFailedDisconnectShowsItsError)
{
    auto player = connectedPlayer();
    auto view = makeView(*player);
    ASSERT_TRUE(view);
    ASSERT_TRUE(control(*view, "voice-connection-section")->isVisible());
    // The log's length serves as the number of the next storage turn: with 3 entries logged, turn
    // 3 fails. It must be read after connecting, so that the failure falls on the disconnect.
    serviceStorage->failingTurns = { serviceStorage->log.size() };
    act(*view, "voice-disconnect", "click", "clicked");
    ASSERT_TRUE(waitUntil([&] { return control(*view, "voice-error")->isVisible(); }));
    EXPECT_EQ(text(*view, "voice-error"),
        "Disconnected for this session. The saved connection could not be removed; retry before closing the "
        "app.");

    // The session ends although the removal failed; only the stored record is left.
    EXPECT_FALSE(control(*view, "voice-connection-section")->isVisible()) << "disconnected for this session";
    EXPECT_TRUE(serviceStorage->record) << "the saved connection stays";
}

} // namespace
} // namespace quorhost::testing
