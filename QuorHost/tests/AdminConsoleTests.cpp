// The operator console against the service fake: the console of the lobby's running character, signed in as
// an operator, and a second player signed in through a lobby of their own.

#include "LobbyFixture.hpp"

#include "QuorHost/admin/QuorAdminController.hpp"

#include "PrylPresenceNetwork/PresenceSessionFactory.hpp"
#include "PrylServices/ServiceAccount.hpp"
#include "PrylServices/ServicePresenceController.hpp"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSettings>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <tuple>

namespace quorhost::testing {
namespace {

using prylservices::ServiceAdminAction;
using prylservices::ServiceGameRegion;

// Each test starts with Olga's game running as games[0] and her account holding operator rights.
// joinRival() adds a second lobby and game against the same fake, which lets a test compare an
// operator with a plain player or watch an operator's action arrive elsewhere.
class AdminConsoleTest : public LobbyTest {
protected:
    void SetUp() override
    {
        // The lobby builds its consoles through this factory, so it has to be in place before a
        // test asks for administration(). The real controller is used, with the HTTP, clock and
        // settings of the test environment.
        environment.controllers.admin = [this](prylservices::ServiceProfile server,
                                            prylservices::ServiceLoginSession login, std::string actor,
                                            std::weak_ptr<LobbyGame> player, ControllerCurrency current) {
            return std::static_pointer_cast<LobbyAdminConsole>(std::make_shared<QuorAdminController>(
                std::move(server), std::move(login), std::move(actor), std::move(player), std::move(current),
                QuorAdminController::Environment { defaults, environment.http, environment.clock }));
        };
        startOnline();
        signUp("olga");
        acceptPolicies();
        importSoulSilver();
        olga = createOnService("Olga");
        run(lobby().joinSelected());
        ASSERT_EQ(games.size(), 1u);
        // Granted last, since the account is known only after signing up, but before
        // activeConsole() loads the access that isAdmin() is then judged by.
        fake.admin().grantOperator(lobby().login()->account);
    }

    // The console of the lobby's running game, switched on and with its access loaded.
    static std::shared_ptr<QuorAdminController> activeConsole(
        QuorProfileLobbyModel& lobby, const std::shared_ptr<RecordingGame>& game)
    {
        auto console = std::dynamic_pointer_cast<QuorAdminController>(lobby.administration(game));
        EXPECT_TRUE(console);
        // The ASSERT macros return without a value and cannot be used in a helper that returns
        // one. The failure is recorded with EXPECT, and the null result lets the caller stop with
        // its own ASSERT.
        if (!console)
            return nullptr;
        console->setActive(true);
        // Having access loaded says nothing about rights: a plain player's console also gets an
        // answer here, one whose `eligible` is false. Callers that need an operator check
        // isAdmin() as well.
        testsupport::runTask(console->loadAccess());
        EXPECT_TRUE(console->access());
        return console;
    }

    // A second player, "rival", signed in and playing "Gold" through a lobby of their own.
    std::shared_ptr<RecordingGame> joinRival()
    {
        // Only the credential storage is replaced in the copy, so the rival's login is kept apart
        // from Olga's while both lobbies talk to the same fake and add to the same list of games.
        auto otherEnvironment = environment;
        otherEnvironment.credentialStorage = [this](std::string, std::string account) {
            // The first request for an account creates an empty entry, filled just below; later
            // requests get that same storage back, so what was saved under an account is found
            // again.
            auto& item = otherItems[account];
            if (!item)
                item = std::make_shared<prylservices::doubles::ScriptedCredentialStorage>();
            // The device's own credential is shared with the first lobby.
            if (account == QuorProfileLobbyModel::legacyKeychainAccount && !item->record)
                item->record = keychain(account)->record;
            return std::static_pointer_cast<prylservices::ServiceCredentialStorage>(item);
        };
        other = std::make_unique<QuorProfileLobbyModel>(otherEnvironment);
        run(other->start(true));
        monitor->report(platform::NetworkPathStatus::satisfied);
        // The lobby goes online asynchronously after the path report, so signing in waits until it
        // is both online and idle.
        EXPECT_TRUE(testsupport::waitUntil([&] { return other->online() && !other->busy(); }));
        run(other->authenticate("rival", "another long password", true, false, ""));
        const auto review = other->policyReview();
        EXPECT_TRUE(review) << other->message();
        if (!review)
            return nullptr;
        run(other->acceptPolicies(true, true, prylservices::ServiceBetaEligibility::adult, *review));
        run(other->create("Gold", ServiceGameRegion::kanto, false));
        EXPECT_TRUE(other->selected()) << other->message();
        run(other->joinSelected());
        EXPECT_EQ(games.size(), 2u);
        // The rival joined last, so the newest game is theirs and games[0] stays Olga's.
        return games.back();
    }

