#include "Platform/CanonicalJson.hpp"
#include "ProfileClientFixture.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylServices/admin/ServiceAdminClient.hpp"
#include "tests/service/tests/NestedArrays.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>

namespace fakeservice {
namespace {

using namespace prylservices;
using A = ServiceProfileAction;

// The local service as tools/run starts it: the service fake's own executable over a data folder.
class LocalServiceTest : public ProfileClientTest {
protected:
    ~LocalServiceTest() override { stop(); }

    // Starts the service on the data folder `data` and returns the profile it writes; empty when it did not
    // start.
    std::optional<ServiceProfile> start(QProcess& process, const QString& data, QStringList options = {})
    {
        const QString profile = folder.filePath("profile.json");
        QFile::remove(profile);
        process.start(TELLURIM_SERVICE_FAKE_PATH, options << "--data" << data << profile);
        testsupport::waitUntil(
            [&] { return QFile(profile).size() > 0 || process.state() == QProcess::NotRunning; },
            std::chrono::seconds(60));
        QFile file(profile);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return ServiceProfile::fromJson(nlohmann::json::parse(file.readAll().toStdString()));
    }
    std::optional<ServiceProfile> start(QProcess& process, QStringList options = {})
    {
        return start(process, folder.filePath("service"), std::move(options));
    }

    // Whether the service counts the character `actor` of the signed-in `profiles` an operator's.
    bool operatorEligible(
        const ServiceProfile& server, ServiceProfileClient& profiles, const std::string& actor)
    {
        auto admin = ServiceAdminClient::create(server, http, clock);
        admin->setSession(profiles.session());
        admin->setActive(true);
        std::optional<ServiceAdminResult> result;
        admin->start({ actor, ServiceAdminAction::Status {} },
            [&](ServiceAdminResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, std::chrono::seconds(60)));
        admin->shutdown();
        const auto* reply = result ? std::get_if<ServiceAdminReply>(&*result) : nullptr;
        const auto* status = reply ? std::get_if<ServiceAdminStatus>(reply) : nullptr;
        if (!status)
            throw std::runtime_error("The service gave no operator status.");
        return status->eligible;
    }

    // Ends the service at once, as a crash or tools/run's exit would: nothing is left to be flushed.
    void stop()
    {
        service.kill();
        service.waitForFinished();
    }

    QTemporaryDir folder;
    QProcess service;
};

TEST_F(LocalServiceTest, AccountsCharactersAndSignInsOutliveTheService)
{
    ASSERT_TRUE(folder.isValid());
    auto first = start(service);
    ASSERT_TRUE(first) << service.readAllStandardError().toStdString();
    auto client = signedIn(*first, "ash_k");
    auto red = create(*client, "red");
    // What the app keeps of a sign-in: the server with its pinned key, and the login session.
    const auto storedServer = first->toJson();
    const auto storedLogin = client->session()->toJson();

    QProcess second;
    EXPECT_FALSE(start(second)) << "a second service shared the folder";
    EXPECT_TRUE(second.readAllStandardError().contains("already using"));

    stop();
    auto restarted = start(service);
    ASSERT_TRUE(restarted) << service.readAllStandardError().toStdString();
    EXPECT_EQ(restarted->toJson(), storedServer);

    auto restored = makeClient(ServiceProfile::fromJson(storedServer));
    restored->setSession(ServiceLoginSession::fromJson(storedLogin));
    auto profiles = expect<ServiceProfileReply::Profiles>(*restored, A::Profiles {}).profiles;
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, red.id);
    EXPECT_EQ(profiles[0].username, "red");
    expect<ServiceProfileReply::Joined>(*restored, A::Join { red.id, std::nullopt });

    auto other = makeClient(*restarted);
    expect<ServiceLoginSession>(*other, A::Login { "ash_k", "a long password" });
    EXPECT_EQ(expectError(*other, A::Login { "ash_k", "not the password" }).code(), "invalid_password");
    EXPECT_EQ(
        expectError(*other, A::Signup { "ASH_K", "a long password", std::nullopt, std::nullopt }).code(),
        "name_unavailable");
}

// `--operator` names an operator by login before the account exists, as a user of tools/run must, and the
// grant is kept with the state: the service started again without it still counts the account an operator.
TEST_F(LocalServiceTest, AnOperatorNamedByLoginIsKeptWithTheState)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service, { "--operator", "olga_op" });
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    auto olga = signedIn(*server, "olga_op");
    const auto olgaCharacter = create(*olga, "olga");
    auto pete = signedIn(*server, "pete_pl");
    const auto peteCharacter = create(*pete, "pete");
    EXPECT_TRUE(operatorEligible(*server, *olga, olgaCharacter.id));
    EXPECT_FALSE(operatorEligible(*server, *pete, peteCharacter.id));

    stop();
    auto restarted = start(service);
    ASSERT_TRUE(restarted) << service.readAllStandardError().toStdString();
    EXPECT_TRUE(operatorEligible(*restarted, *olga, olgaCharacter.id));
    EXPECT_FALSE(operatorEligible(*restarted, *pete, peteCharacter.id));
}

