#include "JoinedPlayerFixture.hpp"
#include "StoreVersion.hpp"

#include "PrylServices/ServiceCommunitySnapshot.hpp"
#include "PrylServices/ServiceLedgerTradeClient.hpp"
#include "PrylServices/ServiceNuzlockeLeaderboard.hpp"
#include "PrylServices/ServiceNuzlockeRecords.hpp"
#include "PrylServices/ServiceSaveClient.hpp"
#include "PrylTrade/ledger/ServiceSaveIntent.hpp"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

// A character's long history costs nothing more to add to: each save writes what it adds, and a read neither
// writes nor compares a row.
namespace fakeservice::localservicehistory {
namespace {

using namespace prylservices;
using namespace pryltrade;
using Json = nlohmann::json;

// A joined character of its own account whose saves the ledger holds, with its save client.
struct Player {
    std::string id;
    std::shared_ptr<ServiceProfileClient> profiles;
    std::shared_ptr<ServiceSaveClient> saves;
    std::shared_ptr<trade::ServiceLedgerTradeClient> trades;
    std::string session;
};

class LocalServiceHistoryTest : public ProfileClientTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        auto owned = std::make_unique<FakeServiceStore>(folder.filePath("state.sqlite"));
        disk = owned.get();
        service = std::make_unique<FakeProfileService>(std::move(owned), certificate);
    }

    // A character of the account `login` with `saves` saves before its first upload.
    Player join(const std::string& login, int saves, bool nuzlocke = false)
    {
        Player player;
        player.profiles = signedIn(service->serverProfile(), login);
        const auto made = create(*player.profiles, login + "_trainer", ServiceGameRegion::kanto, nuzlocke);
        player.id = made.id;
        const auto joined = expect<ServiceProfileReply::Joined>(*player.profiles,
            ServiceProfileAction::Join { made.id,
                nuzlocke ? std::optional(ServiceNuzlockeModes::clientForROM(made.rom)) : std::nullopt });
        auto credential = ServiceAccount::create(std::make_shared<doubles::ScriptedCredentialStorage>());
        testsupport::runTask(credential->restore());
        testsupport::runTask(credential->apply(joined.join.provisioning(service->serverProfile())));
        const auto seed = ++seeds;
        service->ledger().enrol(
            ServiceSaveScope::make(joined.join.authorityAccount, made.id,
                ServiceGameRegion(ServiceGameRegion::kanto).romSHA1(), hexID(seed), hexID(seed, 8)),
            { monster(25, 0x10) });
        for (int save = 1; save < saves; ++save)
            service->ledger().checkpoint(made.id);
        player.session = service->ledger().openSession(made.id);
        player.saves = std::make_shared<ServiceSaveClient>(credential, http, clock);
        player.saves->setActive(true);
        player.trades = trade::ServiceLedgerTradeClient::create(credential, http, clock);
        player.trades->setActive(true);
        return player;
    }

    // The ledger's reply to `action` of the character's device, in its save session where the action needs
    // one; throws when the ledger refuses or answers in another state.
    template <typename State> State ledger(Player& player, ServiceLedgerTradeAction action)
    {
        std::optional<std::string> session;
        if (action.requiresSession())
            session = player.session;
        std::optional<trade::ServiceLedgerTradeOutcome> outcome;
        player.trades->start(std::move(action), session,
            [&](trade::ServiceLedgerTradeOutcome result) { outcome = std::move(result); });
        EXPECT_TRUE(testsupport::waitUntil([&] { return outcome.has_value(); }, answerDeadline));
        const auto* reply = outcome ? std::get_if<ServiceLedgerTradeReply>(&*outcome) : nullptr;
        const State* state = reply ? std::get_if<State>(&reply->state) : nullptr;
        if (!state)
            throw std::runtime_error("The ledger did not answer in the state the test expects.");
        return *state;
    }