    // The operator requests the service received, by action.
    std::vector<nlohmann::json> adminRequests(const std::string& action) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& request : fake.requests()) {
            // Parsing without exceptions yields a discarded value for a body that is not JSON. The
            // is_object() test must therefore come before value(), which throws on anything but an
            // object.
            const auto body = nlohmann::json::parse(request.body, nullptr, false);
            if (request.path.ends_with("/v3/admin") && body.is_object() && body.value("action", "") == action)
                found.push_back(body);
        }
        return found;
    }

    // The console screen over `console`; every warning of the engine fails the test.
    std::unique_ptr<QQuickItem> makeView(QuorAdminController& console)
    {
        QObject::connect(&engine, &QQmlEngine::warnings, [](const QList<QQmlError>& warnings) {
            for (const QQmlError& warning : warnings)
                ADD_FAILURE() << warning.toString().toStdString();
        });
        QQmlComponent component(&engine, QUrl("qrc:/Quor/admin/qml/QuorAdminView.qml"));
        // The model is passed as an initial property, so it is set before the component completes
        // and its bindings do not first run against an absent console.
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({ { "model", QVariant::fromValue(&console) } }));
        EXPECT_TRUE(view) << component.errorString().toStdString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(view.release()));
    }

    // Searches depth first through the visual children and returns the first match, or null when
    // there is none. The item passed in is not itself compared. Hidden controls are found too, so
    // visibility has to be checked separately.
    static QQuickItem* control(const QQuickItem& item, const QString& name)
    {
        for (QQuickItem* child : item.childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = control(*child, name))
                return found;
        }
        return nullptr;
    }

    QQmlEngine engine;
    QSettings settings { QString::fromStdString((folder() / "defaults.ini").string()), QSettings::IniFormat };
    // Built from `settings`, which must therefore be declared before it.
    std::shared_ptr<platform::SettingsStore> defaults = std::make_shared<platform::SettingsStore>(settings);
    prylservices::ServiceGameProfile olga;
    // Kept in the fixture, keyed by account, because the rival's storage callback looks entries up
    // here each time it is called.
    std::map<std::string, std::shared_ptr<prylservices::doubles::ScriptedCredentialStorage>> otherItems;
    std::unique_ptr<QuorProfileLobbyModel> other;
};

TEST_F(AdminConsoleTest, TheRosterPagesOnFromItsCursorWithoutRepeatingRows)
{
    // With Olga's own character the service holds 106 rows: a full page of 100, then a last page
    // of 6.
    for (int number = 0; number < 105; ++number)
        fake.addCharacter("world-account", "Trainer" + std::to_string(number));
    auto console = activeConsole(lobby(), games[0]);
    ASSERT_TRUE(console && console->isAdmin());

    run(console->loadPlayers(false));
    ASSERT_EQ(console->players().size(), 100u) << console->message();
    ASSERT_TRUE(console->nextPlayer());
    // The cursor for the next page is the profile of the last row already listed.
    EXPECT_EQ(*console->nextPlayer(), console->players().back().profile);

    run(console->loadPlayers(true));
    EXPECT_EQ(console->players().size(), 106u);
    EXPECT_FALSE(console->nextPlayer()) << "the last page ends the paging";
    std::set<std::string> profiles;
    for (const auto& row : console->players())
        profiles.insert(row.profile);
    // As many distinct profiles as rows means that the second page overlapped the first nowhere;
    // the row count alone would not show a repeat.
    EXPECT_EQ(profiles.size(), 106u);
    EXPECT_TRUE(profiles.contains(olga.id));

    // Without a cursor "more" asks for the first page again and adds nothing already listed.
    run(console->loadPlayers(true));
    EXPECT_EQ(console->players().size(), 106u);
    run(console->loadPlayers(false));
    EXPECT_EQ(console->players().size(), 100u) << "a fresh first page replaces the list";
    EXPECT_EQ(console->message(), "");
}