// `--help` explains the options and serves nothing; an option it does not know, or a missing value, is
// refused before anything is written, where it had been taken for the profile's path.
TEST_F(LocalServiceTest, HelpAndUnknownOptionsServeNothing)
{
    ASSERT_TRUE(folder.isValid());
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray said;
    };
    const QString profile = folder.filePath("profile.json");
    const std::vector<Case> cases {
        { { "--help" }, 0, "Usage: tellurim-service-fake" },
        { { "--data", folder.filePath("service"), "--help", profile }, 0, "--operator login" },
        { { "--verbose", profile }, 2, "Unknown option --verbose." },
        { { "--operator" }, 2, "--operator needs 1 value(s)." },
        { { "--data", folder.filePath("service") }, 2, "Give the file to write the service profile to." },
        { { profile, folder.filePath("other.json") }, 2, "Give one profile file." },
    };
    for (const auto& test : cases) {
        QProcess process;
        process.start(TELLURIM_SERVICE_FAKE_PATH, test.arguments);
        ASSERT_TRUE(process.waitForFinished(60'000)) << test.arguments.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), test.exitCode) << test.arguments.join(' ').toStdString();
        const QByteArray output = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_TRUE(output.contains(test.said)) << output.toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList())
            << test.arguments.join(' ').toStdString();
    }
    EXPECT_FALSE(QDir(folder.filePath("service")).exists());
}

// Accounts on one machine need no recovery address: the local service sends no mail, so it asks for none
// and offers no password reset, and the lobby does not hold a new account at "Finish Account Setup".
TEST_F(LocalServiceTest, AccountsNeedNoRecoveryEmail)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    auto client = signedIn(*server, "ash_k");
    const auto security = expect<ServiceAccountSecurity>(*client, A::SecurityStatus {});
    EXPECT_FALSE(security.requiresEmailBeforeJoining());
    EXPECT_FALSE(security.capabilities.emailRecovery);
    EXPECT_FALSE(expect<ServiceAccountCapabilities>(*client, A::Capabilities {}).emailRecovery);
}

