#include "ProfileClientFixture.hpp"
#include "PrylServices/admin/ServiceAdminClient.hpp"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    FakeServiceState kept;
    kept.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", std::nullopt, true };
    kept.ledger.saves["c1"] = nlohmann::json { { "receipts", nlohmann::json::array() } };
    const std::vector<Case> cases {
        { "an empty file, as after its data was lost",
            [](const QString& database) { ASSERT_TRUE(QFile(database).open(QIODevice::WriteOnly)); },
            "is empty" },
        { "a ledger record that is not JSON",
            [&](const QString& database) {
                FakeServiceStore(database).save(kept, {});
                execute(database, R"(UPDATE ledger SET document = '{"receipts":' WHERE id = 'c1')");
            },
            "the ledger's save record c1 (table ledger) is not JSON" },
        { "a sign-in naming an account that is not there",
            [&](const QString& database) {
                auto state = kept;
                state.sessions["token"] = { "a2", 1'900'000'000 };
                FakeServiceStore(database).save(state, {});
            },
            "a sign-in (table sessions) names the account a2" },
        { "a document that is not JSON",
            [&](const QString& database) {
                FakeServiceStore(database).save(kept, { { "ferry", "{\"journeys\"" } });
            },
            "the document \"ferry\" (table settings) cannot be read" },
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

} // namespace
} // namespace fakeservice