// The service carries out the mute but its reply is dropped, which leaves the console unable to
// tell success from failure. It has to keep the operation pending, hold back other moderation, and
// repeat the identical request on retry. The audit then shows whether the service counted the two
// requests as one.
TEST_F(AdminConsoleTest, AModerationWhoseReplyWasLostIsSentAgainAndAppliedOnce)
{
    const auto target = fake.addCharacter("world-account", "Spammer");
    auto console = activeConsole(lobby(), games[0]);
    ASSERT_TRUE(console && console->isAdmin());
    run(console->loadPlayers(false));
    const auto row = std::ranges::find_if(
        console->players(), [&](const auto& player) { return player.profile == target; });
    // The iterator is dereferenced in the calls below, so a missing row has to end the test here.
    ASSERT_NE(row, console->players().end());

    fake.dropNextReply("mute");
    run(console->moderate(ServiceAdminAction::Moderation::mute, *row, ServiceAdminAction::Scope::profile,
        "  links in chat \n"));
    EXPECT_EQ(console->message(),
        "The result could not be confirmed. Retry uses the same operation and cannot apply it twice.");
    ASSERT_TRUE(console->pending());
    EXPECT_FALSE(console->busy());

    // A new moderation waits for the unconfirmed one.
    run(console->moderate(
        ServiceAdminAction::Moderation::ban, *row, ServiceAdminAction::Scope::profile, "x"));
    // The ban was held back in the console itself: no request for it reached the service.
    EXPECT_TRUE(adminRequests("ban").empty());

    run(console->retryPending());
    EXPECT_EQ(console->message(), "Mute applied. Audit #1.");
    EXPECT_FALSE(console->pending());
    const auto sent = adminRequests("mute");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], sent[1]) << "the retry is the same request under the same operation";
    // The reason was typed as "  links in chat \n"; the blanks around it are trimmed before
    // sending.
    EXPECT_EQ(sent[0].at("reason"), "links in chat");
    // Looked up afresh, because `row` points into the list as it was before the retry reloaded the
    // roster.
    const auto muted = std::ranges::find_if(
        console->players(), [&](const auto& player) { return player.profile == target; });
    ASSERT_NE(muted, console->players().end());
    EXPECT_TRUE(muted->muted) << "the roster was reloaded";

    run(console->loadAudit());
    ASSERT_EQ(console->events().size(), 1u) << "the service applied it once";
    EXPECT_EQ(console->events()[0].action, "mute");
    EXPECT_EQ(console->events()[0].targetID, target);
}