    // The save service's answer to `action` of the character's device.
    ServiceSaveResult send(Player& player, ServiceSaveAction action)
    {
        std::optional<ServiceSaveResult> result;
        player.saves->start(std::move(action), [&](ServiceSaveResult outcome) { result = outcome; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        return result.value_or(ServiceSaveError(ServiceSaveError::Case::network));
    }

    // An online checkpoint of the character's game, accepted.
    void upload(Player& player)
    {
        const ServiceSaveReceipt base = service->ledger().current(player.id);
        const auto counter = base.counter + 1;
        std::vector<std::uint8_t> image(ServiceSaveCodec::imageBytes, static_cast<std::uint8_t>(++seeds));
        for (int byte = 0; byte < 4; ++byte) {
            image[0xFF8 + byte] = static_cast<std::uint8_t>(0x08012025u >> (8 * byte));
            image[0xFFC + byte] = static_cast<std::uint8_t>(counter >> (8 * byte));
        }
        const ServiceSaveIntent intent(base, hexID(seeds), image,
            ServiceSaveProvenance::make(
                QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), counter));
        std::optional<ServiceSaveResult> result;
        player.saves->start(
            intent.uploadAction(player.session), [&](ServiceSaveResult outcome) { result = outcome; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, answerDeadline));
        const auto* reply = std::get_if<ServiceSaveReply>(&*result);
        ASSERT_TRUE(reply && std::holds_alternative<ServiceSaveReply::Accepted>(reply->state));
    }

    // The bytes `change` has the database's write-ahead log take, from an empty log.
    qint64 logged(const std::function<void()>& change)
    {
        const QString log = folder.filePath("state.sqlite-wal");
        {
            auto database = QSqlDatabase::addDatabase("QSQLITE", "history-log");
            database.setDatabaseName(folder.filePath("state.sqlite"));
            EXPECT_TRUE(database.open());
            QSqlQuery fold(database);
            EXPECT_TRUE(
                fold.exec("PRAGMA wal_checkpoint(TRUNCATE)") && fold.next() && fold.value(0).toInt() == 0);
            fold = QSqlQuery();
            database.close();
        }
        QSqlDatabase::removeDatabase("history-log");
        EXPECT_EQ(QFileInfo(log).size(), 0);
        change();
        return QFileInfo(log).size();
    }

    QTemporaryDir folder;
    networktest::TestCertificate certificate = networktest::TestCertificate::generate();
    FakeServiceStore* disk = nullptr;
    std::unique_ptr<FakeProfileService> service;
    std::uint64_t seeds = 0;
};

TEST_F(LocalServiceHistoryTest, OneMoreUploadAfter2000SavesWritesAsManyBytesAsAfter20)
{
    Player fresh = join("ash", 20);
    Player veteran = join("gary", 2000);
    for (Player* player : { &fresh, &veteran })
        upload(*player);
    const qint64 afterTwenty = logged([&] { upload(fresh); });
    const qint64 afterTwoThousand = logged([&] { upload(veteran); });
    EXPECT_GT(afterTwenty, 0);
    // A B-tree page split may fall to either side: a few pages either way, never the history.
    EXPECT_NEAR(static_cast<double>(afterTwoThousand), static_cast<double>(afterTwenty), 4 * 4120.0)
        << afterTwenty << " bytes after 20 saves, " << afterTwoThousand << " after 2,000";
}

// A nuzlocke run keeps every request it applied, one for each save of its character: a save writes the one
// it adds, not the run.
TEST_F(LocalServiceHistoryTest, ANuzlockeSaveAfterALongRunWritesAsManyBytesAsAfterAShortOne)
{
    auto& rules = service->devices().nuzlocke.rules();
    const auto lengthen = [&](const Player& runner, int saves) {
        for (int save = 0; save < saves; ++save)
            rules.acceptSave(runner.id, 1, { 25 });
    };
    const auto runFor = [&](const std::string& login) {
        Player runner = join(login, 1, true);
        rules.answer(runner.id,
            { { "v", 1 }, { "action", "open_session" }, { "operation", hexID(++seeds) },
                { "expected_sequence", 0 }, { "save_revision", 0 } });
        lengthen(runner, 20);
        upload(runner);
        return runner;
    };
    Player shortRun = runFor("ash");
    Player longRun = runFor("misty");
    lengthen(longRun, 3000);
    upload(longRun);
    const qint64 afterShort = logged([&] { upload(shortRun); });
    const qint64 afterLong = logged([&] { upload(longRun); });
    EXPECT_GT(afterShort, 0);
    EXPECT_NEAR(static_cast<double>(afterLong), static_cast<double>(afterShort), 4 * 4120.0)
        << afterShort << " bytes after a run of 20 saves, " << afterLong << " after 3,000";
}

// A device asks after an upload's operation only while it may not know the outcome: of a game's many saves,
// the operations of the newest 16 are kept, the older let go of as it saves and, as an earlier build kept
// them all, at start.
TEST_F(LocalServiceHistoryTest, OnlyTheOperationsOfAGamesNewestSavesAreKept)
{
    Player ash = join("ash", 1);
    for (int save = 0; save < 20; ++save)
        upload(ash);
    service.reset();
    FakeServiceState held = FakeServiceStore(folder.filePath("state.sqlite")).load();
    EXPECT_EQ(held.custody.operations.size(), FakeSaveCustody::askedRevisions);
    // An earlier build's operations of older revisions are let go of as the service starts.
    auto older = *held.custody.operations.begin();
    older.second.receipt["revision"] = 1;
    held.custody.operations["earlier"] = older.second;
    {
        FakeServiceStore store(folder.filePath("state.sqlite"));
        store.load();
        store.save(held, {});
    }
    FakeProfileService restarted(std::make_unique<FakeServiceStore>(folder.filePath("state.sqlite")),
        networktest::TestCertificate::generate());
    EXPECT_EQ(
        restarted.devices().saves.headRevision(ash.id, ServiceGameRegion(ServiceGameRegion::kanto).romSHA1()),
        21);
    const FakeServiceState started = FakeServiceStore(folder.filePath("state.sqlite")).load();
    EXPECT_FALSE(started.custody.operations.contains("earlier"));
    EXPECT_EQ(started.custody.operations.size(), FakeSaveCustody::askedRevisions);
}

// An abort settles an upload whose outcome its device lost, which named the game's head as it was: once the
// game saved 16 times more, no device asks after it and it could never land, so it is let go of; one an
// earlier build kept without the revision it was made at is dated at the start that finds it.
TEST_F(LocalServiceHistoryTest, AnAbortIsKeptUntilItsGameSavedSixteenTimesMore)
{
    Player ash = join("ash", 1);
    upload(ash);
    const ServiceSaveReceipt base = service->ledger().current(ash.id);
    const ServiceSaveIntent lost(base, hexID(++seeds),
        std::vector<std::uint8_t>(ServiceSaveCodec::imageBytes),
        ServiceSaveProvenance::make(
            QUuid::createUuid(), 1, 600, QUuid::createUuid(), std::string(64, 'd'), base.counter + 1));
    const auto aborted
        = send(ash, { ServiceSaveAction::Abort { ServiceSaveAbortIntent(lost, hexID(++seeds)) } });
    ASSERT_TRUE(std::holds_alternative<ServiceSaveReply::Aborted>(std::get<ServiceSaveReply>(aborted).state));
    const auto asked = [&] { return send(ash, { ServiceSaveAction::Operation { lost } }); };
    for (std::size_t save = 1; save < FakeSaveCustody::askedRevisions; ++save)
        upload(ash);
    EXPECT_EQ(std::get<ServiceSaveReply>(asked()).state, std::get<ServiceSaveReply>(aborted).state);
    upload(ash);
    EXPECT_EQ(std::get<ServiceSaveError>(asked()), ServiceSaveError::httpStatus(404));

    service.reset();
    FakeServiceState held = FakeServiceStore(folder.filePath("state.sqlite")).load();
    EXPECT_TRUE(held.custody.aborts.empty());
    held.custody.aborts["earlier"] = { "target",
        { { "scope",
            { { "player", ash.id }, { "rom", ServiceGameRegion(ServiceGameRegion::kanto).romSHA1() },
                { "campaign", base.scope.campaignID } } } } };
    {
        FakeServiceStore store(folder.filePath("state.sqlite"));
        store.load();
        store.save(held, {});
    }
    FakeProfileService(std::make_unique<FakeServiceStore>(folder.filePath("state.sqlite")),
        networktest::TestCertificate::generate());
    EXPECT_EQ(FakeServiceStore(folder.filePath("state.sqlite")).load().custody.aborts.at("earlier").revision,
        base.revision + static_cast<std::int64_t>(FakeSaveCustody::askedRevisions));
}

// A store of version 5 kept each applied trade step as an operation record of its own, with the reply it was
// answered with, and each abort without the revision it was made at: the first start of version 6 takes each
// step into the request or trade it changed, which answers it as before, and dates the aborts it keeps.
TEST_F(LocalServiceHistoryTest, AStoreOfVersion5HasItsAppliedTradeStepsTakenIntoWhatTheyChanged)
{
    std::map<int, std::vector<std::uint8_t>> names;
    for (int species = 1; species <= 411; ++species)
        names[species] = std::vector<std::uint8_t>(10, 0xBB);
    service->ledger().setCartridgeNames([names](const std::string&) { return std::optional(names); });
    Player ash = join("ash", 1);
    Player gary = join("gary", 1);
    const auto quoted = [&] {
        return ledger<ServiceLedgerTradeQuote>(ash,
            ServiceLedgerTradeAction { ServiceLedgerTradeAction::Quote {
                service->ledger().current(ash.id), gary.id, 0, 0, std::nullopt } });
    };
    const auto mutate = [](ServiceLedgerTradeMutation mutation) {
        return ServiceLedgerTradeAction { ServiceLedgerTradeAction::Mutate { std::move(mutation) } };
    };
    const auto asked = [](ServiceLedgerTradeMutation mutation) {
        return ServiceLedgerTradeAction { ServiceLedgerTradeAction::Operation { std::move(mutation) } };
    };
    const auto abortOf = [&](const ServiceLedgerTradeMutation& mutation) {
        return ServiceLedgerTradeMutation { ServiceLedgerTradeMutation::Abort {
            std::make_shared<const ServiceLedgerTradeMutation>(mutation), hexID(++seeds) } };
    };
    const ServiceLedgerTradeMutation neverSent { ServiceLedgerTradeMutation::Reserve {
        quoted(), hexID(++seeds), std::nullopt } };
    const auto proof = ledger<ServiceLedgerTradeAbort>(ash, mutate(abortOf(neverSent)));
    const ServiceLedgerTradeMutation reserve { ServiceLedgerTradeMutation::Reserve {
        quoted(), hexID(++seeds), std::nullopt } };
    const auto reserved = ledger<ServiceLedgerTradeResult>(ash, mutate(reserve));
    ASSERT_TRUE(reserved.request);
    const std::string requestID = reserved.request->requestID;
    const std::string operation = hexID(seeds);
    service.reset();

    const QString path = folder.filePath("state.sqlite");
    FakeServiceState held = FakeServiceStore(path).load();
    ASSERT_EQ(held.ledger.operations.size(), 2u) << "the abort, under its own id and the aborted one's";
    Json& record = held.ledger.requests.at(requestID);
    const Json entry = record.at("operations").at(operation);
    record.erase("operations");
    held.ledger.operations[operation] = { { "player", entry.at("player") }, { "digest", entry.at("digest") },
        { "reply",
            { { "state", "result" }, { "kind", "reserve" }, { "operation", operation },
                { "reference", requestID }, { "request", record.at("request") }, { "debt", nullptr },
                { "receipt", nullptr } } } };
    std::vector<std::string> aborts;
    for (const auto& [id, row] : held.ledger.operations)
        if (row.at("reply").at("state") == "aborted")
            aborts.push_back(id);
    for (const std::string& id : aborts)
        held.ledger.operations.at(id).erase("revision");
    {
        FakeServiceStore store(path);
        store.load();
        store.save(held, {});
    }
    ASSERT_EQ(storeVersion(path, 5), 5);

    service = std::make_unique<FakeProfileService>(std::make_unique<FakeServiceStore>(path), certificate);
    EXPECT_EQ(storeVersion(path), FakeServiceStore::schemaVersion);
    const FakeServiceState started = FakeServiceStore(path).load();
    EXPECT_EQ(started.ledger.operations.size(), 2u) << "the abort alone is kept as operations";
    for (const std::string& id : aborts)
        EXPECT_EQ(
            started.ledger.operations.at(id).at("revision"), service->ledger().current(ash.id).revision);
    EXPECT_EQ(started.ledger.requests.at(requestID).at("operations").at(operation), entry);
    EXPECT_EQ(ledger<ServiceLedgerTradeResult>(ash, asked(reserve)), reserved);
    EXPECT_EQ(ledger<ServiceLedgerTradeResult>(ash, mutate(reserve)), reserved);
    EXPECT_EQ(ledger<ServiceLedgerTradeResult>(ash, mutate(abortOf(reserve))), reserved);
    EXPECT_EQ(ledger<ServiceLedgerTradeAbort>(ash, asked(neverSent)), proof);
}

TEST_F(LocalServiceHistoryTest, AReadOfCharactersWithSavesWritesAndComparesNothing)
{
    Player ash = join("ash", 30);
    Player misty = join("misty", 30, true);
    for (Player* player : { &ash, &misty })
        upload(*player);
    int writes = 0;
    disk->onWriting([&] { ++writes; });
    const std::pair<const char*, std::function<void()>> reads[] = {
        { "the community",
            [&] { expect<ServiceCommunitySnapshot>(*ash.profiles, ServiceProfileAction::Community {}); } },
        { "the nuzlocke leaderboard",
            [&] {
                expect<ServiceNuzlockeLeaderboard>(
                    *misty.profiles, ServiceProfileAction::NuzlockeLeaderboard { 10, 0 });
            } },
        { "the characters",
            [&] {
                expect<ServiceProfileReply::Profiles>(*ash.profiles, ServiceProfileAction::Profiles {});
            } },
    };
    for (const auto& [read, send] : reads) {
        SCOPED_TRACE(read);
        const std::size_t compared = disk->compared();
        send();
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(disk->compared(), compared);
    }
}

// A lapsed sign-in or join credential is refused as one never given: it is let go of at start and as new ones
// are given, and the live ones stay.
TEST_F(ProfileClientTest, LapsedSignInsAndJoinCredentialsAreLetGoOf)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("state.sqlite");
    constexpr std::int64_t later = 4'000'000'000;
    {
        FakeServiceState state;
        state.accounts["a1"] = { "a1", "ash_k", "pbkdf2-sha256$1$00$00", std::nullopt, true };
        state.sessions = { { "lapsed", { "a1", 1 } }, { "live", { "a1", later } } };
        state.devices = { { "lapsed", { "a1", "c1", 1, "red" } }, { "live", { "a1", "c1", later, "red" } } };
        FakeServiceStore(path).save(state, {});
    }
    {
        FakeProfileService service(
            std::make_unique<FakeServiceStore>(path), networktest::TestCertificate::generate());
        service.endJoinCredentials();
        signedIn(service.serverProfile(), "misty");
    }
    const FakeServiceState held = FakeServiceStore(path).load();
    EXPECT_FALSE(held.sessions.contains("lapsed"));
    EXPECT_TRUE(held.sessions.contains("live"));
    EXPECT_EQ(held.sessions.size(), 2u);
    EXPECT_TRUE(held.devices.empty());
}

} // namespace
} // namespace fakeservice::localservicehistory