// Runs `sql` on the database at `path`.
void execute(const QString& path, const QString& sql)
{
    {
        auto database = QSqlDatabase::addDatabase("QSQLITE", "damage");
        database.setDatabaseName(path);
        ASSERT_TRUE(database.open());
        QSqlQuery query(database);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase("damage");
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A state the service cannot use is refused before it serves, naming the database, the record and what to do,
// and left as it was for the user to restore.
TEST_F(LocalServiceTest, ADamagedStateIsRefusedAtStartSayingWhichRecordAndWhatToDo)
{
    ASSERT_TRUE(folder.isValid());
    struct Case {
        std::string name;
        std::function<void(const QString& database)> damage;
        std::string said;
    };
    const auto kept = [] {
        FakeServiceState state;
        state.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", std::nullopt, true };
        state.ledger.saves["c1"] = nlohmann::json { { "receipts", nlohmann::json::array() } };
        return state;
    };
    const std::vector<Case> cases {
        { "an empty file, as after its data was lost",
            [](const QString& database) { ASSERT_TRUE(QFile(database).open(QIODevice::WriteOnly)); },
            "is empty" },
        { "a ledger record that is not JSON",
            [&](const QString& database) {
                auto state = kept();
                FakeServiceStore(database).save(state, {});
                execute(database, R"(UPDATE records SET document = '{"receipts":' WHERE id = 'c1')");
            },
            "the save record c1 (table records) is not JSON" },
        { "a sign-in naming an account that is not there",
            [&](const QString& database) {
                auto state = kept();
                state.sessions["token"] = { "a2", 1'900'000'000 };
                FakeServiceStore(database).save(state, {});
            },
            "a sign-in (kind session) names the account a2" },
        { "a document that is not JSON",
            [&](const QString& database) {
                auto state = kept();
                FakeServiceStore(database).save(
                    state, { { "ferry", { { "journeys", nlohmann::json::object() } } } });
                execute(
                    database, R"(UPDATE records SET document = '{"journeys"' WHERE kind = 'document:ferry')");
            },
            "the document \"ferry\" (table records) is not JSON" },
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& entry = cases[index];
        SCOPED_TRACE(entry.name);
        const QString data = folder.filePath(QString::number(index));
        const QString database = data + "/state.sqlite";
        ASSERT_TRUE(QDir().mkpath(data));
        entry.damage(database);
        const auto damaged = contents(database);

        QProcess refused;
        EXPECT_FALSE(start(refused, data)) << "the service served a damaged state";
        refused.waitForFinished();
        EXPECT_EQ(refused.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(refused.exitCode(), 1);
        const auto said = refused.readAllStandardError().toStdString();
        EXPECT_NE(
            said.find("The local service's database " + database.toStdString() + " "), std::string::npos)
            << said;
        EXPECT_NE(said.find(entry.said), std::string::npos) << said;
        EXPECT_NE(
            said.find("Restore its folder " + data.toStdString() + " from a backup, or delete that folder"),
            std::string::npos)
            << said;
        EXPECT_EQ(contents(database), damaged);
    }
}

std::vector<std::uint8_t> canonicalBytes(const nlohmann::json& body)
{
    const std::string text = platform::canonicalJson(body);
    return { text.begin(), text.end() };
}

// Nothing a request makes the service keep leaves a database that its next start refuses: a body whose
// values would nest, as kept, deeper than the store reads back is refused, a deep one that fits is kept,
// and the service starts again with every account and character, and with what it kept.
TEST_F(LocalServiceTest, NoRequestCanLeaveAStateTheNextStartCannotRead)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    auto client = signedIn(*server, "ash_k");
    const auto red = create(*client, "red");
    const auto session = *client->session();
    const auto device = expect<ServiceProfileReply::Joined>(*client, A::Join { red.id, std::nullopt }).join;
    // Bodies that nest `levels` deep (128, the deepest the service reads, or fewer) through a value of their
    // own.
    const auto ferryRegistration = [&](std::size_t levels) {
        return nlohmann::json { { "schema", 1 }, { "nonce", std::string(32, 'a') },
            { "account", session.account }, { "profile", red.id }, { "action", "register_identity" },
            { "region_revision", 1 },
            { "expected",
                { { "rom", prylferry::rom(prylferry::FerryRegion::kanto) },
                    { "pad", nestedArrays(levels - 2) } } } };
    };
    const auto nuzlockeSession = [&](std::size_t levels) {
        return nlohmann::json { { "v", 1 }, { "action", "open_session" },
            { "operation", "open-" + std::to_string(levels) }, { "expected_sequence", 0 },
            { "save_revision", 0 }, { "pad", nestedArrays(levels - 1) } };
    };
    struct Case {
        std::string name;
        std::string route;
        std::string token;
        nlohmann::json body;
        std::string said;
    };
    const std::string refused = R"({"error":"bad_request"})";
    const std::vector<Case> cases {
        { "a ferry registration of 128 levels", "/v2/ferry", session.token, ferryRegistration(128), refused },
        { "a ferry registration of 64 levels", "/v2/ferry", session.token, ferryRegistration(64),
            R"("state":"registered")" },
        // A rule run keeps each request it applied as a row of its own, as deep as it came.
        { "a nuzlocke session opened with 128 levels", "/v3/nuzlocke", device.token, nuzlockeSession(128),
            R"("state":"nuzlocke_state")" },
        { "a nuzlocke session opened with 64 levels", "/v3/nuzlocke", device.token, nuzlockeSession(64),
            R"("state":"nuzlocke_state")" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto reply = postBody(*server, entry.route, canonicalBytes(entry.body), entry.token);
        ASSERT_TRUE(reply);
        const std::string text(reply->begin(), reply->end());
        EXPECT_NE(text.find(entry.said), std::string::npos) << text;
    }

    stop();
    auto restarted = start(service);
    ASSERT_TRUE(restarted) << service.readAllStandardError().toStdString();
    auto again = makeClient(*restarted);
    again->setSession(session);
    const auto profiles = expect<ServiceProfileReply::Profiles>(*again, A::Profiles {}).profiles;
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].id, red.id);
    const auto run = postBody(
        *restarted, "/v3/nuzlocke", canonicalBytes({ { "v", 1 }, { "action", "state" } }), device.token);
    ASSERT_TRUE(run);
    EXPECT_NE(std::string(run->begin(), run->end()).find(R"("session":)"), std::string::npos)
        << "the session opened with a deep body was not kept";
}

// Stopped as tools/run and Ctrl-C stop it, the service ends cleanly and folds its log into the database:
// the database file alone is then a whole backup, from which a service on another folder starts with every
// account.
TEST_F(LocalServiceTest, StoppedBySignalTheDatabaseFileAloneHoldsTheWholeState)
{
    ASSERT_TRUE(folder.isValid());
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(strsignal(signal));
        const QString data = folder.filePath(QStringLiteral("signalled-%1").arg(signal));
        QProcess signalled;
        auto server = start(signalled, data);
        ASSERT_TRUE(server) << signalled.readAllStandardError().toStdString();
        const std::string login = "ash_" + std::to_string(signal);
        signedIn(*server, login);
        ASSERT_EQ(::kill(static_cast<pid_t>(signalled.processId()), signal), 0);
        ASSERT_TRUE(signalled.waitForFinished(60'000));
        EXPECT_EQ(signalled.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(signalled.exitCode(), 0) << signalled.readAllStandardError().toStdString();
        EXPECT_EQ(QDir(data).entryList({ "state.sqlite*" }, QDir::Files), QStringList { "state.sqlite" });

        const QString backup = folder.filePath(QStringLiteral("backup-%1").arg(signal));
        ASSERT_TRUE(QDir().mkpath(backup));
        ASSERT_TRUE(QFile::copy(data + "/state.sqlite", backup + "/state.sqlite"));
        QProcess restored;
        auto copy = start(restored, backup);
        ASSERT_TRUE(copy) << restored.readAllStandardError().toStdString();
        auto client = makeClient(*copy);
        expect<ServiceLoginSession>(*client, A::Login { login, "a long password" });
        restored.kill();
        restored.waitForFinished();
    }
}

// Sent SIGUSR1, the service ends every join's credential at once, as their lifetimes running out would:
// from its word that they ended, each is refused, also after a restart, while the sign-in joins the
// character again under a credential that is served.
TEST_F(LocalServiceTest, JoinCredentialsEndedBySignalAreRefusedFromThen)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    auto client = signedIn(*server, "ash_k");
    const auto red = create(*client, "red");
    const auto join = [&] {
        return expect<ServiceProfileReply::Joined>(*client, A::Join { red.id, std::nullopt }).join.token;
    };
    // What a device request under `token` is answered.
    const auto answered = [&](const std::string& token) {
        const auto reply = postBody(*server, "/v3/shiny",
            canonicalBytes({ { "v", 1 }, { "action", "leaderboard" }, { "limit", 1 }, { "after", 0 } }),
            token);
        return reply ? std::string(reply->begin(), reply->end()) : std::string("no reply");
    };
    const std::string refused = R"({"error":"unauthorized"})";
    const auto served = [&](const std::string& token) {
        return answered(token).find(R"("players":)") != std::string::npos;
    };
    const auto ended = join();
    ASSERT_TRUE(served(ended)) << answered(ended);

    QByteArray told = service.readAllStandardOutput();
    ASSERT_EQ(::kill(static_cast<pid_t>(service.processId()), SIGUSR1), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            told += service.readAllStandardOutput();
            return told.contains("Join credentials ended\n");
        },
        std::chrono::seconds(60)))
        << "the service did not say that it ended the join credentials; "
        << service.readAllStandardError().toStdString();
    EXPECT_EQ(answered(ended), refused);
    const auto renewed = join();
    EXPECT_TRUE(served(renewed)) << answered(renewed);

    stop();
    server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    EXPECT_EQ(answered(ended), refused) << "the ended credential came back with the restart";
    EXPECT_TRUE(served(renewed)) << answered(renewed);
}

// A database deleted to start afresh stays deleted: the log that its killed service left beside it is not
// played into the new one.
TEST_F(LocalServiceTest, ANewDatabaseTakesNoLogLeftByTheOneBefore)
{
    ASSERT_TRUE(folder.isValid());
    auto server = start(service);
    ASSERT_TRUE(server) << service.readAllStandardError().toStdString();
    signedIn(*server, "ash_k");
    stop();
    const QString database = folder.filePath("service/state.sqlite");
    ASSERT_TRUE(QFile::exists(database + "-wal")) << "the killed service left no log to test with";
    ASSERT_TRUE(QFile::remove(database));

    auto afresh = start(service);
    ASSERT_TRUE(afresh) << service.readAllStandardError().toStdString();
    auto client = makeClient(*afresh);
    EXPECT_EQ(expectError(*client, A::Login { "ash_k", "a long password" }).code(), "invalid_password");
    expect<ServiceLoginSession>(
        *client, A::Signup { "ash_k", "a long password", std::nullopt, std::nullopt });
}

} // namespace
} // namespace fakeservice