// Follows an announcement from the operator's console through the service to the rival's chat. The
// rival's presence is built by hand from the credential their game was given, and must be
// connected before the operator speaks.
TEST_F(AdminConsoleTest, AnAnnouncementAndItsCountdownReachAnotherSignedInPlayer)
{
    const auto rivalGame = joinRival();
    ASSERT_TRUE(rivalGame && rivalGame->storage);
    const std::string rom = rivalGame->binding->profile.rom;
    // Restoring from the game's own storage signs the presence in as the rival without another
    // password login.
    auto credential = prylservices::ServiceAccount::create(rivalGame->storage);
    run(credential->restore());
    auto presence = prylservices::ServicePresenceController::create(
        credential, { rom }, prylpresence::tlsPresenceSessionFactory("Player", { rom }));
    presence->setActive(true);
    presence->setGame(rom, 1);
    // The capabilities arrive once the chat is connected. Announcing earlier could pass the rival
    // by and leave the wait for a chat entry below to run out.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presence->chatSnapshot().capabilities.has_value(); }));

    auto console = activeConsole(lobby(), games[0]);
    ASSERT_TRUE(console && console->isAdmin());
    // Taken before the request, so it is a lower bound for the moment from which the service
    // counts the countdown.
    const auto sentAt = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch())
                            .count();
    run(console->announce("  Servers restart soon \n", 15, false));
    EXPECT_EQ(console->message(), "Announced; maintenance in 15 min. Audit #1.");
    ASSERT_EQ(adminRequests("announce").size(), 1u);
    // The console takes minutes and the service seconds: 15 × 60 = 900.
    EXPECT_EQ(adminRequests("announce")[0].at("shutdown_in"), 900);

    ASSERT_TRUE(testsupport::waitUntil([&] { return !presence->chatSnapshot().entries.empty(); }));
    const auto line = presence->chatSnapshot().entries.back().message;
    EXPECT_TRUE(line.isSystem());
    EXPECT_EQ(line.text, "Servers restart soon");
    EXPECT_EQ(line.player, "quor");
    ASSERT_TRUE(line.shutdownAt);
    EXPECT_GE(*line.shutdownAt, sentAt + 900);
    // The service stamps the time itself, a little after `sentAt`; the extra 60 seconds leave room
    // for a slow run.
    EXPECT_LE(*line.shutdownAt, sentAt + 960);

    // With the cancel flag set, the text and the 30 minutes are disregarded: a separate action is
    // sent that carries no text. It is audited as an entry of its own, hence #2 after the
    // announcement's #1.
    run(console->announce("ignored", 30, true));
    EXPECT_EQ(console->message(), "Maintenance countdown cancelled. Audit #2.");
    const auto cancelled = adminRequests("announce_cancel");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_FALSE(cancelled[0].contains("text"));
    presence->shutdown();
}

// Drives each operation from a console whose account has no operator rights and checks that
// nothing is sent. The console has to stop these calls itself, before the service would have to
// refuse them.
TEST_F(AdminConsoleTest, AnAccountWithoutOperatorRightsNeverGetsTheConsole)
{
    const auto rivalGame = joinRival();
    ASSERT_TRUE(rivalGame);
    auto console = activeConsole(*other, rivalGame);
    ASSERT_TRUE(console);
    EXPECT_FALSE(console->isAdmin());
    EXPECT_FALSE(console->access()->eligible);

    // Made by hand, since this console's roster stays empty. It names Olga's real profile and
    // account, so the absence of a request cannot be put down to an unknown target.
    auto row = prylservices::ServiceAdminPlayer {};
    row.profile = olga.id;
    row.account = lobby().login()->account;
    row.name = "Olga";
    run(console->loadPlayers(false));
    run(console->loadAudit());
    run(console->moderate(
        ServiceAdminAction::Moderation::ban, row, ServiceAdminAction::Scope::account, "no"));
    run(console->announce("Hello", std::nullopt, false));
    run(console->giveNaturalShiny(row));
    // One action name for each of the five calls above; the gift of a shiny would go out as
    // "encounter_create".
    for (const char* action : { "roster", "audit", "ban", "announce", "encounter_create" })
        EXPECT_TRUE(adminRequests(action).empty()) << action;
    EXPECT_TRUE(console->players().empty());
    EXPECT_FALSE(console->pending());
    EXPECT_FALSE(console->supportsNative(QuorAdminController::Purpose::nextWildEncounter));
    EXPECT_EQ(console->message(), "Private authorization is unavailable. Close and reopen Admin Controls.");
    EXPECT_FALSE(console->supportsCapability("roster"));
}

TEST_F(AdminConsoleTest, TheScreenShowsAnOperatorTheRosterAndAPlayerNothing)
{
    auto console = activeConsole(lobby(), games[0]);
    ASSERT_TRUE(console && console->isAdmin());
    auto view = makeView(*console);
    ASSERT_TRUE(view);
    // Shown: the screen loads the roster itself.
    QQuickItem* row = nullptr;
    // The roster arrives asynchronously and the rows are created from it, so the search is
    // repeated until Olga's row exists; the condition also stores the row for use below.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return (row = control(*view, "admin-player-" + QString::fromStdString(olga.id))); }));
    EXPECT_TRUE(control(*view, "admin-list")->isVisible());

    // Emits the button's signal by name, which selects the row without a window or mouse events.
    QMetaObject::invokeMethod(row, "clicked");
    QQuickItem* ban = control(*view, "admin-moderate-ban");
    ASSERT_TRUE(ban);
    EXPECT_FALSE(ban->isEnabled()) << "no reason yet";
    // A reason must hold more than blanks and be at most 280 characters long. The limit applies
    // before trimming: 278 letters and 3 spaces make 281 and are refused. It counts characters
    // rather than UTF-8 bytes, as 280 "é" are accepted although they take 560 bytes.
    const std::vector<std::pair<QString, bool>> reasons { { " \n ", false }, { QString(280, 'a'), true },
        { QString(278, 'a') + "   ", false }, { QString("é").repeated(280), true } };
    for (const auto& [reason, enabled] : reasons) {
        view->setProperty("reason", reason);
        EXPECT_EQ(ban->isEnabled(), enabled) << reason.size();
    }

    const auto rivalGame = joinRival();
    auto player = activeConsole(*other, rivalGame);
    ASSERT_TRUE(player);
    auto playerView = makeView(*player);
    ASSERT_TRUE(playerView);
    // The list item exists for a plain player as well but stays hidden, so the test asks for its
    // visibility and not its absence.
    EXPECT_FALSE(control(*playerView, "admin-list")->isVisible());
    ASSERT_TRUE(control(*playerView, "admin.actionStatus"));
    EXPECT_FALSE(control(*playerView, "admin.actionStatus")->isVisible());
    EXPECT_EQ(playerView->property("title").toString(), "Admin Controls");
}

TEST_F(AdminConsoleTest, ThePickersShowTheirChosenValuesAndDoneClosesTheScreen)
{
    auto console = activeConsole(lobby(), games[0]);
    ASSERT_TRUE(console && console->isAdmin());
    auto view = makeView(*console);
    ASSERT_TRUE(view);

    // Each entry names a picker, the screen property behind it, the value to set and the text the
    // picker must then show. Both pickers for scope and code format are moved away from a value
    // and checked at each, so a text that never changes would fail.
    const std::vector<std::tuple<QString, const char*, QVariant, QString>> choices {
        { "admin-maintenance", "shutdownMinutes", 0, "No shutdown" },
        { "admin-maintenance", "shutdownMinutes", 60, "Shut down in 60 min" },
        { "admin-scope", "scope", "account", QString::fromUtf8("Account — all characters") },
        { "admin-scope", "scope", "profile", "Only this character" },
        { "admin-code-format", "codeFormat", "gameSharkV12", "GameShark v1/v2" },
        { "admin-code-format", "codeFormat", "raw", "Raw RAM writes" },
    };
    for (const auto& [picker, field, value, shown] : choices) {
        QQuickItem* item = control(*view, picker);
        ASSERT_TRUE(item) << picker.toStdString();
        view->setProperty(field, value);
        EXPECT_EQ(item->property("displayText").toString(), shown) << picker.toStdString();
    }
    // The initial values show too, not only values set later.
    auto fresh = makeView(*console);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(control(*fresh, "admin-maintenance")->property("displayText").toString(), "No shutdown");
    EXPECT_EQ(control(*fresh, "admin-code-format")->property("displayText").toString(), "GameShark v1/v2");

    // The sheet closes on the screen's dismissal; a timer started by it records that it came.
    QTimer dismissal;
    // The signal is declared in QML and unknown to the C++ compiler, so it is connected by its
    // text signature. Such a connection fails only at run time, which is why its result is
    // asserted.
    ASSERT_TRUE(QObject::connect(fresh.get(), SIGNAL(dismissed()), &dismissal, SLOT(start())));
    QQuickItem* done = control(*fresh, "admin-done");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->property("text").toString(), "Done");
    ASSERT_TRUE(QMetaObject::invokeMethod(done, "clicked"));
    // No event loop runs between the click and this line, and the timer repeats by default, so
    // once started it is still active here.
    EXPECT_TRUE(dismissal.isActive());
}

} // namespace
} // namespace quorhost::testing
